/*
 * Lays out the entry pane of the study rooms and leads from it to the scanner, the family's own
 * room and the list of all rooms. loadView creates the controls, and viewDidLoad then connects the
 * scan button and asks the server for the number of rooms, which requestDidReceiveResponse writes
 * into the counter. Scanning and the own room first check for a login and show the login screen
 * instead when there is none. Both rooms are pushed onto the enclosing stack.
 */
#include "study/ChildrenBookViewController.h"

#include <QPointer>

#include "account/LoginEntryController.h"
#include "api/ApiBaseHelper.h"
#include "api/ApiQivGeneralHelper.h"
#include "app/AppDelegate.h"
#include "app/HomeViewController.h"
#include "platform/net/NetworkError.h"
#include "platform/net/XmlRpcRequest.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "store/QivConfigUtil.h"
#include "study/BarCodeViewController.h"
#include "study/MoreStudyViewController.h"
#include "study/MyStudyViewController.h"

namespace {
// Sent by getMoreStudyRooms and checked again on the answer, so an answer to another method can't
// change the counter.
const QString kCount = QStringLiteral("book.getBookRoomsOfScan");
}  // namespace

ChildrenBookViewController::ChildrenBookViewController(QObject* parent) : ViewController(parent) {
  setTitle(QStringLiteral("Pagoro"));
}

// Null when the parent is not a stacked controller. Callers check this before they create the
// screen to push, so nothing is allocated that nobody would take over.
StackedViewController* ChildrenBookViewController::stack() const {
  return qobject_cast<StackedViewController*>(parentViewController());
}

// The pane's layout: a picture background, the big scan button on the left,
// the two room entries on the right and the count of rooms under them.
void ChildrenBookViewController::loadView() {
  auto* v = new View(QRectF(0, 0, 820, 624));
  v->setObjectName(QStringLiteral("childrenBookPane"));
  v->setBackgroundColor(UIColor::rgb255(255, 248, 236));
  auto* bg = new ImageView(QRectF(0, 0, 820, 624), v);
  bg->setImage(UIImage::named(QStringLiteral("childrenBook_BG")));

  auto* title = new Label(QRectF(0, 0, 820, 50), v);
  title->setObjectName(QStringLiteral("title"));
  title->setBackgroundColor(UIColor::rgb255(255, 191, 221));
  title->setText(QStringLiteral("Pagoro · 童书书房"));
  title->setFont(UIFont::boldSystemFont(20));
  title->setTextColor(Qt::white);
  title->setTextAlignment(Qt::AlignCenter);

  auto* hello = new Label(QRectF(56, 78, 708, 30), v);
  hello->setText(QStringLiteral("扫一扫家里童书的条形码，把它们收进宝贝的书房"));
  hello->setFont(UIFont::boldSystemFont(19));
  hello->setTextColor(UIColor::rgb255(74, 90, 106));
  hello->setTextAlignment(Qt::AlignCenter);

  // The two columns line up: the scan button ends at 136 + 380 = 516, as does the lower room
  // button at 340 + 176. The margins are 56 on both sides, since 428 + 336 = 764. Its tap handler
  // is added in viewDidLoad, unlike those of the room buttons.
  scanBtn = new Button(QRectF(56, 136, 340, 380), v);
  scanBtn->setObjectName(QStringLiteral("scanBtn"));
  scanBtn->setBackgroundImage(UIImage::named(QStringLiteral("childrenBook_scanBtn")));

  myRoomBtn = new Button(QRectF(428, 136, 336, 176), v);
  myRoomBtn->setObjectName(QStringLiteral("myRoomBtn"));
  myRoomBtn->setBackgroundImage(UIImage::named(QStringLiteral("childrenBook_myRoomBtn")));
  myRoomBtn->addTarget(this, [this](Button* b) { goMyStudyRoom(b); });

  moreRoomBtn = new Button(QRectF(428, 340, 336, 176), v);
  moreRoomBtn->setObjectName(QStringLiteral("moreRoomBtn"));
  moreRoomBtn->setBackgroundImage(UIImage::named(QStringLiteral("childrenBook_moreRoomBtn")));
  moreRoomBtn->addTarget(this, [this](Button* b) { goMoreStudyRoom(b); });

  // Two labels and the number between them read as one sentence. The first is aligned right and
  // ends at 305, the number covers 309 to 409, and the second starts at 413, so the words stay
  // close to the number.
  auto* before = new Label(QRectF(135, 548, 170, 36), v);
  before->setText(QStringLiteral("已有"));
  before->setFont(UIFont::systemFont(18));
  before->setTextColor(UIColor::rgb255(138, 153, 166));
  before->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  NumberBtn = new Button(QRectF(309, 548, 100, 36), v);
  NumberBtn->setObjectName(QStringLiteral("NumberBtn"));
  NumberBtn->setBackgroundImage(UIImage::named(QStringLiteral("childrenBook_countBg")));
  NumberBtn->setTitleFont(UIFont::boldSystemFont(20));
  NumberBtn->setTitleColor(UIColor::rgb255(236, 106, 167));
  // Shown until the server answers, and kept if the request fails.
  NumberBtn->setTitle(QStringLiteral("0"));
  NumberBtn->setTitle(QStringLiteral("0"), Button::Highlighted);
  // The button only serves as a badge for the number and must not react to taps.
  NumberBtn->setUserInteractionEnabled(false);
  auto* after = new Label(QRectF(413, 548, 200, 36), v);
  after->setText(QStringLiteral("个家庭建立了书房"));
  after->setFont(UIFont::systemFont(18));
  after->setTextColor(UIColor::rgb255(138, 153, 166));
  after->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setView(v);
}

