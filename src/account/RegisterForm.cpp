/*
 * Builds the widgets the registration forms have in common and does three further jobs for them:
 * delaying end-of-editing checks, wording network failures and storing the login token from the
 * server's answer. The functions keep no state of their own; fields are found again by their tag
 * through fieldWithTag. Widgets are created under the parent passed in, and delayed or tapped
 * callbacks are bound to a context object from the caller.
 */
#include "account/RegisterForm.h"
#include "account/AccountLook.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPalette>
#include <QPointer>
#include <QTimer>

#include "api/ApiQivRegisterHelper.h"
#include "platform/net/NetworkError.h"
#include "platform/ui/Button.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "store/QivConfigUtil.h"

namespace RegisterForm {

TextField* makeField(const QRectF& frame, const QString& placeholder, QWidget* parent) {
  auto* f = new TextField(frame, parent);
  f->setBorderStyle(TextField::BorderStyle::None);
  f->setBackgroundColor(UIColor::clear());
  f->setTextColor(UIColor::black());
  f->setFontSize(16);
  f->setClearButtonEnabled(true);
  f->setPlaceholderText(placeholder);
  // Works on a copy of the field's palette and changes the placeholder role alone, so its other
  // colours stay as they are.
  QPalette p = f->palette();
  p.setColor(QPalette::PlaceholderText, kPlaceholder);
  f->setPalette(p);
  return f;
}

View* makeFieldTable(const QRectF& frame, const QStringList& placeholders, QWidget* parent,
                     const std::function<void(TextField*)>& configure) {
  auto* table = new View(frame, parent);
  table->setObjectName(QStringLiteral("table"));
  table->setBackgroundColor(UIColor::white());
  table->setBorder(1, kBorderGrey);
  table->setCornerRadius(5);
  // Rows are 45 high: r = 2 gives a field at y = 90 with tag 35 and the name "field35". If the
  // list of placeholders is too short, value(r) yields an empty string instead of failing.
  for (int r = 0; r < 3; ++r) {
    TextField* f = makeField(QRectF(10, r * 45, 350, 45), placeholders.value(r), table);
    View::setTagOf(f, 33 + r);
    f->setObjectName(QStringLiteral("field%1").arg(33 + r));
    f->setSecureTextEntry(r > 0);
    // Runs after the secret setting, so configure can still override it.
    if (configure) configure(f);
    // The first row has the table's border above it; the other two get a separator along their top
    // edge.
    if (r > 0) {
      auto* line = new View(QRectF(0, r * 45, 360, 1), table);
      line->setBackgroundColor(kBorderGrey);
    }
  }
  return table;
}

// Null when no view has the tag or when the view found is not a TextField.
TextField* fieldWithTag(QWidget* root, int tag) { return qobject_cast<TextField*>(View::viewWithTag(root, tag)); }

Button* wideButton(const QRectF& frame, const QString& title, QWidget* parent) {
  auto* b = new Button(frame, parent);
  b->setBackgroundImage(UIImage::named(QStringLiteral("Button_customBg_Lengthen.png")));
  b->setTitle(title);
  b->setTitleColor(UIColor::white());
  b->setTitleFont(UIFont::boldSystemFont(18));
  return b;
}

void addLoginLink(qreal top, QWidget* parent, QObject* context, const std::function<void()>& action) {
  auto* login = new Button(QRectF(370, top, 30, 50), parent);
  login->setObjectName(QStringLiteral("loginLink"));
  login->setTitle(QStringLiteral("登录"));
  login->setTitleColor(kTeal);
  login->setTitleFont(UIFont::boldSystemFont(14));
  login->setContentHorizontalAlignment(Qt::AlignRight);
  // The action is captured by value because the reference passed in may be gone by the time of the
  // tap.
  login->addTarget(context, [action](Button*) { action(); });
  // Ends at x = 365, which leaves 5 before the link at 370.
  auto* caption = new Label(QRectF(295, top - 1, 70, 50), parent);
  caption->setText(QStringLiteral("已有账号,"));
  caption->setTextAlignment(Qt::AlignRight);
  caption->setFont(UIFont::boldSystemFont(14));
  caption->setTextColor(kCaptionGrey);
  caption->setBackgroundColor(UIColor::clear());
}

CheckBox* makeShowPasswordBox(QWidget* parent) {
  auto* box = new CheckBox(QStringLiteral("显示密码"), parent);
  box->setObjectName(QStringLiteral("displayCheckboxTitle"));
  box->setTitleColor(kTeal);
  box->setTitleFont(UIFont::boldSystemFont(14));
  box->setBoxBorder(0.5, kBorderGrey);
  box->setCheckColor(kTeal);
  return box;
}

ProgressHUD* showText(QWidget* over, const QString& text, double seconds) {
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(over, false);
  hud->setMode(ProgressHUD::Mode::Text);
  hud->setLabelText(text);
  hud->hide(true, seconds);
  return hud;
}

// A returned field means that ended has been scheduled, not that it has already run.
TextField* deferEndEditing(QObject* watched, QEvent* event, QObject* context,
                           const std::function<bool(TextField*)>& accepts, const std::function<void(TextField*)>& ended) {
  if (event->type() != QEvent::FocusOut) return nullptr;
  // Editing ends when the field gives up the focus within the window; the
  // checks run once the focus has settled.
  const auto reason = static_cast<QFocusEvent*>(event)->reason();
  auto* f = qobject_cast<TextField*>(watched);
  // Opening a popup, such as a context menu, or switching windows does not count as the end of
  // editing. An empty accepts function lets each text field through.
  if (!f || (accepts && !accepts(f)) || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
    return nullptr;
  // The field may be deleted before the timer fires, hence the guarded pointer. The call itself is
  // dropped if context is destroyed first.
  QPointer<TextField> field(f);
  QTimer::singleShot(0, context, [field, ended] {
    if (field) ended(field);
  });
  return f;
}

QString networkFailureText(const NetworkError& error) {
  if (error.isNoNetwork()) return QStringLiteral("暂无网络，请设置网络后重试");
  if (error.isTimedOut()) return QStringLiteral("连接超时，请重试");
  // The empty text leaves the wording of other errors to the caller.
  return {};
}

bool storeRegisteredToken(const XmlRpcResponse& response, QString* message) {
  ApiQivRegisterHelper answer(QStringLiteral("response"));
  answer.setResponse(response);
  // A fault gets the code 2 without being decoded, which the test below rejects.
  const int decoded = response.isFault() ? 2 : answer.checkHttpResponse();
  const QVariantMap result = answer.resultMap();
  // The token must be present as well: an answer with retcode 0 and retvalue 1 but no login_token
  // counts as a failure, and nobody is signed in.
  if (decoded != 2 && answer.retcode() == 0 && answer.retvalue() == 1 && result.contains(QStringLiteral("login_token"))) {
    QivConfigUtil::signInWithToken(result.value(QStringLiteral("login_token")).toString());
    return true;
  }
  // A caller that does not need the text may pass null. An answer without a message entry gives an
  // empty string.
  if (message) *message = result.value(QStringLiteral("message")).toString();
  return false;
}

}  // namespace RegisterForm
