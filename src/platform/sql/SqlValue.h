#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <variant>

// One positional statement parameter: NULL, a 64-bit integer, a floating value,
// a text or a blob. A null QString binds as NULL, so "missing text" needs no
// special case at the call site.
class SqlValue {
 public:
  SqlValue() : v_(std::monostate{}) {}
  SqlValue(std::nullptr_t) : v_(std::monostate{}) {}
  SqlValue(bool b) : v_(qint64(b ? 1 : 0)) {}
  SqlValue(int i) : v_(qint64(i)) {}
  SqlValue(unsigned int i) : v_(qint64(i)) {}
  SqlValue(long i) : v_(qint64(i)) {}
  SqlValue(long long i) : v_(qint64(i)) {}
  SqlValue(unsigned long i) : v_(qint64(i)) {}
  SqlValue(unsigned long long i) : v_(qint64(i)) {}
  SqlValue(double d) : v_(d) {}
  SqlValue(float f) : v_(double(f)) {}
  SqlValue(const QString& s) {
    if (s.isNull()) v_ = std::monostate{};
    else v_ = s;
  }
  SqlValue(const char* s) : SqlValue(s ? QString::fromUtf8(s) : QString()) {}
  SqlValue(const QByteArray& b) : v_(b) {}

  bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
  const std::variant<std::monostate, qint64, double, QString, QByteArray>& value() const { return v_; }

 private:
  std::variant<std::monostate, qint64, double, QString, QByteArray> v_;
};
