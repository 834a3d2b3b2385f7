// Unit MSDB: the connection component, the ADO value tables, the helper
// routines the database components share, the command component and its
// parameter collection, and the dataset engine.
#pragma once

#include "db/AdoHelpers.h"
#include "db/AdoValues.h"
#include "db/MSBlobStream.h"
#include "db/MSCommand.h"
#include "db/MSConnection.h"
#include "db/MSDataSet.h"
#include "db/MSODataSet.h"
#include "db/MSParams.h"
#include "db/ParamParser.h"
