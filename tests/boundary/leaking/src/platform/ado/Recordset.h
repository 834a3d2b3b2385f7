// A public header of the object model leaking the engine to its includers.
#include "platform/ado/engine/Engine.h"
