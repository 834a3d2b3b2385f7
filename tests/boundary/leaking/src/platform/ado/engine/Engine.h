#include <sql.h>
