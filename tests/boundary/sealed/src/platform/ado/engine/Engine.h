// Engine code may speak ODBC.
#include <sql.h>
