#include "platform/UserDefaults.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <atomic>
#include <functional>
#include <optional>

#include "platform/Log.h"
#include "platform/NumberCast.h"
#include "platform/Paths.h"
#include "platform/StorageTrouble.h"
#include "platform/UserDefaultsFile.h"

namespace {
QMutex g_instanceMutex;
bool checkedSave(std::unique_ptr<QSettings>& settings, const std::function<void()>& write);
UserDefaults* g_instance = nullptr;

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
}  // namespace

UserDefaults& UserDefaults::standard() {
  QMutexLocker lock(&g_instanceMutex);
  if (!g_instance) g_instance = new UserDefaults(Paths::dataFolder() + "/UserDefaults.ini");
  return *g_instance;
}

void UserDefaults::resetStandard() {
  QMutexLocker lock(&g_instanceMutex);
  if (g_instance) {
    // The settings write what is left as they go: checked as any write.
    QMutexLocker settingsLock(&g_instance->mutex_);
    checkedSave(g_instance->settings_, [] { g_instance->settings_.reset(); });
  }
  delete g_instance;
  g_instance = nullptr;
}

namespace {
// The file holds the log-in token: only its owner may read it. Made before
// the first write (the settings' atomic save keeps the permissions of the file
// it replaces), and tightened when an older run left it open.
void makePrivate(const QString& path) {
  constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  if (!QFile::exists(path)) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly, ownerOnly)) return;
  }
  constexpr auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  if ((QFile::permissions(path) & others) && !QFile::setPermissions(path, ownerOnly))
    qCWarning(lcPlatform) << "cannot make" << path << "private";
}
}  // namespace

namespace {
// QSettings writes its file a moment after a change (on an update request to
// itself); here that write goes through the owner's checked save instead.
class SettingsFile : public QSettings {
 public:
  SettingsFile(const QString& path, std::function<void()> save)
      : QSettings(path, QSettings::IniFormat), save_(std::move(save)) {}

 protected:
  bool event(QEvent* e) override {
    if (e->type() != QEvent::UpdateRequest) return QSettings::event(e);
    if (save_) save_();
    return true;
  }

 private:
  std::function<void()> save_;
};

// The keys of the INI file at path as its lines name them (escaped as QSettings
// writes them; the sections' names not added), read without QSettings: its
// files are shared and cached in memory, so that a QSettings opened on a
// file just written answers what it meant to write, not what is there.
// Answers nothing when the file does not end with a whole line.
std::optional<QStringList> keyLinesOf(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QStringList();
  const QByteArray bytes = f.readAll();
  if (!bytes.isEmpty() && !bytes.endsWith('\n')) return std::nullopt;
  QStringList keys;
  for (const QByteArray& line : bytes.split('\n')) {
    const QByteArray t = line.trimmed();
    if (t.isEmpty() || t.startsWith('[') || t.startsWith(';')) continue;
    keys << QString::fromUtf8(t.left(t.indexOf('=')).trimmed());
  }
  return keys;
}

// Whether the file QSettings wrote holds a line for each of keys and its last
// line whole. A file cut short by a full disk is the start of the whole one:
// it ends in the middle of a line, or lacks the lines after its end. (Every
// key is one line: QSettings escapes the line breaks of values.)
bool isWhole(const QString& path, const QStringList& keys) {
  const std::optional<QStringList> lines = keyLinesOf(path);
  return lines && lines->size() == keys.size();
}

ino_t inodeOf(const QByteArray& path) {
  struct stat st {};
  return ::stat(path.constData(), &st) == 0 ? st.st_ino : 0;
}

// A value larger than this (texts in UTF-8, lists and maps in total) is not
// kept: the settings file is read whole at every start.
constexpr qint64 kMaxValueBytes = 64 * 1024;

// Whether the last write of the file failed (there is one settings object).
std::atomic<bool> g_saveFailed{false};

qint64 approximateSize(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::QString: return value.toString().size() * 3;  // at most, in UTF-8
    case QMetaType::QByteArray: return value.toByteArray().size();
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
      qint64 total = 0;
      for (const QVariant& v : value.toList()) {
        total += 1 + approximateSize(v);
        if (total > kMaxValueBytes) break;
      }
      return total;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
      const QVariantMap map = value.toMap();
      qint64 total = 0;
      for (auto it = map.cbegin(); it != map.cend() && total <= kMaxValueBytes; ++it)
        total += it.key().size() * 3 + approximateSize(it.value());
      return total;
    }
    default: return 16;
  }
}

