#ifndef SQLITE_RECOVER_API_H
#define SQLITE_RECOVER_API_H
/* The recovery extension (sqlite3recover.h) for a program that loads SQLite
** at run time: hand it the library's function table before the first call. */
#include "sqlite3recover.h"

#ifdef __cplusplus
extern "C" {
#endif

void sqlite_recover_use_api(const sqlite3_api_routines *api);
/* dbdata.c: registers sqlite_dbdata and sqlite_dbptr on a connection. */
int sqlite3_dbdata_init(sqlite3 *db, char **error, const sqlite3_api_routines *api);

#ifdef __cplusplus
}
#endif
#endif
