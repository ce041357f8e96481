#include "platform/Paths.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/StorageTrouble.h"

namespace {
QMutex g_pathsMutex;
QString g_home;  // override set by setHome()
bool g_homeSet = false;
const char* kBackupAttr = "user.wenlo.exclude-from-backup";

QString homeOverride() {
  QMutexLocker lock(&g_pathsMutex);
  if (g_homeSet) return g_home;
  return qEnvironmentVariable("WENLO_HOME");
}

QString ensured(const QString& path) {
  if (!Paths::makePrivateFolder(path)) StorageTrouble::report(path, QStringLiteral("cannot create the folder"));
  return path;
}

constexpr QFile::Permissions kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                       QFile::WriteOther | QFile::ExeOther;

// Makes a file or folder its owner's alone when others may reach it; answers
// whether it is now.
bool makePrivate(const QFileInfo& info) {
  if (!(info.permissions() & kOthers)) return true;
  const QFile::Permissions own = info.isDir() ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                              : QFile::ReadOwner | QFile::WriteOwner;
  if (QFile::setPermissions(info.filePath(), own)) return true;
  qCWarning(lcPlatform) << "cannot make" << info.filePath() << "private";
  return false;
}
// The folders closed so far under the home in use; forgotten when the home
// moves (setHome()), so that a process that moves it often (the tests, the
// fuzz targets) keeps only those of its present home.
QMutex g_closedMutex;
QSet<QString> g_closed;

// The mark a folder gets once everything in it is its owner's alone: later
// runs find it and leave the folder's content as it is.
const QString kClosedMark = QStringLiteral(".owner-only");

void markClosed(const QString& folder) {
  // Not made anew when the folder went meanwhile (a home removed).
  QFile mark(folder + QLatin1Char('/') + kClosedMark);
  if (!mark.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return;
  mark.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

// Everything under the folder that others may reach is made its owner's;
// answers whether all of it is.
bool closeContent(const QString& folder) {
  bool closed = true;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo info = it.fileInfo();
    if (!info.isSymLink()) closed = makePrivate(info) && closed;
  }
  return closed;
}

// The folders of what the user owns (the store, the settings with the log-in
// token) and everything in them are for the user alone, also when an older
// version made them open. The folder itself is closed at once, which keeps
// what is inside from others. What an older version left open inside (the
// store, documents, every downloaded story) is closed once for good, on a
// worker: the start does not wait for a walk over the family's library, and
// later runs find the folder marked and do not walk it again. New files are
// made private by the code that writes them.
QString ensuredPrivate(const QString& path) {
  {
    QMutexLocker lock(&g_closedMutex);
    if (g_closed.contains(path)) return ensured(path);
  }
  const bool existed = QFileInfo(path).isDir();
  ensured(path);
  {
    QMutexLocker lock(&g_closedMutex);
    if (g_closed.contains(path)) return path;
    g_closed.insert(path);
  }
  makePrivate(QFileInfo(path));
  if (!existed) {
    // Made now: nothing of an older version is in it.
    markClosed(path);
  } else if (!QFileInfo::exists(path + QLatin1Char('/') + kClosedMark)) {
    Dispatch::global(
        [path] {
          // What could not be closed is tried again by the next run.
          if (closeContent(path)) markClosed(path);
        },
        Dispatch::Priority::Background);
  }
  return path;
}
}  // namespace

QString Paths::documents() {
  const QString home = homeOverride();
  if (!home.isEmpty()) return ensuredPrivate(home + "/Documents");
  return ensuredPrivate(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                        "/wenlo/Documents");
}

QString Paths::caches() {
  // The caches hold the account's pictures and the stories it listened to.
  const QString home = homeOverride();
  if (!home.isEmpty()) return ensuredPrivate(home + "/Caches");
  return ensuredPrivate(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                        "/wenlo");
}

QString Paths::dataFolder() {
  const QString home = homeOverride();
  if (!home.isEmpty()) return ensuredPrivate(home + "/Preferences");
  return ensuredPrivate(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/wenlo");
}

bool Paths::makePrivateFolder(const QString& path) {
  if (path.isEmpty()) return false;
  const QString folder = QDir::cleanPath(QDir(path).absolutePath());
  if (QFileInfo(folder).isDir()) return true;
  QStringList missing;  // from the top down
  for (QString at = folder; !QFileInfo::exists(at);) {
    missing.prepend(at);
    const QString up = QFileInfo(at).path();
    if (up == at) break;
    at = up;
  }
  constexpr QFile::Permissions kOwn = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
  for (const QString& at : missing)
    // Another thread may make it at the same time.
    if (!QDir().mkdir(at, kOwn) && !QFileInfo(at).isDir()) return false;
  return QFileInfo(folder).isDir();
}

QString Paths::documentPath(const QString& relative) { return documents() + "/" + relative; }
QString Paths::cachePath(const QString& relative) { return caches() + "/" + relative; }

void Paths::keepNewFilesPrivate() { ::umask(S_IRWXG | S_IRWXO); }

void Paths::setHome(const QString& home) {
  {
    QMutexLocker lock(&g_pathsMutex);
    g_home = home;
    g_homeSet = !home.isEmpty();
  }
  QMutexLocker lock(&g_closedMutex);
  g_closed.clear();
}

bool Paths::excludeFromBackup(const QString& path) {
  const QByteArray p = QFile::encodeName(path);
  if (::setxattr(p.constData(), kBackupAttr, "1", 1, 0) == 0) return true;
  qCWarning(lcPlatform) << "cannot mark" << path << "as excluded from backup:" << strerror(errno);
  return false;
}

bool Paths::isExcludedFromBackup(const QString& path) {
  char buf[4] = {0};
  const QByteArray p = QFile::encodeName(path);
  return ::getxattr(p.constData(), kBackupAttr, buf, sizeof buf) > 0 && buf[0] == '1';
}
