// The scanner against the stand-in server, with frames made from pictures:
// a children's book is added with its banner, a book that is not for
// children and an unknown code are refused, the repeat filter and the
// device's list of added books decide what is sent.
#include <gtest/gtest.h>

#include <QTest>

#include "StudyFixture.h"
#include "UserInput.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/camera/CaptureSession.h"
#include "platform/camera/FrameSource.h"
#include "platform/services/Analytics.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/CustomAlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Toast.h"
#include "platform/ui/Window.h"
#include "study/BarCodeViewController.h"
#include "study/ChildrenBookViewController.h"
#include "study/ScannedBookList.h"
#include "study/TopAlertView.h"

namespace {
const QString kDuckling = "7531001346239";  // 小鸭子学游泳, not in the demo room
const QString kCookbook = "9787620200003";  // 家常菜一百例, not a children's book
const QString kUnknown = "9787999999997";   // no such book

// A scanner's camera is a source of frames that the test hands it; the clock
// stands still.
class ScannerCameraTest : public StudyTest {
 protected:
  void SetUp() override {
    StudyTest::SetUp();
    Clock::setNow(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
    CaptureDevice::setSourceFactory([this](QObject* parent) {
      source = new ManualFrameSource(parent);
      return source;
    });
  }
  // Shows the code to the scanner's camera and waits until its session has read it.
  void showTo(BarCodeViewController* scanner, const QString& code, const QString& type) {
    const int before = scanner->session->framesRead();
    source->push(StudyTest::frameWithCode(type, code));
    waitUntil([&] { return scanner->session->framesRead() > before; }, 10000);
  }
  ManualFrameSource* source = nullptr;
};

class ScannerFlowTest : public ScannerCameraTest {
 protected:
  void SetUp() override {
    ScannerCameraTest::SetUp();
    scanner = std::make_unique<BarCodeViewController>();
    scanner->view()->resize(1024, 768);
    scanner->beginAppearanceTransition(true, false);
    scanner->endAppearanceTransition();
    ASSERT_NE(source, nullptr);
  }
  void TearDown() override {
    scanner.reset();
    StudyTest::TearDown();
  }
  void show(const QString& code, const QString& type = QStringLiteral("EAN-13")) {
    showTo(scanner.get(), code, type);
  }
  CustomAlertView* dialog() {
    waitUntil([] { return !CustomAlertView::visibleAlerts().isEmpty(); }, 8000);
    return CustomAlertView::visibleAlerts().value(0);
  }
  static bool hasEvent(const QString& id, const QString& label) {
    for (const QVariantMap& r : Analytics::pendingRecords())
      if (r.value("id") == id && r.value("label") == label) return true;
    return false;
  }
  std::unique_ptr<BarCodeViewController> scanner;
};
}  // namespace

TEST_F(ScannerFlowTest, AChildrensBookIsAddedWithItsBanner) {
  EXPECT_TRUE(scanner->isScanning());
  show(kDuckling);
  EXPECT_FALSE(scanner->isScanning());  // paused for the look-up and the dialog
  CustomAlertView* d = dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->buttonTitles(), QStringList{QStringLiteral("收入藏书")});
  EXPECT_EQ(d->findChild<Label*>("bookName")->text(), QStringLiteral("小鸭子学游泳"));
  EXPECT_EQ(d->findChild<Label*>("note"), nullptr);
  EXPECT_TRUE(hasEvent("scan_server_response", "server_success"));
  EXPECT_TRUE(hasEvent("scan_first_time_success", "0~1"));
  d->buttonAtIndex(0)->sendActionsForEvent();
  EXPECT_TRUE(scanner->isScanning());  // resumes without waiting for the add
  ASSERT_TRUE(waitUntil([&] { return scanner->view()->findChild<TopAlertView*>() != nullptr; }, 8000));
  EXPECT_EQ(scanner->view()->findChild<TopAlertView*>()->text(), QStringLiteral("成功加入藏书，+1贝壳"));
  const QVariantList list = ScannedBookList::load();
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list[0].toMap(), (QVariantMap{{"barcode", kDuckling}, {"bookstatus", "noremoved"}, {"numofscan", "1"}}));
  const auto add = server.lastCall("book.addBookIntoBookRoom");
  ASSERT_TRUE(add.has_value());
  EXPECT_EQ(add->param("book_id"), "3018");
  EXPECT_EQ(add->param("from"), "scan");
  EXPECT_EQ(add->param("uid"), "10001");
}

