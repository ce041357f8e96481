#pragma once
#include <QMap>
#include <QMutex>
#include <QString>
#include <QVariant>
#include <atomic>
#include <memory>

#include "platform/UserDefaultsFile.h"

// The user defaults: one file in the data folder, a line for each value
// (UserDefaultsFile). Typed readers answer a neutral value (empty text,
// false, 0) for an absent key, as the platform's user defaults do. A change
// is written a moment later on the main thread, or at once by synchronize().
// Safe to use from any thread.
class UserDefaults : public std::enable_shared_from_this<UserDefaults> {
 public:
  static constexpr int kKeptDamagedFiles = 3;

  static UserDefaults& standard();
  // Writes what is left and drops the open file, so that the next standard()
  // reads it again from the current data folder (tests call it after
  // Paths::setHome()).
  static void resetStandard();

  QString filePath() const { return path_; }
  // The settings file of earlier versions beside it, carried over once.
  QString legacyFilePath() const;

  bool contains(const QString& key) const;
  QVariant objectForKey(const QString& key) const;  // invalid when absent
  QString stringForKey(const QString& key) const;
  bool boolForKey(const QString& key) const;
  qint64 integerForKey(const QString& key) const;
  double doubleForKey(const QString& key) const;
  QVariantMap dictionaryForKey(const QString& key) const;
  QVariantList arrayForKey(const QString& key) const;
  QStringList allKeys() const;

  // A value that the next start could not read back is not kept (the one
  // before stays); a value kept reads as the next start reads it.
  void setObject(const QVariant& value, const QString& key);
  void setString(const QString& value, const QString& key) { setObject(value, key); }
  void setBool(bool value, const QString& key) { setObject(value, key); }
  void setInteger(qint64 value, const QString& key) { setObject(value, key); }
  void setDouble(double value, const QString& key) { setObject(value, key); }
  void removeObjectForKey(const QString& key);
  void synchronize();

 private:
  explicit UserDefaults(const QString& path);
  void load();
  void carryOver();
  void setAside(int unreadLines);
  // Puts e in place when the file can take it (mutex_ held).
  bool keep(const UserDefaultsFile::Entry& e);
  void changed();
  // Writes the values when they changed; answers whether the file holds them.
  // A write made a moment after a change is not tried again after a failed
  // one: only synchronize() tries again.
  bool save(bool later);

  const QString path_;
  mutable QMutex mutex_;  // the values
  QMutex saveMutex_;      // one write at a time, each of the latest values
  QMap<QString, UserDefaultsFile::Entry> entries_;
  qint64 size_ = 0;  // of the file that holds entries_
  bool dirty_ = false;
  bool saveFailed_ = false;
  std::atomic<bool> savePosted_{false};
};
