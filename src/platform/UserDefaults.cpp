/*
 * Keeps the values in memory, each with the line that stores it, and writes all of them anew when
 * one has changed. standard() builds the instance with its first use and loads it, carrying values
 * over from the older settings file when there is no file yet and setting a damaged one aside. A
 * setter changes the map under mutex_, then changed() posts a save to the main thread;
 * synchronize() and the end of the application save directly. saveMutex_ is taken before mutex_,
 * and a thread that holds mutex_ must not call save().
 */
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/Dispatch.h"
#include "platform/LegacySettingsFile.h"
#include "platform/Log.h"
#include "platform/NumberCast.h"
#include "platform/Paths.h"

namespace {
QMutex g_instanceMutex;
std::shared_ptr<UserDefaults> g_instance;

// A text counts as true when it is "true" or "yes" in any case, or a number other than zero: "2"
// is true, while "0.0", "on" and an empty text are false.
bool truthy(const QVariant& v) {
  if (v.typeId() == QMetaType::QString) {
    const QString s = v.toString().trimmed().toLower();
    if (s == "true" || s == "yes") return true;
    bool ok = false;
    const double d = s.toDouble(&ok);
    return ok && d != 0;
  }
  return v.toBool();
}

// The file holds the log-in token: every save makes it its owner's alone,
// and one that an older run left open to others is closed at the start.
void makeFilePrivate(const QString& path) {
  constexpr auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  if (QFile::exists(path) && (QFile::permissions(path) & others) &&
      !QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    qCWarning(lcPlatform) << "cannot make" << path << "private";
}

// Only the last kKeptDamagedFiles damaged settings files are kept beside the
// sound one, those that earlier versions kept counted.
void dropOldDamagedFiles(const QString& path) {
  // QDir::Time lists the newest first, so the loop starts behind the copies to keep: of five, the
  // two oldest are removed. The pattern leaves the extension open, so damaged copies of the .ini
  // file count too.
  const QFileInfoList copies = QDir(QFileInfo(path).absolutePath())
                                   .entryInfoList({QStringLiteral("UserDefaults.*.damaged-*")}, QDir::Files, QDir::Time);
  for (qsizetype i = UserDefaults::kKeptDamagedFiles; i < copies.size(); ++i)
    QFile::remove(copies[i].absoluteFilePath());
}

// What is left to write when the application ends.
void saveAtExit() {
  // A save posted by changed() needs a running event loop, so the last changes are written
  // directly here.
  std::shared_ptr<UserDefaults> d;
  {
    QMutexLocker lock(&g_instanceMutex);
    d = g_instance;
  }
  if (d) d->synchronize();
}
}  // namespace

UserDefaults& UserDefaults::standard() {
  // Held until load() is done, so that threads arriving together wait for a filled instance.
  // Nothing that load() calls may come back to standard(), as the mutex is not recursive.
  QMutexLocker lock(&g_instanceMutex);
  if (!g_instance) {
    // The static registers the routine once for the process, even when resetStandard() makes
    // standard() build another instance.
    static const bool atExit = (qAddPostRoutine(saveAtExit), true);
    Q_UNUSED(atExit);
    g_instance.reset(new UserDefaults(Paths::dataFolder() + QStringLiteral("/UserDefaults.jsonl")));
    g_instance->load();
  }
  return *g_instance;
}

void UserDefaults::resetStandard() {
  std::shared_ptr<UserDefaults> old;
  {
    QMutexLocker lock(&g_instanceMutex);
    // The instance is taken out under the lock and written after it is released. A reference got
    // from standard() earlier must not be used after this call.
    old.swap(g_instance);
  }
  if (old) old->save(false);
}

UserDefaults::UserDefaults(const QString& path) : path_(path) {}

QString UserDefaults::legacyFilePath() const {
  return QFileInfo(path_).absolutePath() + QStringLiteral("/UserDefaults.ini");
}

void UserDefaults::load() {
  if (!QFile::exists(path_)) {
    carryOver();
    return;
  }
  makeFilePrivate(path_);
  const UserDefaultsFile::Contents contents = UserDefaultsFile::read(path_);
  entries_ = contents.entries;
  size_ = UserDefaultsFile::fileSize(entries_);
  // -1 tells setAside() that the file could not be opened at all, as opposed to a count of bad
  // lines.
  if (contents.unreadable || contents.unreadLines > 0) setAside(contents.unreadable ? -1 : contents.unreadLines);
}

// The values of an earlier version's file, once: it stays as it was, where
// that version finds it again, and is not read again once this file is there.
void UserDefaults::carryOver() {
  if (!QFile::exists(legacyFilePath())) return;
  QStringList dropped;
  const QVariantMap values = LegacySettingsFile::read(legacyFilePath(), &dropped);
  qsizetype carried = 0;
  {
    QMutexLocker lock(&mutex_);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
      const std::optional<UserDefaultsFile::Entry> e = UserDefaultsFile::entry(it.key(), it.value());
      if (e && keep(*e))
        ++carried;
      else
        dropped << it.key();
    }
    // Set even when no value was carried: save() writes nothing unless this is set, and without
    // the new file the old one would be read again at the next start.
    dirty_ = true;
  }
  qCInfo(lcPlatform) << "user defaults: carried" << carried << "values over from" << legacyFilePath();
  if (!dropped.isEmpty())
    qCCritical(lcPlatform) << "user defaults: values of" << legacyFilePath()
                           << "that do not read back were left behind:" << dropped;
  save(false);
  dropOldDamagedFiles(path_);
}