TEST_F(ScannerFlowTest, TheSameCodeIsTakenAgainOnlyAfterFiveSeconds) {
  show(kDuckling);
  CustomAlertView* d = dialog();
  ASSERT_NE(d, nullptr);
  d->onTapOutside(d);  // closes without adding
  EXPECT_TRUE(scanner->isScanning());
  Clock::advance(4900);
  show(kDuckling);
  EXPECT_TRUE(scanner->isScanning());
  EXPECT_EQ(callsOf("book.getBookByIsbn"), 1);
  Clock::advance(100);
  show(kDuckling);
  ASSERT_NE(dialog(), nullptr);
  EXPECT_EQ(callsOf("book.getBookByIsbn"), 2);
  EXPECT_EQ(callsOf("book.addBookIntoBookRoom"), 0);
}

TEST_F(ScannerFlowTest, ABookAlreadyAddedFromThisDeviceIsRefusedWithoutARequest) {
  ScannedBookList::save({QVariantMap{{"barcode", kDuckling}, {"bookstatus", "noremoved"}, {"numofscan", "1"}}});
  show(kDuckling);
  CustomAlertView* d = dialog();
  ASSERT_NE(d, nullptr);
  d->buttonAtIndex(0)->sendActionsForEvent();
  EXPECT_TRUE(AlertCenter::pendingMessages().contains(QStringLiteral("您已收藏该书")));
  QTest::qWait(300);
  EXPECT_EQ(callsOf("book.addBookIntoBookRoom"), 0);
}

TEST_F(ScannerFlowTest, ABookThatIsNotForChildrenCanOnlyBeDismissed) {
  show(kCookbook);
  CustomAlertView* d = dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->buttonTitles(), QStringList{QStringLiteral("知道了")});
  ASSERT_NE(d->findChild<Label*>("note"), nullptr);
  EXPECT_EQ(d->findChild<Label*>("note")->text(), QStringLiteral("不是童书，无法加入藏书"));
  EXPECT_EQ(d->findChild<Label*>("author")->geometry().y(), 213);
  d->buttonAtIndex(0)->sendActionsForEvent();
  EXPECT_TRUE(scanner->isScanning());
  QTest::qWait(300);
  EXPECT_EQ(callsOf("book.addBookIntoBookRoom"), 0);
  EXPECT_TRUE(ScannedBookList::load().isEmpty());
}

TEST_F(ScannerFlowTest, AnUnknownBookGetsTheNotFoundAlert) {
  show(kUnknown);
  ASSERT_TRUE(waitUntil([] { return !AlertView::visibleAlerts().isEmpty(); }, 8000));
  AlertView* a = AlertView::visibleAlerts().first();
  EXPECT_EQ(a->message(), QStringLiteral("未查询到该书"));
  EXPECT_TRUE(hasEvent("scan_server_response", "no_book_data"));
  EXPECT_FALSE(scanner->isScanning());
  a->dismissWithClickedButtonIndex(0, false);
  EXPECT_TRUE(scanner->isScanning());
}

TEST_F(ScannerFlowTest, ACodeThatIsNoBookNumberIsNotLookedUp) {
  show("https://example.invalid/not-a-book", "QR");
  EXPECT_TRUE(AlertCenter::pendingMessages().contains(QStringLiteral("好像不是童书哦，无法收入书架")));
  EXPECT_TRUE(scanner->isScanning());
  EXPECT_EQ(callsOf("book.getBookByIsbn"), 0);
}

TEST_F(ScannerFlowTest, AnAddTheServerRefusesLeavesTheListAlone) {
  server.setMisbehaviour("book.addBookIntoBookRoom", Misbehaviour{.retcode = 30001});
  show(kDuckling);
  CustomAlertView* d = dialog();
  ASSERT_NE(d, nullptr);
  d->buttonAtIndex(0)->sendActionsForEvent();
  ASSERT_TRUE(waitUntil([&] { return callsOf("book.addBookIntoBookRoom") == 1; }));
  QTest::qWait(500);
  EXPECT_TRUE(ScannedBookList::load().isEmpty());
  EXPECT_EQ(scanner->view()->findChild<TopAlertView*>(), nullptr);
}

