#include "platform/LeftoverFiles.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include "platform/Log.h"

namespace {
// Taken as the program's libraries are set up, before any file is written. A
// file system stamps times from a clock that may lag the one read here by a
// tick: a file begun within the margin is left for the next run.
const qint64 g_loadedMs = QDateTime::currentMSecsSinceEpoch();
constexpr qint64 kMarginMs = 2000;

// QSaveFile's temporary name: the saved file's name, a dot and six letters
// (or digits, should a Qt version take them).
bool isTemporaryName(const QString& name) {
  static const QRegularExpression temporary(QStringLiteral("^.+\\.[A-Za-z0-9]{6}$"));
  return temporary.match(name).hasMatch();
}
}  // namespace

QDateTime LeftoverFiles::runStart() { return QDateTime::fromMSecsSinceEpoch(g_loadedMs - kMarginMs); }

bool LeftoverFiles::isLeftover(const QString& name, qint64 writtenMs, bool parts) {
  const bool named = (parts && name.endsWith(QLatin1String(".part"))) || isTemporaryName(name);
  return named && writtenMs < g_loadedMs - kMarginMs;
}

bool LeftoverFiles::isLeftover(const QFileInfo& file, bool parts) {
  return file.isFile() && !file.isSymLink() &&
         isLeftover(file.fileName(), file.lastModified().toMSecsSinceEpoch(), parts);
}

int LeftoverFiles::removeIn(const QString& folder, bool parts) {
  int removed = 0;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
  while (it.hasNext()) {
    it.next();
    if (isLeftover(it.fileInfo(), parts) && QFile::remove(it.filePath())) ++removed;
  }
  if (removed) qCInfo(lcPlatform) << "removed" << removed << "files that writes of an earlier run left in" << folder;
  return removed;
}
