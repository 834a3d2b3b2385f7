// Unit MSDB: the connection component, the ADO value tables and the helper
// routines the database components share.
#pragma once

#include "db/AdoHelpers.h"
#include "db/AdoValues.h"
#include "db/MSConnection.h"
