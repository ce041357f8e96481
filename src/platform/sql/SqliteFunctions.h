#pragma once
#include <sqlite3.h>

#include <QString>

// The functions of SQLite the store calls. The programs do not link the
// library: it is loaded with the first connection that opens (on a worker at
// start), see platform/SystemLibrary.h. Each member is named after its
// function less "sqlite3_": sqlite().step(stmt) calls sqlite3_step.
#define WENLO_SQLITE_FUNCTIONS(F)                                                                                  \
  F(open_v2) F(close_v2) F(errmsg) F(errstr) F(extended_result_codes) F(busy_timeout) F(exec) F(free) F(limit)     \
  F(prepare_v2) F(finalize) F(reset) F(clear_bindings) F(step) F(bind_parameter_count) F(bind_int64)               \
  F(bind_double) F(bind_text16) F(bind_blob64) F(bind_null) F(get_autocommit) F(last_insert_rowid) F(changes)      \
  F(column_count) F(column_name) F(column_type) F(column_int) F(column_int64) F(column_double) F(column_text)       \
  F(column_bytes) F(column_blob) F(auto_extension) F(cancel_auto_extension)

struct SqliteFunctions {
#define WENLO_SQLITE_SLOT(name) decltype(&sqlite3_##name) name = nullptr;
  WENLO_SQLITE_FUNCTIONS(WENLO_SQLITE_SLOT)
#undef WENLO_SQLITE_SLOT
};

// Loads the library with the first call; null when it or one of the functions
// is missing (sqliteLoadError() then says which).
const SqliteFunctions* loadSqlite();
QString sqliteLoadError();
// The functions, for code that holds a connection or a statement, which only
// a loaded library gives.
const SqliteFunctions& sqlite();
