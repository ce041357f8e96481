#pragma once
#include <QByteArray>
#include <QString>
#include <string>

// The family's locale, zh_CN.UTF-8, for the whole process while this lives,
// as when the app starts under LANG=zh_CN.UTF-8: the media framework writes
// its messages in Chinese then. The earlier locale comes back at the end.
class FamilyLocale {
 public:
  FamilyLocale();
  ~FamilyLocale();
  FamilyLocale(const FamilyLocale&) = delete;
  FamilyLocale& operator=(const FamilyLocale&) = delete;

  // Empty when the media framework's texts come in Chinese, else what is
  // missing.
  QString error() const { return error_; }

 private:
  QString error_;
  std::string savedLocale_;
  QByteArray saved_[3];
  bool had_[3] = {false, false, false};
};
