// The object model's own source may use the engine.
#include "platform/ado/engine/Engine.h"
