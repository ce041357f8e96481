/*
 * Checks registration input one rule at a time and returns at the first one broken, so the order
 * of the tests decides which text the user sees. The same functions serve all three moments; the
 * moment alters some wording, some tests for emptiness and whether the field regains the focus. No
 * state is held apart from the two compiled patterns. Comparing the two passwords is left to the
 * caller, for whom only the mismatch texts are supplied.
 */
#include "account/RegisterRules.h"

#include <QRegularExpression>

#include "Utils/StringHelper.h"

namespace RegisterRules {
namespace {
std::optional<Failure> fail(const QString& text, bool focus) { return Failure{text, focus}; }
}  // namespace

bool isValidPhone(const QString& text) {
  // Three prefix digits and eight more make 11; of the prefixes starting with 14 only 147 is
  // accepted. The pattern is compiled once, on first use.
  static const QRegularExpression re(QStringLiteral("^(13[0-9]|15[0-9]|18[0-9]|147|17[0-9])\\d{8}$"));
  return re.match(text).hasMatch();
}

std::optional<Failure> phone(const QString& text, Moment m) {
  const bool focusable = m != Moment::EndEditing;
  // Spaces and length are judged on the trimmed text, the pattern on the raw one. So "
  // 13800000000" counts as 11 long and gets past the length tests, then fails the pattern because
  // of its leading space.
  const QString trimmed = text.trimmed();
  if (text.isEmpty()) return fail(QStringLiteral("手机号不能为空"), focusable);
  if (StringHelper::isContainSpace(trimmed)) return fail(QStringLiteral("手机号中不能包含空格"), focusable);
  if (trimmed.size() < 11) return fail(QStringLiteral("手机号长度不能小于11位"), false);
  if (trimmed.size() > 11) return fail(QStringLiteral("手机号长度不能大于11位"), false);
  if (!isValidPhone(text))
    return fail(m == Moment::EndEditing ? QStringLiteral("手机号只能由11位有效数字组成")
                                        : QStringLiteral("手机号只能由11位数字组成"),
                false);
  return std::nullopt;
}

std::optional<Failure> password(const QString& text, Moment m, bool second) {
  // At submit StringHelper decides what is empty; at the other moments only a text of length 0 is.
  const bool empty = m == Moment::Submit ? StringHelper::isEmpty(text) : text.isEmpty();
  if (empty)
    return fail(second ? QStringLiteral("重复输入的密码不能为空") : QStringLiteral("密码不能为空"), m == Moment::Submit);
  if (StringHelper::isContainSpace(text))
    return fail(second ? QStringLiteral("重复输入的密码中不能包含空格") : QStringLiteral("密码中不能包含空格"),
                m != Moment::EndEditing);
  // The bounds are inclusive: 5 characters fail here and 13 fail below, while 6 and 12 pass.
  // Neither failure moves the focus.
  if (text.size() < 6)
    return fail(second ? QStringLiteral("重复输入的密码长度不能少于6位") : QStringLiteral("密码长度不能少于6位"), false);
  if (text.size() > 12)
    return fail(second ? QStringLiteral("重复输入的密码长度不能多于12位") : QStringLiteral("密码长度不能多于12位"), false);
  return std::nullopt;
}

std::optional<Failure> code(const QString& text, Moment m) {
  const bool focusable = m != Moment::EndEditing;
  // Outer spaces are ignored, so " 123456 " passes, while "123 456" is stopped for its inner space
  // before its length of 7 is looked at.
  const QString trimmed = text.trimmed();
  if (text.isEmpty()) return fail(QStringLiteral("验证码不能为空"), focusable);
  if (StringHelper::isContainSpace(trimmed)) return fail(QStringLiteral("验证码中不能包含空格"), focusable);
  // Unlike the phone number's, these length failures give the focus back, but only on the return
  // key.
  if (trimmed.size() < 6) return fail(QStringLiteral("验证码长度不能小于6位"), m == Moment::Return);
  if (trimmed.size() > 6) return fail(QStringLiteral("验证码长度不能大于6位"), m == Moment::Return);
  return std::nullopt;
}

bool isValidEmail(const QString& text) {
  static const QRegularExpression re(QStringLiteral("^[A-Z0-9a-z._%+-]+@[A-Z0-9a-z.-]+\\.[A-Za-z]{2,4}$"));
  return re.match(text).hasMatch();
}

std::optional<Failure> email(const QString& text, Moment m) {
  const bool focusable = m != Moment::EndEditing;
  const bool empty = m == Moment::Submit ? StringHelper::isEmpty(text) : text.isEmpty();
  if (empty) return fail(QStringLiteral("邮箱不能为空"), focusable);
  if (StringHelper::isContainSpace(text)) return fail(QStringLiteral("邮箱中不能包含空格"), focusable);
  if (!isValidEmail(text)) return fail(QStringLiteral("邮箱格式不正确"), focusable);
  return std::nullopt;
}

std::optional<Failure> emailPassword(const QString& text, Moment m, bool second) {
  const bool focusable = m == Moment::Submit;
  const bool empty = m == Moment::Submit ? StringHelper::isEmpty(text) : text.isEmpty();
  if (empty) {
    if (second)
      return fail(m == Moment::Return ? QStringLiteral("重复输入密码不能为空") : QStringLiteral("重复输入的密码不能为空"),
                  focusable);
    return fail(QStringLiteral("密码不能为空"), focusable);
  }
  if (StringHelper::isContainSpace(text)) {
    // For a space, the first field regains the focus on submit and on the return key, the repeated
    // one only on submit.
    if (!second) return fail(QStringLiteral("密码中不能包含空格"), m != Moment::EndEditing);
    if (m == Moment::Return) return fail(QStringLiteral("重复输入的密码中不能包含空格"), false);
    if (m == Moment::EndEditing) return fail(QStringLiteral("重复输入的密码不能包含空格位"), false);
    return fail(QStringLiteral("重复输入的密码不能包含空格"), true);
  }
  if (text.size() < 6)
    return fail(second ? QStringLiteral("重复输入的密码长度不能少于6位") : QStringLiteral("密码长度不能少于6位"), false);
  if (text.size() > 12)
    return fail(second ? QStringLiteral("重复输入的密码长度不能多于12位") : QStringLiteral("密码长度不能多于12位"), false);
  return std::nullopt;
}
}  // namespace RegisterRules
