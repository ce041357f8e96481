/* SQLite's recovery extension as one unit whose every call into SQLite goes
** through the function table of the loaded library (sqlite3ext.h turns each
** sqlite3_xxx into sqlite3_api->xxx). The table is set once, before the first
** recovery, by sqlite_recover_use_api(). */
#include <sqlite3ext.h>

#include "sqlite_recover_api.h"

static const sqlite3_api_routines *sqlite3_api = 0;

/* dbdata.c declares and sets the table itself, as a loadable extension does;
** here it is the one above, set once. */
#undef SQLITE_EXTENSION_INIT1
#define SQLITE_EXTENSION_INIT1
#undef SQLITE_EXTENSION_INIT2
#define SQLITE_EXTENSION_INIT2(v) (void)(v);

#include "dbdata.c"
#include "sqlite3recover.c"

void sqlite_recover_use_api(const sqlite3_api_routines *api) {
  if (!sqlite3_api) sqlite3_api = api;
}
