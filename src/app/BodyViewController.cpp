#include "app/BodyViewController.h"

#include <QFile>

#include "account/SettingViewController.h"
#include "account/SureParentsViewController.h"
#include "app/AppDelegate.h"
#include "app/HomeViewController.h"
#include "platform/ui/StackedViewController.h"
#include "Utils/DateHelper.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toast.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "store/QivConfigUtil.h"
#include "store/FamilySession.h"
#include "store/QivDBUtil.h"

namespace {

// A centred label in the card's teal, bold 20 point; the card restyles it.
Label* creatLableWithFrame(const QRectF& frame, QWidget* parent) {
  auto* l = new Label(frame, parent);
  l->setTextAlignment(Qt::AlignCenter);
  l->setTextColor(UIColor::rgbF(0.11, 0.65, 0.76));
  l->setFont(UIFont::boldSystemFont(20));
  return l;
}

}  // namespace

BodyViewController::BodyViewController(QObject* parent) : ViewController(parent) {
  // The stored age text follows the birthday from the start, also before the
  // card is built: the first-launch age page posts this before the root
  // screen shows.
  NotificationCenter::defaultCenter().addObserver(this, Notifications::ReloadBabyInfo,
                                                  [this](const Notification&) { reloadBabyInfoNotification(); });
}

BodyViewController::~BodyViewController() {
  removeObservers();
  unloadViews();
}

void BodyViewController::loadView() {
  auto* v = new View(QRectF(0, 0, 1024, 624));
  v->setObjectName(QStringLiteral("bodyView"));
  // The background picture, repeated.
  auto* bg = new ImageView(QRectF(0, 0, 1024, 624), v);
  bg->setObjectName(QStringLiteral("bodyBackground"));
  bg->setContentMode(ImageView::ContentMode::Tile);
  bg->setImage(UIImage::named(QStringLiteral("homeVC_BG")));
  setView(v);
}

void BodyViewController::viewDidLoad() {
  sceneArray.clear();
  editViewArray.clear();
  sceneNameArray.clear();
  for (const ScenePtr& s : QivDBUtil::getScenesArray()) appendScene(s);
  reloadBodyRightView();
  reloadBodyLeftView();
  auto& nc = NotificationCenter::defaultCenter();
  nc.addObserver(this, Notifications::ChangeMineButtonBadgeNumber,
                 [this](const Notification&) { updateMineButtonBadge(); });
  nc.addObserver(this, Notifications::HomeRemoteSwitch, [this](const Notification&) { refreshRechargeButton(); });
  nc.addObserver(this, Notifications::addNomalScene, [this](const Notification&) { addNomalScene(); });
  nc.addObserver(this, Notifications::addCustomScene, [this](const Notification&) { addCustomScene(); });
  refreshRechargeButton();
}

void BodyViewController::removeObservers() { NotificationCenter::defaultCenter().removeObserver(this); }

void BodyViewController::unloadViews() {
  for (const QPointer<View>& c : editViewArray)
    if (c && !c->parentWidget()) delete c.data();
  editViewArray.clear();
  sceneNameArray.clear();
  sceneArray.clear();
}

// --- the child's card -----------------------------------------------------------------------------

void BodyViewController::reloadBodyLeftView() {
  if (bodyLeftView) delete bodyLeftView.data();
  dressBodyLeftView();
}

void BodyViewController::dressBodyLeftView() {
  // The card's texts run past the 204-point column; child views are clipped
  // by their parents here, so the column is as wide as its texts need. Its
  // extra width covers only the panel's empty left end.
  auto* left = new View(QRectF(0, 0, 270, 200), view());
  left->setObjectName(QStringLiteral("bodyLeftView"));
  bodyLeftView = left;

  auto* ring = new ImageView(QRectF(38, 28.5, 128, 128), left);
  ring->setObjectName(QStringLiteral("babyHeadRing"));
  ring->setCornerRadius(64);
  ring->setImage(UIImage::named(QStringLiteral("more_babyface_body_bg")));

  const QRectF avatar(40, 31, 123, 123);
  babyHeadIcon = new Button(avatar, left);
  babyHeadIcon->setObjectName(QStringLiteral("babyHeadIcon"));
  babyHeadIcon->setCornerRadius(61.5);
  babyHeadIcon->addTarget(this, [this](Button* b) { changeBabyFaceClick(b); });

  const qreal x = avatar.x() + avatar.width() + 2.5 + 12;
  nameLable = creatLableWithFrame(QRectF(x, 65, 81, 16), left);
  nameLable->setObjectName(QStringLiteral("nameLable"));
  nameLable->setFont(UIFont::boldSystemFont(16));
  nameLable->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  ageLable = creatLableWithFrame(QRectF(x, 65 + 16 + 8, 90, 20), left);
  ageLable->setObjectName(QStringLiteral("ageLable"));
  ageLable->setFont(UIFont::systemFont(14));
  ageLable->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  const QRectF status(x + 2, 89 + 12 + 8 + 8, 90, 12);
  loginStatusLabelBg = new ImageView(QRectF(status.x() - 2, status.y() - 2, 50, 16), left);
  loginStatusLabelBg->setObjectName(QStringLiteral("loginStatusLabelBg"));
  loginStatusLabelBg->setImage(UIImage::named(QStringLiteral("mainView_loginStatusBg")));
  loginStatusLabel = creatLableWithFrame(status, left);
  loginStatusLabel->setObjectName(QStringLiteral("loginStatusLabel"));
  loginStatusLabel->setFont(UIFont::systemFont(14));
  loginStatusLabel->setTextColor(UIColor::white());
  loginStatusLabel->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  auto& nc = NotificationCenter::defaultCenter();
  nc.removeObserver(this, Notifications::ReloadBabyInfo);
  nc.removeObserver(this, Notifications::RefreshBabyInfoFromServer);
  nc.addObserver(this, Notifications::ReloadBabyInfo, [this](const Notification&) { reloadBabyInfoNotification(); });
  nc.addObserver(this, Notifications::RefreshBabyInfoFromServer,
                 [this](const Notification&) { refreshFromRemoteServer(); });
  reloadBabyInfo();
}

