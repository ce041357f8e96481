/*
 * Shows the log-in dialog and carries a log-in from the typed account, or from a social service,
 * to a signed-in state. A log-in takes two requests: the first yields a token, which is stored
 * together with the channel in pendingChannel_, and the second fetches the member's data.
 * memberAnswered then closes the dialog, opens the child's profile form or leaves the dialog
 * standing, depending on the kid_id in the user defaults. Two overlays mark the waiting, one on
 * the panel and one on the whole screen; an end of the chain has to take both down. Notifications
 * from other screens are heard between viewWillAppear and viewDidDisappear.
 */
#include "account/LoginEntryController.h"
#include "account/AccountLook.h"

#include <QPalette>

#include "account/CompBabyInfoViewController.h"
#include "account/RegisterController.h"
#include "api/ApiQivGenLoginTokenHelper.h"
#include "api/ApiQivGetMemberBasicInfoHelper.h"
#include "api/ApiQivSnsLoginHelper.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toast.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/WebView.h"
#include "store/QivConfigUtil.h"
#include "Utils/StringHelper.h"
#include "api/ApiBaseHelper.h"
#include "views/StoshelIndicator.h"

namespace {
constexpr qreal kPanelWidth = 440;
// Two rows of 45. The positions of the button, the links and the social row are computed from it,
// so they move along when it changes.
constexpr qreal kListHeight = 90;
constexpr qreal kButtonHeight = 50;

// The password-recovery page: a bar with its title, back and reload, and the
// page below.
class FindPasswordPage : public ViewController {
 public:
  FindPasswordPage(const QString& title, const QUrl& url, qreal height)
      : title_(title), url_(url), height_(height) {}
  // Null until viewDidLoad has run.
  QPointer<WebView> web;

