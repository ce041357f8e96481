/*
 * Saves bytes through a QSaveFile in a fixed order: open, restrict the mode, write, flush, commit,
 * with one lambda that cancels, reports and answers false for whichever step fails; copy() reads
 * its source whole and hands it to write().
 */
#include "platform/AtomicFile.h"

#include <QFile>
#include <QSaveFile>

#include "platform/StorageTrouble.h"

bool AtomicFile::write(const QString& path, const QByteArray& data, QString* error) {
  QSaveFile f(path);
  auto failed = [&](const QString& why) {
    if (f.isOpen()) f.cancelWriting();
    StorageTrouble::report(path, why);
    if (error) *error = why;
    return false;
  };
  if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return failed(f.errorString());
  // The temporary file takes the permissions of the file it replaces: made
  // the owner's alone before a byte of the content is in it.
  if (!f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    return failed(QStringLiteral("cannot make the file private: ") + f.errorString());
  // An unbuffered write may take fewer bytes than offered, so the loop goes on from done. Empty
  // data skips the loop, and an empty file is committed.
  for (qint64 done = 0; done < data.size();) {
    const qint64 n = f.write(data.constData() + done, data.size() - done);
    if (n <= 0) return failed(f.errorString());
    done += n;
  }
  if (!f.flush() || f.error() != QFileDevice::NoError) return failed(f.errorString());
  if (!f.commit()) return failed(f.errorString());
  return true;
}

bool AtomicFile::copy(const QString& from, const QString& to, QString* error) {
  QFile source(from);
  if (QFile::exists(to)) {
    if (error) *error = QStringLiteral("the file is there already");
    return false;
  }
  if (!source.open(QIODevice::ReadOnly)) {
    if (error) *error = source.errorString();
    return false;
  }
  return write(to, source.readAll(), error);
}