// Keeps the damaged file beside the sound one, as it was found (a second
// name for it: it takes no room), and writes the values read at once, so that
// the next start finds a sound file.
void UserDefaults::setAside(int unreadLines) {
  const QString stamp = path_ + QStringLiteral(".damaged-") +
                        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString aside = stamp;
  // A name already taken, as by a second damaged file within the same second, gets "-2", then "-3"
  // and so on.
  for (int n = 2; QFile::exists(aside); ++n) aside = stamp + QLatin1Char('-') + QString::number(n);
  // A hard link shares the file's data, so it preserves the damaged contents only as long as
  // saving puts a new file in place of the old one. Where no link can be made, a copy is tried.
  if (::link(QFile::encodeName(path_).constData(), QFile::encodeName(aside).constData()) != 0 &&
      !QFile::copy(path_, aside))
    aside.clear();
  qCCritical(lcPlatform).noquote()
      << QStringLiteral("user defaults file %1 is damaged (%2); %3; the %4 values read are kept")
             .arg(path_,
                  unreadLines < 0 ? QStringLiteral("it cannot be read")
                                  : QStringLiteral("lines that do not read: %1").arg(unreadLines),
                  aside.isEmpty() ? QStringLiteral("it could not be kept aside") : QStringLiteral("kept as ") + aside)
             .arg(entries_.size());
  // load() filled entries_ without keep(), so nothing has marked the values as changed yet, and
  // save() would return at once.
  dirty_ = true;
  save(false);
  dropOldDamagedFiles(path_);
}

bool UserDefaults::keep(const UserDefaultsFile::Entry& e) {
  // Only the difference counts when the key exists: a line of 30 bytes in place of one of 20 adds
  // 10, while under a new key it adds 31 with its line break.
  const qint64 size = UserDefaultsFile::fileSizeWith(entries_, size_, e);
  if (size > UserDefaultsFile::kMaxFileSize) return false;
  size_ = size;
  entries_.insert(e.key, e);
  dirty_ = true;
  return true;
}

bool UserDefaults::save(bool later) {
  // Held through the whole write, so that an older set of values cannot land on top of a newer
  // one. mutex_ is held only to take the bytes and to note the result, so readers do not wait for
  // the disk.
  QMutexLocker saving(&saveMutex_);
  QByteArray bytes;
  {
    QMutexLocker lock(&mutex_);
    if (!dirty_) return true;
    if (later && saveFailed_) return false;
    bytes = UserDefaultsFile::bytes(entries_);
    // Cleared before the write, not after it: a change made meanwhile sets it again and is not
    // lost.
    dirty_ = false;
  }
  Paths::makePrivateFolder(QFileInfo(path_).absolutePath());
  const bool saved = AtomicFile::write(path_, bytes);
  QMutexLocker lock(&mutex_);
  saveFailed_ = !saved;
  if (!saved) dirty_ = true;
  return saved;
}