void BodyViewController::reloadBabyInfo() {
  if (!babyHeadIcon) return;
  if (QivConfigUtil::isNotLogin()) {
    babyHeadIcon->setBackgroundImage(QPixmap::fromImage(AppDelegate::shared()->childPicture()));
  } else {
    const QImage saved(QivConfigUtil::documentDirectory() + QStringLiteral("/userBabyIcon.png"));
    const QPixmap fallback = QPixmap::fromImage(QivConfigUtil::getDefaultImageForBaby());
    babyHeadIcon->setBackgroundImage(saved.isNull() ? fallback : QPixmap::fromImage(saved));
    const QString url = UserDefaults::standard().stringForKey(QString::fromLatin1(QivConfigUtil::kKidMiddleImg));
    QPointer<Button> icon(babyHeadIcon);
    if (url.isEmpty()) {
      babyHeadIcon->setBackgroundImage(fallback);
    } else {
      // The picture of a family that has logged out since is not shown.
      const quint64 askedUnder = FamilySession::current();
      ImageLoader::shared()->load(url, babyHeadIcon, [icon, askedUnder](const QPixmap& image, const QString&) {
        if (!icon || !FamilySession::isCurrent(askedUnder)) return;
        icon->setBackgroundImage(image.isNull() ? QPixmap::fromImage(QivConfigUtil::getDefaultImageForBaby()) : image);
      });
    }
  }
  const QString nickname = UserDefaults::standard().stringForKey(QString::fromLatin1(QivConfigUtil::kKidNickname));
  nameLable->setText(nickname.isEmpty() ? QStringLiteral("宝贝") : nickname);
  ageLable->setText(QivConfigUtil::getAgeLabelStringFromBirthDay());
  const bool signedOut = QivConfigUtil::isNotLogin();
  loginStatusLabel->setText(signedOut ? QStringLiteral("未登录") : QString());
  loginStatusLabelBg->setVisible(signedOut);
}

void BodyViewController::reloadBabyInfoNotification() {
  updateBabyInfo();
  reloadBabyInfo();
}

QString BodyViewController::outOfRangeToastText() { return QStringLiteral("抱歉，你选择的生日已经超出预产期范围"); }

BodyViewController::KidAge BodyViewController::kidAgeForBirthday(const QString& birthday) {
  const QDateTime born =
      DateHelper::dateFromString(QStringLiteral("%1 00:00:00").arg(birthday), DateHelper::timestampFormatString());
  qint64 y = 0, m = 0;
  if (born.isValid()) {
    y = DateHelper::yearsAgo(born);
    m = DateHelper::monthsAgo(born) % 12;  // keeps the sign
  }
  KidAge r;
  if (y < 0) {
    r.keep = true;
    r.toast = true;
  } else if (y == 0) {
    if (m <= -11) r.toast = true;
    else if (m == -10) {
    } else if (m < 0) r.text = QStringLiteral("胎宝宝");
    else if (m == 0) r.text = QStringLiteral("未满月");
    else r.text = QStringLiteral("%1个月").arg(m);
  } else if (y <= 10) {
    r.text = m == 0 ? QStringLiteral("%1岁").arg(y) : QStringLiteral("%1岁%2个月").arg(y).arg(m);
  }
  return r;
}

void BodyViewController::updateBabyInfo() {
  // Without a stored birthday the card shows the default age (four years),
  // so the stored age text is computed from that same default.
  const KidAge r = kidAgeForBirthday(QivConfigUtil::getBabyBirthday());
  const QString key = QString::fromLatin1(QivConfigUtil::kKidAge);
  if (!r.keep) {
    if (r.text) UserDefaults::standard().setString(*r.text, key);
    else UserDefaults::standard().removeObjectForKey(key);
  }
  if (r.toast && isViewLoaded()) Toast::showToast(outOfRangeToastText(), view(), false, 1.0);
}

void BodyViewController::changeBabyFaceClick(Button*) {
  if (!QivConfigUtil::getChangeSureParents()) {
    showSettingViewController();
    return;
  }
  presentBehindGate([this] { showSettingViewController(); });
}

void BodyViewController::presentBehindGate(std::function<void()> action) {
  QPointer<BodyViewController> self(this);
  auto* gate = new SureParentsViewController([self, action] {
    if (self) action();
  });
  gate->setModalPresentationStyle(PresentationStyle::OverFullScreen);
  gate->setModalTransitionStyle(TransitionStyle::CrossDissolve);
  presentViewController(gate, true);
}

void BodyViewController::showSettingViewController() {
  AppDelegate* app = AppDelegate::shared();
  NavigationController* nav = app->homeVC ? app->homeVC->navigationController() : nullptr;
  if (!nav) nav = app->mainController;
  if (!nav) return;
  auto* centre = new SettingViewController();
  centre->view()->setGeometry(0, 0, 1024, 768);
  nav->pushViewController(centre, true);
}

void BodyViewController::pushPane(ViewController* pane) {
  AppDelegate* app = AppDelegate::shared();
  if (app->psstackedVC) app->psstackedVC->pushViewController(pane, nullptr, true);
  else delete pane;
}
