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
// (or digits, should a Qt version take them); the saved name one of saved.
bool isTemporaryName(const QString& name, const QStringList& saved) {
  static const QRegularExpression temporary(QStringLiteral("^(.+)\\.[A-Za-z0-9]{6}$"));
  const QRegularExpressionMatch m = temporary.match(name);
  if (!m.hasMatch()) return false;
  const QString base = m.captured(1);
  for (const QString& pattern : saved)
    if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern)).match(base).hasMatch()) return true;
  return false;
}
}  // namespace

QDateTime LeftoverFiles::runStart() { return QDateTime::fromMSecsSinceEpoch(g_loadedMs - kMarginMs); }

bool LeftoverFiles::isLeftover(const QString& name, qint64 writtenMs, const QStringList& saved, bool parts) {
  const bool named = (parts && name.endsWith(QLatin1String(".part"))) || isTemporaryName(name, saved);
  return named && writtenMs < g_loadedMs - kMarginMs;
}

bool LeftoverFiles::isLeftover(const QFileInfo& file, const QStringList& saved, bool parts) {
  return file.isFile() && !file.isSymLink() &&
         isLeftover(file.fileName(), file.lastModified().toMSecsSinceEpoch(), saved, parts);
}

int LeftoverFiles::removeIn(const QString& folder, const QStringList& saved, bool parts) {
  int removed = 0;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
  while (it.hasNext()) {
    it.next();
    if (isLeftover(it.fileInfo(), saved, parts) && QFile::remove(it.filePath())) ++removed;
  }
  if (removed) qCInfo(lcPlatform) << "removed" << removed << "files that writes of an earlier run left in" << folder;
  return removed;
}
