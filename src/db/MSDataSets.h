// Unit MSDataSets: the database component with its name registry and
// parameter list.
#pragma once

#include "db/DatabaseParams.h"
#include "db/MSDatabase.h"
