#pragma once
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>

class Button;
class CheckBox;
class NetworkError;
class ProgressHUD;
class QEvent;
class QObject;
class QWidget;
class TextField;
class View;
class XmlRpcResponse;

// The parts the e-mail and the phone registration forms share: the list of
// three fields (tags 33, 34, 35), the wide submit button, the "已有账号,登录"
// link, the "显示密码" box, the short texts and the qiv.register answer.
namespace RegisterForm {

// A borderless field of the list with its grey placeholder.
TextField* makeField(const QRectF& frame, const QString& placeholder, QWidget* parent);
// The white, bordered list of three fields (tags 33..35, the last two secret);
// configure runs for each field once it is tagged.
View* makeFieldTable(const QRectF& frame, const QStringList& placeholders, QWidget* parent,
                     const std::function<void(TextField*)>& configure);
// The field of a tag below root.
TextField* fieldWithTag(QWidget* root, int tag);

// The wide teal submit button.
Button* wideButton(const QRectF& frame, const QString& title, QWidget* parent);
// "已有账号," with the "登录" link at top (right-aligned under the list).
void addLoginLink(qreal top, QWidget* parent, QObject* context, const std::function<void()>& action);
// The "显示密码" box, not yet placed.
CheckBox* makeShowPasswordBox(QWidget* parent);

// A text over a view for a while.
ProgressHUD* showText(QWidget* over, const QString& text, double seconds);

// Runs ended(field) once the focus has settled when a field gives up the
// focus within the window; returns the field, or null for other events.
TextField* deferEndEditing(QObject* watched, QEvent* event, QObject* context,
                           const std::function<bool(TextField*)>& accepts, const std::function<void(TextField*)>& ended);

// The text shown for a failed request (no network, timeout), empty for others.
QString networkFailureText(const NetworkError& error);

// Reads qiv.register's answer: on success the login token is stored and true
// returned; otherwise message gets the server's text.
bool storeRegisteredToken(const XmlRpcResponse& response, QString* message);

}  // namespace RegisterForm
