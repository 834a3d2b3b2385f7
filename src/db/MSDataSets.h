// Unit MSDataSets: the database component with its name registry and
// parameter list, and the query components bound to it by name.
#pragma once

#include "db/DatabaseParams.h"
#include "db/MSDatabase.h"
#include "db/MSQuery.h"
