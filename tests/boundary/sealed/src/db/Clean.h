// Reaches the database through the public model only.
#include "platform/ado/Recordset.h"