void UserDefaults::changed() {
  // Changes made before the posted save runs share that one save.
  if (savePosted_.exchange(true)) return;
  Dispatch::main([weak = weak_from_this()] {
    if (const std::shared_ptr<UserDefaults> self = weak.lock()) {
      // Cleared before saving, so that a change arriving during the save posts another one.
      self->savePosted_ = false;
      self->save(true);
    }
  });
}

bool UserDefaults::contains(const QString& key) const {
  QMutexLocker lock(&mutex_);
  return entries_.contains(key);
}

QVariant UserDefaults::objectForKey(const QString& key) const {
  QMutexLocker lock(&mutex_);
  const auto it = entries_.constFind(key);
  return it == entries_.cend() ? QVariant() : it->value;
}

QString UserDefaults::stringForKey(const QString& key) const {
  const QVariant v = objectForKey(key);
  if (!v.isValid() || v.isNull()) return {};
  return v.toString();
}

bool UserDefaults::boolForKey(const QString& key) const {
  const QVariant v = objectForKey(key);
  return v.isValid() && truthy(v);
}

qint64 UserDefaults::integerForKey(const QString& key) const {
  const QVariant v = objectForKey(key);
  if (v.typeId() == QMetaType::QString) {
    // Read as a double, so that texts such as "2.5" or "1e3" count as numbers, which QVariant's
    // own conversion to an integer would turn into 0.
    const QString s = v.toString().trimmed();
    if (s == "true") return 1;
    return NumberCast::saturatedInteger(s.toDouble());
  }
  if (v.typeId() == QMetaType::Double) return NumberCast::saturatedInteger(v.toDouble());
  return v.toLongLong();
}

double UserDefaults::doubleForKey(const QString& key) const {
  return objectForKey(key).toDouble();
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const {
  return objectForKey(key).toMap();
}

QVariantList UserDefaults::arrayForKey(const QString& key) const {
  const QVariant value = objectForKey(key);
  // Earlier versions spelled a list of one text as that text, and an empty
  // list as an empty text: carried over, it is that one text, not a list of
  // its letters.
  if (value.typeId() == QMetaType::QString) {
    const QString one = value.toString();
    return one.isEmpty() ? QVariantList() : QVariantList{one};
  }
  return value.toList();
}

QStringList UserDefaults::allKeys() const {
  QMutexLocker lock(&mutex_);
  return entries_.keys();
}

// Setting a null value removes the key. Otherwise the value is turned into its line first, outside
// the lock, and what is stored is the value read back from that line.
void UserDefaults::setObject(const QVariant& value, const QString& key) {
  if (!value.isValid() || value.isNull()) {
    removeObjectForKey(key);
    return;
  }
  const std::optional<UserDefaultsFile::Entry> e = UserDefaultsFile::entry(key, value);
  {
    QMutexLocker lock(&mutex_);
    const auto it = entries_.constFind(key);
    // The same line means the same stored value, so no save is posted.
    if (e && it != entries_.cend() && it->line == e->line) return;
    if (!e || !keep(*e)) {
      qCWarning(lcPlatform) << "user default" << key << "not kept: a later start could not read it back (larger than"
                            << UserDefaultsFile::kMaxLineSize << "bytes, nested too deep, or the file full)";
      return;
    }
  }
  changed();
}

void UserDefaults::removeObjectForKey(const QString& key) {
  {
    QMutexLocker lock(&mutex_);
    const auto it = entries_.constFind(key);
    if (it == entries_.cend()) return;
    // The 1 is the line break, which fileSize() counts for each entry; size_ must stay equal to
    // that sum.
    size_ -= it->line.size() + 1;
    entries_.erase(it);
    dirty_ = true;
  }
  changed();
}

void UserDefaults::synchronize() { save(false); }
