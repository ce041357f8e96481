/*
 * Fills a table of function pointers from SQLite's shared library and hands it out. The three
 * public functions share one static object, so loading, its error text and the table belong
 * together.
 */
#include "platform/sql/SqliteFunctions.h"

#include "platform/SystemLibrary.h"

namespace {

// SQLite 3's library has kept one soname.
static_assert(SQLITE_VERSION_NUMBER / 1000000 == 3, "the soname below is SQLite 3's");
constexpr char kSoName[] = "libsqlite3.so.0";

SystemFunctions<SqliteFunctions>& functions() {
  static SystemFunctions<SqliteFunctions> f(kSoName, "WENLO_SQLITE_LIBRARY",
                                            [](SystemLibrary& library, SqliteFunctions& table) {
// Each name of the header's list becomes one lookup: step fills table.step from "sqlite3_step".
#define WENLO_SQLITE_RESOLVE(name) library.resolve(table.name, "sqlite3_" #name);
                                              WENLO_SQLITE_FUNCTIONS(WENLO_SQLITE_RESOLVE)
#undef WENLO_SQLITE_RESOLVE
                                            });
  return f;
}

}  // namespace

const SqliteFunctions* loadSqlite() { return functions().load(); }
QString sqliteLoadError() { return functions().errorString(); }
const SqliteFunctions& sqlite() { return functions().loaded(); }
