// A utility reaching into the engine.
#include "platform/ado/engine/Engine.h"