void ChildrenBookViewController::viewDidLoad() {
  auto* v = static_cast<View*>(view());
  View::setFrameOf(v, QRectF(0, 0, 820, 624));
  // Only the top-left corner shows rounded.
  v->setCornerRadius(30);
  v->setRoundedCorners(View::TopLeftCorner);
  scanBtn->addTarget(this, [this](Button*) { scanAction(); });
  // Asked once per loaded view and only after loadView has made NumberBtn, which the answer writes
  // to.
  getMoreStudyRooms();
}

void ChildrenBookViewController::scanAction() {
  if (QivConfigUtil::isNotLogin()) {
    showLoginEnterMethod();
    return;
  }
  // The home controller presents the scanner when there is one; otherwise this pane does.
  HomeViewController* home = AppDelegate::shared()->homeVC;
  auto* scanner = new BarCodeViewController();
  if (home) home->presentViewController(scanner, true);
  else presentViewController(scanner, true);
}

void ChildrenBookViewController::goMyStudyRoom(Button*) {
  if (QivConfigUtil::isNotLogin()) {
    showLoginEnterMethod();
    return;
  }
  if (StackedViewController* s = stack()) s->pushViewController(new MyStudyViewController(0, QVariantMap()), true);
}

// Has no login check, so guests can look at the other rooms too.
void ChildrenBookViewController::goMoreStudyRoom(Button*) {
  if (StackedViewController* s = stack()) s->pushViewController(new MoreStudyViewController(), true);
}

// Wraps the login screen in a navigation controller without a bar. The over-full-screen style
// keeps this pane visible behind it.
void ChildrenBookViewController::showLoginEnterMethod() {
  auto* login = new LoginEntryController(1);
  login->setLoginPlaceType(1);
  auto* nav = new NavigationController(login);
  nav->setNavigationBarHidden(true);
  nav->setModalTransitionStyle(ViewController::TransitionStyle::CrossDissolve);
  nav->setModalPresentationStyle(ViewController::PresentationStyle::OverFullScreen);
  // The completion runs later, when the login screen may already be gone, hence the guarded
  // pointer. The translucent background is set only after the presentation has ended, and only on
  // a view that is loaded.
  QPointer<LoginEntryController> screen(login);
  presentViewController(nav, true, [screen] {
    if (screen && screen->isViewLoaded())
      if (auto* v = qobject_cast<View*>(screen->view())) v->setBackgroundColor(UIColor::grey(0, 0.5));
  });
}

// Asks for the first page of 20 rooms, though only the total in the answer is used.
void ChildrenBookViewController::getMoreStudyRooms() {
  ApiQivGeneralHelper call(ApiBaseHelper::kRequestType, kCount);
  call.addParam(QStringLiteral("1"), QStringLiteral("page"));
  call.addParam(QStringLiteral("20"), QStringLiteral("pagesize"));
  call.sendRequestWithXMLDelegate(this);
}

void ChildrenBookViewController::requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) {
  if (request.method() != kCount) return;
  ApiQivGeneralHelper answer(ApiBaseHelper::kResponseType);
  answer.setResponse(response);
  if (answer.checkHttpResponse() != 0) return;
  const QVariant counts = answer.resultMap().value(QStringLiteral("counts"));
  studyRoomNum = counts.toString().toLongLong();
  // A text such as "12.0" is no valid integer and gives 0 above, so it is read again as a double,
  // giving 12. A real zero or a missing value stays 0 both times.
  if (studyRoomNum == 0) studyRoomNum = qint64(counts.toDouble());
  const QString text = QString::number(studyRoomNum);
  NumberBtn->setTitle(text);
  // Both button states carry the number, so they must be changed together.
  NumberBtn->setTitle(text, Button::Highlighted);
}

// The failure is reported but this pane shows no message, and the counter keeps its last number.
void ChildrenBookViewController::requestDidFailWithError(const XmlRpcRequest&, const NetworkError& error) {
  ApiBaseHelper::reportRequestFailure(error);
}
