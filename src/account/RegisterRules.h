#pragma once
#include <QString>
#include <optional>

// The input rules of the registration forms. Each answers the first rule a
// text breaks, with the text to show and whether the field takes the focus
// again; nothing when the text passes. The moment decides the details: the
// step's submit, the field's return key, or the end of editing (which never
// moves the focus).
namespace RegisterRules {
enum class Moment { Submit, Return, EndEditing };
struct Failure {
  QString text;
  bool focus = false;
};
// The phone number: empty, space, shorter or longer than 11, the pattern.
std::optional<Failure> phone(const QString& text, Moment moment);
// The phone pattern, matched against the text as typed.
bool isValidPhone(const QString& text);
// A password (second: the repeated one) of the phone form, 6 to 12 characters.
std::optional<Failure> password(const QString& text, Moment moment, bool second);
// The phone form's mismatch text.
inline QString mismatch() { return QStringLiteral("2次输入的密码不相同"); }
// The 6-character verification code.
std::optional<Failure> code(const QString& text, Moment moment);

// The e-mail form.
bool isValidEmail(const QString& text);
std::optional<Failure> email(const QString& text, Moment moment);
std::optional<Failure> emailPassword(const QString& text, Moment moment, bool second);
// The e-mail form's mismatch text: the submit says it one way, the return key
// and the end of editing another.
inline QString emailMismatch(Moment moment) {
  return moment == Moment::Submit ? QStringLiteral("两次输入的密码不相同") : QStringLiteral("两次输入密码不相同");
}
}  // namespace RegisterRules