 protected:
  void loadView() override {
    auto* v = new View(QRectF(0, 0, 1024, height_));
    v->setBackgroundColor(UIColor::white());
    setView(v);
  }
  void viewDidLoad() override {
    auto* bar = new View(QRectF(0, 0, 1024, 50), view());
    bar->setBackgroundColor(UIColor::rgb255(115, 225, 230));
    auto* title = new Label(QRectF(100, 0, 824, 50), bar);
    title->setText(title_);
    title->setTextColor(UIColor::white());
    title->setFont(UIFont::boldSystemFont(20));
    title->setTextAlignment(Qt::AlignHCenter);
    auto* back = new Button(QRectF(0, 0, 50, 50), bar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setImage(UIImage::named(QStringLiteral("moreStories_ques_back")));
    // Back first walks through the pages visited in the web view and closes the screen only when
    // there is no earlier one.
    back->addTarget(this, [this](Button*) {
      if (web && web->canGoBack()) web->goBack();
      else dismissViewControllerAnimated(true);
    });
    auto* reload = new Button(QRectF(1024 - 50, 0, 50, 50), bar);
    reload->setImage(UIImage::named(QStringLiteral("moreStories_ques_reload")));
    reload->addTarget(this, [this](Button*) {
      // The running indicator is taken off first, because the reload starts a load and
      // didStartLoad puts up a new one.
      if (web) ProgressHUD::hideHUDForView(web, false);
      if (web) web->reload();
    });
    web = new WebView(QRectF(0, 50, 1024, height_ - 50), view());
    web->setObjectName(QStringLiteral("myWebView"));
    web->setBackgroundColor(UIColor::white());
    web->setScalesPageToFit(true);
    // The callbacks hold a guarded pointer, not this: if one arrives after the web view is gone,
    // it does nothing.
    QPointer<WebView> w = web;
    web->didStartLoad = [w] {
      if (!w) return;
      ProgressHUD* hud = ProgressHUD::showHUDAddedTo(w, true);
      hud->setCustomView(new StoshelIndicator());
      hud->setMode(ProgressHUD::Mode::CustomView);
      hud->setBoxColor(UIColor::clear());
    };
    // Shared by success and failure; without it on the failure side the indicator would stay over
    // the page.
    auto done = [w] {
      if (w) ProgressHUD::hideHUDForView(w, false);
    };
    web->didFinishLoad = done;
    web->didFailLoad = done;
    // Comes after the callbacks are set, so the first load shows its indicator too.
    web->loadRequest(url_);
  }

 private:
  QString title_;
  QUrl url_;
  qreal height_;
};

Label* captionLabel(const QRectF& frame, const QString& text, QWidget* parent) {
  auto* l = new Label(frame, parent);
  l->setText(text);
  l->setFont(UIFont::boldSystemFont(15));
  l->setTextColor(kCaptionGrey);
  l->setTextAlignment(Qt::AlignHCenter);
  l->setBackgroundColor(UIColor::clear());
  return l;
}

// The palette is copied, changed in one role and set back, which leaves the field's other colours
// alone.
void stylePlaceholder(TextField* field, const QString& text) {
  field->setPlaceholderText(text);
  QPalette p = field->palette();
  p.setColor(QPalette::PlaceholderText, kPlaceholder);
  field->setPalette(p);
}
}  // namespace

LoginEntryController::LoginEntryController(quint64 openMode, QObject* parent)
    : UserBaseController(parent), controllerBackType(openMode) {}

// The registered handlers capture this, so they must not outlive the controller, even if it is
// destroyed without having disappeared.
LoginEntryController::~LoginEntryController() { stopObserving(); }

ProgressHUD* LoginEntryController::panelWaitingOverlay() const { return panelWaiting_; }
ProgressHUD* LoginEntryController::screenWaitingOverlay() const { return screenWaiting_; }

// Rows are used by index. 0 and 1 are the input fields, whose second entry is the placeholder; 2
// to 5 are the social buttons, with caption and image name. buildSocialButtons names its rows by
// number, so a row inserted in between shifts the captions and pictures.
void LoginEntryController::buildLocalArray() {
  resultArray = {{QStringLiteral("帐号"), QStringLiteral("手机号/邮箱/TavikID")},
                 {QStringLiteral("密码"), QStringLiteral("密码")},
                 {QStringLiteral("微信"), QStringLiteral("Icon_wechat")},
                 {QStringLiteral("QQ"), QStringLiteral("Icon_qq.png")},
                 {QStringLiteral("腾讯微博"), QStringLiteral("Icon_tencent.png")},
                 {QStringLiteral("新浪微博"), QStringLiteral("Icon_sina.png")}};
}

void LoginEntryController::viewDidLoad() {
  UserBaseController::viewDidLoad();
  setNavTitle(QStringLiteral("登录"));
  // Must precede the two build calls, which read their texts and image names from resultArray.
  buildLocalArray();
  buildForm();
  buildSocialButtons();

  // The assist screen lives hidden behind the dialog until a Weibo log-in.
  userAssistController = new UserAssistController(1, this);
  // The assist controller reports back to this object, which is also its parent.
  userAssistController->setDelegateAssist(this);
  userNavigationController = new NavigationController(userAssistController, this);
  QWidget* navView = userNavigationController->view();
  navView->setParent(view());
  // Covers the full 1024 x 768, not just the panel, and is hidden and lowered so that it neither
  // covers the dialog nor takes its clicks.
  View::setFrameOf(navView, QRectF(0, 0, 1024, 768));
  navView->hide();
  navView->lower();
}

void LoginEntryController::buildForm() {
  // The column is 360 wide in a panel of 440, which leaves a margin of 40 on both sides.
  const qreal listX = (kPanelWidth - 360) / 2;
  table = new View(QRectF(listX, 89, 360, kListHeight), showView);
  table->setObjectName(QStringLiteral("table"));
  table->setBackgroundColor(UIColor::white());
  table->setBorder(1, kBorderGrey);
  table->setCornerRadius(5);
  for (int row = 0; row < qMin<int>(resultArray.size(), 2); ++row) {
    auto* field = new TextField(QRectF(10, row * 45, 350, 45), table);
    field->setBorderStyle(TextField::BorderStyle::None);
    field->setBackgroundColor(UIColor::clear());
    field->setTextColor(UIColor::black());
    field->setFontSize(16);
    stylePlaceholder(field, resultArray[row][1]);
    field->setShouldReturn([this](TextField* f) { return textFieldShouldReturn(f); });
    // Tag 150 is the account and 151 the password; textFieldShouldReturn tells them apart by it.
    View::setTagOf(field, 150 + row);
    if (row == 0) {
      usernameField = field;
      field->setObjectName(QStringLiteral("usernameField"));
      field->setClearButtonEnabled(true);
    } else {
      passwordField = field;
      field->setObjectName(QStringLiteral("passwordField"));
      field->setSecureTextEntry(true);
    }
  }
  auto* separator = new View(QRectF(0, 45, 360, 1), table);
  separator->setBackgroundColor(kBorderGrey);

  loginButton = new Button(QRectF(listX, 89 + kListHeight + 25, 360, kButtonHeight), showView);
  loginButton->setObjectName(QStringLiteral("loginButton"));
  loginButton->setBackgroundImage(UIImage::named(QStringLiteral("Button_customBg_Lengthen.png")));
  loginButton->setTitle(QStringLiteral("登录"));
  loginButton->setTitleColor(UIColor::white());
  loginButton->setTitleFont(UIFont::boldSystemFont(18));
  loginButton->addTarget(this, [this](Button*) { submitInAction(); });

  // The lower edge of the log-in button: 89 + 90 + 50 + 25 = 254. The button itself begins at 204.
  const qreal linksY = 89 + kListHeight + kButtonHeight + 25;
  forgetPwdButton = new Button(QRectF(listX, linksY, 60, 50), showView);
  forgetPwdButton->setObjectName(QStringLiteral("forgetPwdButton"));
  forgetPwdButton->setTitle(QStringLiteral("忘记密码"));
  forgetPwdButton->setTitleColor(kTeal);
  forgetPwdButton->setTitleFont(UIFont::boldSystemFont(14));
  forgetPwdButton->setContentHorizontalAlignment(Qt::AlignLeft);
  forgetPwdButton->addTarget(this, [this](Button*) { forgetPwdAction(); });

  // The right edge of the column, (440 + 360) / 2 = 400. The register link fills 340 to 400 and
  // the question before it 265 to 335.
  const qreal right = (kPanelWidth + 360) / 2;
  auto* noAccount = new Label(QRectF(right - 60 - 75, linksY - 1, 70, 50), showView);
  noAccount->setText(QStringLiteral("没有账号?"));
  noAccount->setTextAlignment(Qt::AlignRight);
  noAccount->setFont(UIFont::boldSystemFont(14));
  noAccount->setTextColor(kCaptionGrey);
  noAccount->setBackgroundColor(UIColor::clear());

  registerButton = new Button(QRectF(right - 60, linksY, 60, 50), showView);
  registerButton->setObjectName(QStringLiteral("registerButton"));
  registerButton->setTitle(QStringLiteral("快速注册"));
  registerButton->setTitleColor(kTeal);
  registerButton->setTitleFont(UIFont::boldSystemFont(14));
  registerButton->setContentHorizontalAlignment(Qt::AlignRight);
  registerButton->addTarget(this, [this](Button*) { registerInAction(); });

  auto* others = new Label(QRectF(listX, linksY + 50, 360, 50), showView);
  others->setText(QStringLiteral("您还可以使用以下方式登录"));
  others->setTextAlignment(Qt::AlignHCenter);
  others->setFont(UIFont::boldSystemFont(15));
  others->setTextColor(kCaptionGrey);
  others->setBackgroundColor(UIColor::clear());
  // The label runs from 304 to 354, so 328 puts the lines at the middle of its text. They span 40
  // to 120 and 320 to 400, leaving the space between them to the words.
  const qreal lineY = linksY + 50 + 25 - 1;
  for (qreal x : {listX, right - 80}) {
    auto* rule = new View(QRectF(x, lineY, 80, 1), showView);
    rule->setBackgroundColor(kCaptionGrey);
  }
}

void LoginEntryController::buildSocialButtons() {
  // Buttons start at 89 + 90 + 50 + 145 = 374. captionY begins with 135 in place of 89 and is 420,
  // exactly the button height of 46 further down.
  const qreal y = 89 + kListHeight + kButtonHeight + 100 + 45;
  const qreal captionY = 135 + kListHeight + kButtonHeight + 100 + 45;
  // One row of the table below. button and caption point at the members to fill, so one loop can
  // create the widgets and still leave them reachable by name.
  struct Spec {
    int row;
    qreal x;
    QPointer<Button>* button;
    QPointer<Label>* caption;
    qreal captionWidth, captionHeight;
    std::function<void()> action;
  };
  // The buttons are 96 apart: 53, 149, 245, 341. The last one ends at 387, which leaves 53 on the
  // right as on the left.
  const QList<Spec> specs{
      {2, 53, &weixinButton, &weixinCaption, 46, 30, [this] { weixinLoginAction(); }},
      {3, 149, &qqButton, &qqCaption, 46, 30, [this] { qqLoginActionAssist(); }},
      {4, 245, &tencentButton, &tencentCaption, 66, 20, [this] { tencentLoginActionAssist(); }},
      {5, 341, &sinaButton, &sinaCaption, 66, 30, [this] { weiboLoginActionAssist(); }},
  };
  for (const Spec& s : specs) {
    auto* b = new Button(QRectF(s.x, y, 46, 46), showView);
    b->setImage(UIImage::named(resultArray[s.row][1]));
    // Copied out of the table because specs ends with this method while the click handler lives
    // on; a reference to s would dangle.
    std::function<void()> action = s.action;
    b->addTarget(this, [action](Button*) { action(); });
    *s.button = b;
    *s.caption = captionLabel(QRectF(s.x, captionY, s.captionWidth, s.captionHeight), resultArray[s.row][0], showView);
  }
  weixinButton->setObjectName(QStringLiteral("weixinButton"));
  qqButton->setObjectName(QStringLiteral("qqButton"));
  tencentButton->setObjectName(QStringLiteral("tencentButton"));
  sinaButton->setObjectName(QStringLiteral("sinaButton"));
  // The two longer captions sit centred under their buttons, level with QQ's.
  const qreal midY = qqCaption->geometry().center().y() + 0.5;
  for (auto [button, caption] : {std::pair{tencentButton, tencentCaption}, std::pair{sinaButton, sinaCaption}}) {
    const QRectF f = caption->geometry();
    // 23 is half of the button's 46. For the third button the centre is 245 + 23 = 268, so its
    // caption of 66 begins at 235.
    const qreal cx = button->geometry().x() + 23;
    caption->setFrame(QRectF(cx - f.width() / 2, midY - f.height() / 2, f.width(), f.height()));
  }
  // With the switch off, the first two services are hidden, not left out, so their pointers remain
  // valid. The other two move to 110 and 330, the centres of the two halves of the panel.
  if (!QivConfigUtil::getSettingMoreSwitch()) {
    for (QWidget* w : std::initializer_list<QWidget*>{weixinButton, weixinCaption, qqButton, qqCaption}) w->hide();
    // Changes the horizontal place only. A button 46 wide centred on 110 begins at 87, its caption
    // of 66 at 77, and both keep their height and row. It has to run after the captions were
    // aligned above.
    auto moveTo = [](QWidget* w, qreal cx) {
      const QRect f = w->geometry();
      View::setFrameOf(w, QRectF(cx - f.width() / 2.0, f.y(), f.width(), f.height()));
    };
    moveTo(tencentButton, 110);
    moveTo(tencentCaption, 110);
    moveTo(sinaButton, 330);
    moveTo(sinaCaption, 330);
  }
}

// --- appearing -----------------------------------------------------------------------------------

void LoginEntryController::viewWillAppear(bool) {
  observe();
  Analytics::beginLogPageView(QStringLiteral("LoginEntryController"));
}

void LoginEntryController::viewWillDisappear(bool) { Analytics::endLogPageView(QStringLiteral("LoginEntryController")); }

void LoginEntryController::viewDidDisappear(bool) { stopObserving(); }

// The flag makes repeated calls harmless. Registered twice, a single ShowCompleteInfo would push
// two profile screens.
void LoginEntryController::observe() {
  if (observing_) return;
  observing_ = true;
  NotificationCenter& c = NotificationCenter::defaultCenter();
  c.addObserver(this, Notifications::QuitViewToSettingView, [this](const Notification&) { quitViewToSettingView(); });
  c.addObserver(this, Notifications::ShowCompleteInfo, [this](const Notification&) { showCompleteBabyInfoVC(); });
  c.addObserver(this, Notifications::GetWeixinAccessToken,
                [this](const Notification& n) { getWeixinAccessToken(n); });
}

// Removes the same three names that observe adds; a notification added there needs its counterpart
// here.
void LoginEntryController::stopObserving() {
  if (!observing_) return;
  observing_ = false;
  NotificationCenter& c = NotificationCenter::defaultCenter();
  c.removeObserver(this, Notifications::QuitViewToSettingView);
  c.removeObserver(this, Notifications::ShowCompleteInfo);
  c.removeObserver(this, Notifications::GetWeixinAccessToken);
}

// --- overlays --------------------------------------------------------------------------------------

void LoginEntryController::showText(const QString& text, QWidget* over) {
  QWidget* target = over ? over : view();
  // Text messages get an overlay of their own that goes after half a second; the two waiting
  // overlays are not touched.
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(target, false);
  hud->setMode(ProgressHUD::Mode::Text);
  hud->setLabelText(text);
  hud->hide(true, 0.5);
}

// Takes down an earlier overlay first. Replacing the pointer alone would leave that one on the
// panel with nothing here to hide it.
void LoginEntryController::showPanelWaiting() {
  hidePanelWaiting();
  panelWaiting_ = ProgressHUD::showHUDAddedTo(showView, true);
  panelWaiting_->setCustomView(new StoshelIndicator());
  panelWaiting_->setMode(ProgressHUD::Mode::CustomView);
  panelWaiting_->setBoxColor(UIColor::clear());
}

// May be called when none is up, which lets the ends of a log-in call it without asking.
void LoginEntryController::hidePanelWaiting() {
  if (panelWaiting_) panelWaiting_->hide(false);
  panelWaiting_ = nullptr;
}

// The counterpart for the whole screen, with a text in place of the turning indicator. It too
// replaces its predecessor.
void LoginEntryController::showScreenWaiting() {
  hideScreenWaiting();
  screenWaiting_ = ProgressHUD::showHUDAddedTo(view(), true);
  screenWaiting_->setLabelText(QStringLiteral("正在获取帐号信息..."));
  screenWaiting_->setYOffset(-108);
}

void LoginEntryController::hideScreenWaiting(bool animated) {
  if (screenWaiting_) screenWaiting_->hide(animated);
  screenWaiting_ = nullptr;
}

// --- own account ------------------------------------------------------------------------------------

bool LoginEntryController::textFieldShouldReturn(TextField* field) {
  if (View::tagOf(field) == 150) {
    // Return in the account field leads on to the password; in the other field it submits.
    if (passwordField) passwordField->becomeFirstResponder();
  } else {
    submitInAction();
  }
  return true;
}

void LoginEntryController::submitInAction() {
  // Marks the log-in as one with the form's own account. memberAnswered picks its statistics event
  // by this flag.
  getUserInfoFromZaza = true;
  loginAction();
}

// Checks run from the account to the password and stop at the first failure, so nothing is sent
// until both are acceptable. Outer white space of the account is forgiven: " bob " is sent as
// "bob", while "bo b" is refused. The password is not trimmed but checked as typed.
void LoginEntryController::loginAction() {
  const QString account = usernameField ? usernameField->text() : QString();
  const QString password = passwordField ? passwordField->text() : QString();
  const QString trimmed = account.trimmed();
  // An account of white space only is as empty as no account.
  if (StringHelper::isEmpty(account) || trimmed.isEmpty()) {
    showText(QStringLiteral("用户名不能为空"));
    usernameField->becomeFirstResponder();
    return;
  }
  if (StringHelper::isContainSpace(trimmed)) {
    showText(QStringLiteral("用户名中不能包含空格"));
    usernameField->becomeFirstResponder();
    return;
  }
  // Answered on the device, with the message for an unknown user. No request is made, and the
  // focus stays where it was.
  if (account.contains(QLatin1Char('\''))) {
    qCInfo(lcAccount) << "用户名中含有英文字符“'”";
    showText(QStringLiteral("用户名不存在"));
    return;
  }
  if (StringHelper::isEmpty(password)) {
    showText(QStringLiteral("密码不能为空"));
    passwordField->becomeFirstResponder();
    return;
  }
  if (StringHelper::isContainSpace(password)) {
    showText(QStringLiteral("密码中不能包含空格"));
    passwordField->becomeFirstResponder();
    return;
  }
  ApiQivGenLoginTokenHelper request(QStringLiteral("request"));
  // The trimmed name has to be sent, since the check for spaces was made on that and not on the
  // raw text.
  request.addParam(trimmed, QStringLiteral("username"));
  request.addParam(password, QStringLiteral("password"));
  request.sendRequestWithXMLDelegate(this);
  // The channel is saved once the log-in has succeeded.
  pendingChannel_ = 0;
  showPanelWaiting();
}

// Called for the form's own log-in and for the social ones alike; pendingChannel_ tells which it
// was and must be set before the answer arrives. Saving it here and not when sending keeps a
// failed attempt from changing the stored channel.
void LoginEntryController::loginSucceeded(const QString& token) {
  QivConfigUtil::signInWithToken(token);
  QivConfigUtil::saveLoginType(pendingChannel_);
}

void LoginEntryController::requestUserInfo() {
  ApiQivGetMemberBasicInfoHelper request(QStringLiteral("request"));
  // One comma-separated value under the name "need", naming the groups of data wanted.
  request.addParam(QStringLiteral("baby,new_notification_num,extcredit,uc"), QStringLiteral("need"));
  request.sendRequestWithXMLDelegate(this);
}

// Chooses the end of the log-in by the stored kid_id: 1 or more closes the dialog and refreshes, 0
// asks for the child's profile, and an absent or negative one refreshes but leaves the dialog
// open.
void LoginEntryController::memberAnswered() {
  Analytics::event(getUserInfoFromZaza ? QStringLiteral("login_get_userinfo") : QStringLiteral("other_login_get_userinfo"),
                   QStringLiteral("success"));
  UserDefaults& d = UserDefaults::standard();
  NotificationCenter& c = NotificationCenter::defaultCenter();
  // Asked separately because a missing entry would also convert to 0 and look like an account
  // whose child is still to be entered.
  const bool present = d.contains(QStringLiteral("kid_id"));
  const qint64 kid = d.stringForKey(QStringLiteral("kid_id")).toLongLong();
  if (present && kid >= 1) {
    AlertCenter::postAlertWithMessage(QStringLiteral("登录成功"));
    // The dialog is closed before the notifications go out, so their receivers act with it already
    // dismissed.
    quitViewToSettingView();
    c.post(Notifications::ReloadBabyInfo);
    c.post(Notifications::UpdateBabyInfoPerLoginState);
    c.post(Notifications::refreshWebForLogin);
  } else if (present && kid == 0) {
    // No refresh is posted on this path; the profile screen is opened instead.
    hidePanelWaiting();
    showCompleteBabyInfoVC();
  } else {
    hidePanelWaiting();
    c.post(Notifications::ReloadBabyInfo);
    c.post(Notifications::UpdateBabyInfoPerLoginState);
    // Signed in all the same: open pages take the new account.
    c.post(Notifications::refreshWebForLogin);
  }
}

void LoginEntryController::showCompleteBabyInfoVC() {
  // Without a navigation controller nothing opens.
  if (NavigationController* nav = navigationController()) nav->pushViewController(new CompBabyInfoViewController(), false);
}

// Also the handler of the QuitViewToSettingView notification, so it can run with no log-in under
// way; hiding an overlay that is not there does no harm.
void LoginEntryController::quitViewToSettingView() {
  makeUserAssistVisible(false);
  hidePanelWaiting();
  ViewController* dialog = presentedDialog();
  // The dismissal goes through the controller that presented the dialog. If nobody did, only the
  // assist screen and the overlay are put away.
  if (dialog->presentingViewController()) dialog->presentingViewController()->dismissViewControllerAnimated(false);
}

QUrl LoginEntryController::findPasswordUrl() {
  // The maker's web host is the host of the API endpoint in use.
  QUrl url(ApiBaseHelper::chooseServerURL());
  // Scheme, host and port stay those of the endpoint; path, query and fragment are replaced, so
  // nothing of the API address's own path is carried over.
  url.setPath(QStringLiteral("/mobile.php"));
  url.setQuery(QStringLiteral("etr=touch&mod=findpassword"));
  url.setFragment(QString());
  return url;
}

void LoginEntryController::forgetPwdAction() {
  // The page takes its height from the current view, while its width is fixed at 1024.
  auto* page = new FindPasswordPage(QStringLiteral("忘记密码"), findPasswordUrl(), view()->height());
  page->setModalTransitionStyle(TransitionStyle::CoverVertical);
  presentViewController(page, false);
  // Read after presenting, because the page creates its web view only when its own view is loaded;
  // before that the pointer is null.
  myWebView = page->web;
}

void LoginEntryController::registerInAction() {
  auto* reg = new RegisterController();
  // Handed on so that the registration screen knows the mode in which this dialog was opened.
  reg->setControllerBackType(controllerBackType);
  if (NavigationController* nav = navigationController()) nav->pushViewController(reg, false);
  static const char* labels[] = {"from_stoshel_babyhead_activity", "from_stoshel_cloudstory_activity",
                                 "from_usercenter_babyinfo_activity"};
  // The value is used as an index into the three labels. Another value opens the registration just
  // the same but sends no event, and without the test it would read past the array.
  if (loginPlaceType >= 0 && loginPlaceType <= 2)
    Analytics::event(QStringLiteral("enter_register"), QString::fromLatin1(labels[loginPlaceType]));
}

// --- answers --------------------------------------------------------------------------------------------

void LoginEntryController::requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) {
  const QString method = request.method();
  if (method == ApiQivGenLoginTokenHelper::methodName() || method == ApiQivSnsLoginHelper::methodName()) {
    // Both kinds of log-in are read with the same helper, since the same fields are looked at; own
    // only decides whether the statistics events are sent.
    const bool own = method == ApiQivGenLoginTokenHelper::methodName();
    ApiQivGenLoginTokenHelper answer(QStringLiteral("response"));
    answer.setResponse(response);
    if (!response.isFault() && answer.checkHttpResponse() == 0) {
      const QVariantMap result = answer.resultMap();
      if (own) Analytics::event(QStringLiteral("qiv_login_retcode"), QString::number(answer.retcode()));
      // A log-in counts only with a token and a user id of at least 1. The id is turned into text
      // first, so 57 and "57" are both accepted, while 0 or text that is no number ends in the
      // message below.
      if (result.contains(QStringLiteral("token")) && result.contains(QStringLiteral("user_id")) &&
          result.value(QStringLiteral("user_id")).toString().toLongLong() >= 1) {
        // The token is stored before the member's data is requested, so the user is signed in even
        // if that second request fails.
        loginSucceeded(result.value(QStringLiteral("token")).toString());
        if (own) Analytics::event(QStringLiteral("tavik_login"), QStringLiteral("success"));
        // The panel overlay is left standing on purpose of the sequence: the second answer, or its
        // failure, takes it down.
        requestUserInfo();
      } else {
        hidePanelWaiting();
        // The text is the server's own message, shown for a second and a half.
        Toast::showToast(result.value(QStringLiteral("message")).toString(), view(), true, 1.5);
      }
    } else {
      hidePanelWaiting();
    }
  } else if (method == ApiQivGetMemberBasicInfoHelper::methodName()) {
    ApiQivGetMemberBasicInfoHelper answer(QStringLiteral("response"));
    answer.setResponse(response);
    // memberAnswered sees to the panel overlay itself in each of its three branches; an unreadable
    // answer only needs it removed.
    if (!response.isFault() && answer.checkHttpResponse() == 0) memberAnswered();
    else hidePanelWaiting();
  }
  // Reached after an answer to any method, so the screen overlay goes with the first answer, while
  // the panel one can last through both requests.
  hideScreenWaiting();
}

void LoginEntryController::requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) {
  qCInfo(lcAccount) << "DidFailover";
  const QString method = request.method();
  // The message is shown for the log-in step only. If the member's data fails to load, the
  // overlays go without a word and the dialog stays open, although the token is already stored.
  if (method == ApiQivSnsLoginHelper::methodName() || method == ApiQivGenLoginTokenHelper::methodName())
    showText(QStringLiteral("网络连接错误"));
  // Puts a network failure under the same event that otherwise carries the retcode, for the form's
  // own log-in only.
  if (method == ApiQivGenLoginTokenHelper::methodName())
    Analytics::event(QStringLiteral("qiv_login_retcode"), QStringLiteral("connect_error"));
  ApiBaseHelper::reportRequestFailure(error);
  hidePanelWaiting();
  hideScreenWaiting();
}

// Neither success nor error was reported, so no text is shown, but the overlays must still go or
// the dialog would stay blocked behind them.
void LoginEntryController::requestDidFinishWithoutAnswer(const XmlRpcRequest&) {
  hidePanelWaiting();
  hideScreenWaiting();
}
