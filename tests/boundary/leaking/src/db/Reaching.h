// A component reaching past the engine.
#include "platform/data/DataSet.h"
  #  include <sqlext.h>
