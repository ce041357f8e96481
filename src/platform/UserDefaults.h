#pragma once
#include <QMutex>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <memory>

// The user defaults: one INI file in the data folder. Typed readers answer a
// neutral value (empty text, false, 0) for an absent key, as the platform's
// user defaults do. Safe to use from any thread.
class UserDefaults {
 public:
  static UserDefaults& standard();
  // Drops the open file so that the next standard() reads it again from the
  // current data folder (tests call it after Paths::setHome()).
  static void resetStandard();

  QString filePath() const;

  bool contains(const QString& key) const;
  QVariant objectForKey(const QString& key) const;  // invalid when absent
  QString stringForKey(const QString& key) const;
  bool boolForKey(const QString& key) const;
  qint64 integerForKey(const QString& key) const;
  double doubleForKey(const QString& key) const;
  QVariantMap dictionaryForKey(const QString& key) const;
  QVariantList arrayForKey(const QString& key) const;
  QStringList allKeys() const;

  void setObject(const QVariant& value, const QString& key);
  void setString(const QString& value, const QString& key) { setObject(value, key); }
  void setBool(bool value, const QString& key) { setObject(value, key); }
  void setInteger(qint64 value, const QString& key) { setObject(value, key); }
  void setDouble(double value, const QString& key) { setObject(value, key); }
  void removeObjectForKey(const QString& key);
  void synchronize();

 private:
  explicit UserDefaults(const QString& path);
  mutable QMutex mutex_;
  std::unique_ptr<QSettings> settings_;
};
