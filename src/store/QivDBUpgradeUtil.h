#pragma once

struct sqlite3;

// Kept for callers of the older upgrade entry: the upgrade runs through
// WLDBManager::upgradeDB(), so this does no work and answers true.
class QivDBUpgradeUtil {
 public:
  static bool upgradeDB(sqlite3*) { return true; }
};
