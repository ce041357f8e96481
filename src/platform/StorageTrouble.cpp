/*
 * Reports the first failed save loudly, in the log and by a notification, and later ones at debug
 * level.
 */
#include "platform/StorageTrouble.h"

#include <atomic>

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

namespace {
std::atomic<bool> g_reported{false};
}

void StorageTrouble::report(const QString& path, const QString& why) {
  // The exchange sets the flag and reads its old value in one step, so of two threads failing
  // together only one posts.
  if (g_reported.exchange(true)) {
    qCDebug(lcPlatform).noquote() << "not saved:" << path << ":" << why;
    return;
  }
  qCCritical(lcPlatform).noquote() << "cannot save" << path << ":" << why
                                   << "- changes are kept in memory only until the disk takes them again";
  Dispatch::main([] { NotificationCenter::defaultCenter().post(Notifications::StorageNotWritable); });
}

bool StorageTrouble::reported() { return g_reported.load(); }

void StorageTrouble::reset() { g_reported = false; }