// Runs write (a sync of settings, or its end, which syncs) so that a file cut
// short by a full disk is replaced by the one saved before; answers whether
// the file now holds every value. QSettings reports success when a full disk
// cut its file short (a file smaller than its write buffer is written only
// in QSaveFile::commit(), which does not report that write failing, Qt 6.4):
// the file is read back, and when it lacks a key or its end, the file saved
// before takes its place again and the values stay to be written later.
bool checkedSave(std::unique_ptr<QSettings>& settings, const std::function<void()>& write) {
  const QString path = settings->fileName();
  const QStringList keys = settings->allKeys();
  QVariantMap values;
  for (const QString& k : keys) values.insert(k, settings->value(k));
  // The file saved before stays under a second name while the new one is
  // written (a link: it takes no room on a full disk).
  const QString kept = path + QStringLiteral(".last");
  QFile::remove(kept);
  const QByteArray file = QFile::encodeName(path);
  const ino_t before = inodeOf(file);
  const bool had = before != 0;
  const bool keeping = had && ::link(file.constData(), QFile::encodeName(kept).constData()) == 0;
  write();
  // QSettings puts a new file in place of the old one, or writes nothing.
  const bool refused = inodeOf(file) == before;
  if (isWhole(path, keys)) {
    if (keeping) QFile::remove(kept);
    g_saveFailed = false;
    return true;
  }
  g_saveFailed = true;
  if (!refused) {
    // Cut short: the file saved before comes back (or none, when there was none).
    if (keeping)
      ::rename(QFile::encodeName(kept).constData(), file.constData());
    else if (!had)
      QFile::remove(path);
  } else if (keeping) {
    QFile::remove(kept);
  }
  StorageTrouble::report(path, refused ? QStringLiteral("the settings file cannot be written")
                                       : QStringLiteral("the settings file was cut short; the one saved before is kept"));
  if (settings && !refused) {
    // QSettings believes the values written: they are set again, and keys of
    // the file that are gone from here (a token after a log-out) removed
    // again, for the next write. (Keys the app uses need no escapes.)
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    for (auto it = values.cbegin(); it != values.cend(); ++it) settings->setValue(it.key(), it.value());
    for (const QString& k : keyLinesOf(path).value_or(QStringList()))
      if (plain.match(k).hasMatch() && !values.contains(k)) settings->remove(k);
  }
  return false;
}
}  // namespace

UserDefaults::UserDefaults(const QString& path) {
  makePrivate(path);
  // Values QSettings would build from damaged bytes are dropped before it
  // reads the file (it would ask for gigabytes on one wrong count).
  const QString stamp = path + ".damaged-" + QDateTime::currentDateTime().toString("yyyyMMddHHmmss");
  QString damagedAside = stamp;
  for (int n = 2; QFile::exists(damagedAside); ++n) damagedAside = stamp + "-" + QString::number(n);
  const QStringList dropped = UserDefaultsFile::repair(path, damagedAside);
  if (!dropped.isEmpty()) {
    qCCritical(lcPlatform) << "user defaults file" << path << "holds values that do not read back:" << dropped
                           << "; the file is kept as" << damagedAside << "and read without them";
    makePrivate(path);
  }
  g_saveFailed = false;
  auto open = [this, &path] {
    return std::make_unique<SettingsFile>(path, [this] {
      // After a failed write, only synchronize() tries again.
      if (!g_saveFailed) synchronize();
    });
  };
  settings_ = open();
  if (settings_->status() != QSettings::NoError) {
    const QString aside = path + ".damaged-" + QDateTime::currentDateTime().toString("yyyyMMddHHmmss");
    qCCritical(lcPlatform) << "user defaults file" << path << "is damaged; kept as" << aside
                           << "and starting from the defaults";
    settings_.reset();
    QFile::rename(path, aside);
    makePrivate(path);
    settings_ = open();
  }
}

QString UserDefaults::filePath() const {
  QMutexLocker lock(&mutex_);
  return settings_->fileName();
}

bool UserDefaults::contains(const QString& key) const {
  QMutexLocker lock(&mutex_);
  return settings_->contains(key);
}

QVariant UserDefaults::objectForKey(const QString& key) const {
  QMutexLocker lock(&mutex_);
  return settings_->value(key);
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
    const QString s = v.toString().trimmed();
    if (s == "true") return 1;
    return NumberCast::saturatedInteger(s.toDouble());
  }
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
  // The settings file spells a list of one text as that text, and an empty
  // list as an empty text: read back by a later run, it is that one text,
  // not a list of its letters.
  if (value.typeId() == QMetaType::QString) {
    const QString one = value.toString();
    return one.isEmpty() ? QVariantList() : QVariantList{one};
  }
  return value.toList();
}

QStringList UserDefaults::allKeys() const {
  QMutexLocker lock(&mutex_);
  return settings_->allKeys();
}

void UserDefaults::setObject(const QVariant& value, const QString& key) {
  if (value.isValid() && !value.isNull() && approximateSize(value) > kMaxValueBytes) {
    qCWarning(lcPlatform) << "user default" << key << "not kept: its value is larger than"
                          << kMaxValueBytes << "bytes";
    return;
  }
  QMutexLocker lock(&mutex_);
  if (!value.isValid() || value.isNull())
    settings_->remove(key);
  else
    settings_->setValue(key, value);
}

void UserDefaults::removeObjectForKey(const QString& key) {
  QMutexLocker lock(&mutex_);
  settings_->remove(key);
}

void UserDefaults::synchronize() {
  QMutexLocker lock(&mutex_);
  checkedSave(settings_, [this] { settings_->sync(); });
}