TEST_F(ScannerFlowTest, AnUnreadableLookUpEndsTheWaitAndScansOn) {
  server.setMisbehaviour("book.getBookByIsbn", Misbehaviour{.emptyBody = true});
  show(kDuckling);
  ASSERT_TRUE(waitUntil([&] { return callsOf("book.getBookByIsbn") == 1; }));
  server.setMisbehaviour("book.getBookByIsbn", Misbehaviour{.brokenBody = true});
  Clock::advance(6000);
  EXPECT_TRUE(waitUntil([&] { return scanner->isScanning(); }, 8000));
  show(kDuckling);
  ASSERT_TRUE(waitUntil([&] { return callsOf("book.getBookByIsbn") == 2; }));
  EXPECT_TRUE(waitUntil([&] { return scanner->isScanning() && !ProgressHUD::HUDForView(scanner->view()); }, 8000));
  EXPECT_TRUE(CustomAlertView::visibleAlerts().isEmpty());
}

TEST_F(ScannerFlowTest, AFailedLookUpResumesAndRecordsTheFailure) {
  server.setMisbehaviour("book.getBookByIsbn", Misbehaviour{.httpStatus = 500});
  show(kDuckling);
  ASSERT_TRUE(waitUntil([&] { return scanner->isScanning(); }, 8000));
  EXPECT_TRUE(hasEvent("http_request_code", "500"));
  EXPECT_TRUE(hasEvent("scan_server_response", "500"));
  EXPECT_TRUE(hasEvent("scan_time_failure", "0~5"));
}

namespace {
class NoCameraTest : public StudyTest {};
}  // namespace

// Without a camera the scanner, presented as the study room presents it, says
// so over itself: the alert's button is what a click there reaches, and the
// text fits a machine that has no camera rather than a tablet's settings.
TEST_F(NoCameraTest, WithoutACameraTheScannerSaysSoOverItself) {
  if (CameraFrameSource::isCameraAvailable()) GTEST_SKIP() << "this machine has a camera";
  CaptureDevice::setImagePath(QString());
  EXPECT_EQ(CaptureDevice::authorizationStatus(), CaptureDevice::AuthorizationStatus::NoCamera);
  auto* entry = new ChildrenBookViewController();
  window->setRootViewController(entry);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  UserInput::click(entry->scanBtn);
  auto* scanner = qobject_cast<BarCodeViewController*>(entry->presentedViewController());
  ASSERT_NE(scanner, nullptr);
  ASSERT_TRUE(waitUntil([] { return AlertView::visibleAlerts().size() == 1; }, 2000));
  AlertView* alert = AlertView::visibleAlerts().first();
  EXPECT_EQ(alert->message(), QStringLiteral("没有找到相机，无法扫描童书条形码。请连接相机后再试。"));
  EXPECT_EQ(scanner->session->source(), nullptr);
  Button* ok = alert->findChild<Button*>();
  ASSERT_NE(ok, nullptr);
  // With the scanner showing, the alert lies over it.
  ASSERT_TRUE(waitUntil([&] { return scanner->isVisible(); }, 3000));
  QWidget* root = window->rootView();
  QWidget* reached = root->childAt(ok->mapTo(root, ok->rect().center()));
  EXPECT_TRUE(reached == ok || ok->isAncestorOf(reached)) << (reached ? reached->objectName().toStdString() : "");
  UserInput::click(ok);
  EXPECT_TRUE(waitUntil([] { return AlertView::visibleAlerts().isEmpty(); }, 2000));
  EXPECT_EQ(entry->presentedViewController(), scanner);
}

TEST_F(ScannerFlowTest, TheTimeOnTheScreenIsRecordedWhenItLasted) {
  Clock::advance(4000);
  scanner->beginAppearanceTransition(false, false);
  scanner->endAppearanceTransition();
  for (const QVariantMap& r : Analytics::pendingRecords())
    EXPECT_FALSE(r.value("id").toString().startsWith("scan_never") || r.value("id").toString().startsWith("scan_have"));
  scanner->beginAppearanceTransition(true, false);
  scanner->endAppearanceTransition();
  Clock::advance(65000);
  scanner->beginAppearanceTransition(false, false);
  scanner->endAppearanceTransition();
  EXPECT_TRUE(hasEvent("scan_never_scanned_once", "60+"));
}

