/*
 * Answers true without touching the database handle it is given.
 */
#include "store/QivDBUpgradeUtil.h"

bool QivDBUpgradeUtil::upgradeDB(sqlite3*) { return true; }
