#pragma once
#include <QString>
#include <cstring>

// The name of a notification of the NotificationCenter. Only the constants of
// Notifications make one, so that a name spelt wrong does not build.
class NotificationName {
 public:
  QString text() const { return QString::fromLatin1(text_); }
  constexpr const char* latin1() const { return text_; }
  friend bool operator==(NotificationName a, NotificationName b) { return std::strcmp(a.text_, b.text_) == 0; }
  // A received name (Notification::name) against a constant.
  friend bool operator==(const QString& received, NotificationName name) {
    return received == QLatin1String(name.text_);
  }

 private:
  constexpr explicit NotificationName(const char* text) : text_(text) {}
  friend struct Notifications;
  const char* text_;
};