namespace {
// The widget drawn topmost at a point of root, whether it takes touches or
// not: what a person sees there.
QWidget* drawnAt(QWidget* root, const QPoint& at) {
  const QObjectList kids = root->children();
  for (auto it = kids.crbegin(); it != kids.crend(); ++it) {
    auto* w = qobject_cast<QWidget*>(*it);
    if (!w || !w->isVisible() || w->isWindow() || !w->geometry().contains(at)) continue;
    return drawnAt(w, at - w->pos());
  }
  return root;
}

class ScannerInWindowTest : public ScannerCameraTest {
 protected:
  // Whether the machine has a camera (the fixture's frames) or none at all.
  virtual bool withCamera() const { return true; }
  void SetUp() override {
    ScannerCameraTest::SetUp();
    if (!withCamera()) CaptureDevice::setSourceFactory([](QObject*) -> FrameSource* { return nullptr; });
    entry = new ChildrenBookViewController();
    window->setRootViewController(entry);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    UserInput::click(entry->scanBtn);
    scanner = qobject_cast<BarCodeViewController*>(entry->presentedViewController());
    ASSERT_NE(scanner, nullptr);
    ASSERT_TRUE(waitUntil([&] { return scanner->view()->isVisible() && (source || !withCamera()); }, 3000));
  }
  void show(const QString& code) { showTo(scanner, code, QStringLiteral("EAN-13")); }
  // Whether the scanner's ✕ is what a person sees at its centre and near its
  // lower edge.
  bool closeButtonOnTop() {
    QWidget* root = window->rootView();
    Button* close = scanner->backBtn;
    for (const QPoint& at : {close->rect().center(), QPoint(close->width() / 2, close->height() - 4)}) {
      QWidget* seen = drawnAt(root, close->mapTo(root, at));
      if (seen != close && !close->isAncestorOf(seen)) return false;
    }
    return true;
  }
  ChildrenBookViewController* entry = nullptr;
  QPointer<BarCodeViewController> scanner;
};
}  // namespace

// The ✕ stays on top of what the scanner shows: the banner that drops over
// the top of the screen, and the book dialog, while which it still closes
// the scanner.
TEST_F(ScannerInWindowTest, TheCloseButtonStaysOnTopAndAnswers) {
  ASSERT_TRUE(closeButtonOnTop());
  show(kDuckling);
  ASSERT_TRUE(waitUntil([] { return !CustomAlertView::visibleAlerts().isEmpty(); }, 8000));
  CustomAlertView::visibleAlerts().first()->buttonAtIndex(0)->sendActionsForEvent();
  TopAlertView* banner = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    banner = scanner->view()->findChild<TopAlertView*>();
    return banner && banner->hasDropped() && banner->y() == TopAlertView::kDrop;
  }, 8000));
  ASSERT_TRUE(banner->geometry().intersects(scanner->backBtn->geometry().translated(
      scanner->backBtn->parentWidget()->mapTo(scanner->view(), QPoint()))));
  EXPECT_TRUE(closeButtonOnTop()) << "under the banner";

  show(kCookbook);
  ASSERT_TRUE(waitUntil([] { return !CustomAlertView::visibleAlerts().isEmpty(); }, 8000));
  EXPECT_TRUE(closeButtonOnTop()) << "under the book dialog";
  UserInput::click(scanner->backBtn);
  EXPECT_TRUE(waitUntil([&] { return entry->presentedViewController() == nullptr; }, 5000));
}

class ScannerWithoutCameraTest : public ScannerInWindowTest {
 protected:
  bool withCamera() const override { return false; }
};

// On a machine without a camera the scanner says so; its ✕ stays on top of
// that alert and, clicked through the window, closes the scanner and the
// alert with it.
TEST_F(ScannerWithoutCameraTest, TheCloseButtonStaysOnTopOfTheNoCameraAlertAndClosesBoth) {
  AlertView* alert = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    alert = AlertView::visibleAlerts().value(0);
    return alert && alert->objectName() == QStringLiteral("cameraAlert");
  }, 5000));
  EXPECT_TRUE(closeButtonOnTop());
  UserInput::click(scanner->backBtn);
  EXPECT_TRUE(waitUntil([&] { return entry->presentedViewController() == nullptr; }, 5000));
  EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
}
