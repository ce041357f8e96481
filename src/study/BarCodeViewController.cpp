// The scanner's screen, camera, scan line and recognition.
#include "platform/ui/EscapeKey.h"
#include "study/BarCodeViewController.h"

#include <QEvent>

#include "platform/Clock.h"
#include "platform/camera/CapturePreviewView.h"
#include "platform/camera/CaptureSession.h"
#include "platform/camera/FrameSource.h"
#include "platform/services/Analytics.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/CustomAlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Toast.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "study/ScannedBookList.h"
#include "views/StoshelIndicator.h"

namespace {
// Runs one visit to the scanner: the views are built once, the camera starts on an appearance that
// has permission, and recognised codes arrive in captureOutput. A code that passes the repeat test
// and the book-number test goes to the look-up, and recognition stays paused until the answer, a
// failure or a closed dialog resumes it. Pausing and resuming act on the camera session and the
// line's timer together. Time stamps taken along the way become the labels of the timing events.
constexpr int kScreenW = 1024;
constexpr int kScreenH = 768;
constexpr int kLineX = 360;
constexpr int kLineY = 260;
constexpr int kLineW = 309;
// Ticks of one sweep at 2 pixels each: the line runs from y 260 to 260 + 2 * 125 = 510 and, at 20
// ms a tick, needs 2.5 seconds each way.
constexpr int kSteps = 125;
// How long a code that was just taken is ignored when it is seen again (ms).
constexpr qint64 kRepeatMs = 5000;
}  // namespace

BarCodeViewController::BarCodeViewController(QObject* parent) : WZDViewController(parent) {
  setTitle(QStringLiteral("扫描童书"));
  timer.setInterval(20);
  connect(&timer, &QTimer::timeout, this, &BarCodeViewController::animation1);
}

// The session is created in viewDidLoad, so it is null when the view was never loaded. This body
// runs before QObject deletes the controller's children.
BarCodeViewController::~BarCodeViewController() {
  timer.stop();
  if (session) session->stopRunning();
}

// Compares length and prefix only, not the check digit: 13 characters starting "9787" pass, 13
// starting "977" fail, and a 12-character code fails whatever it starts with.
bool BarCodeViewController::checkBookWithBarcode(const QString& code) {
  if (code.size() == 13) return code.startsWith(QLatin1String("978")) || code.startsWith(QLatin1Char('7'));
  if (code.size() == 8) return code.startsWith(QLatin1Char('2'));
  return false;
}

// This list is the filter of recognition: the session is asked for all types, and captureOutput
// skips an object whose type is missing here.
QStringList BarCodeViewController::codeTypes() {
  using namespace MetadataObjectType;
  return {UPCE, Code39, Code39Mod43, EAN13, EAN8, Code93, Code128, PDF417, QR, Aztec};
}

// A bucket includes its lower end only: with w 5 and cap 60, 12.3 s gives k = 2 and "10~15", 15 s
// gives "15~20", and exactly 60 s gives "60+". The senders below skip their event on an empty
// label, and the test of w also prevents a division by zero.
QString BarCodeViewController::timeLabel(double t, int w, int cap) {
  if (t < 0 || w <= 0) return {};
  if (t >= cap) return QStringLiteral("%1+").arg(cap);
  const int k = int(t / w);
  return QStringLiteral("%1~%2").arg(k * w).arg((k + 1) * w);
}

void BarCodeViewController::loadView() {
  auto* v = new View(QRectF(0, 0, kScreenW, kScreenH));
  v->setObjectName(QStringLiteral("barCodeView"));
  v->setBackgroundColor(Qt::black);
  setView(v);
}

void BarCodeViewController::viewDidLoad() {
  IsFirstView = true;
  auto* v = static_cast<View*>(view());
  session = new CaptureSession(this);
  // Created before the other children of v, so the camera picture lies beneath them: Qt stacks
  // later siblings on top.
  preview = new CapturePreviewView(session, QRectF(0, 0, kScreenW, kScreenH), v);
  preview->setObjectName(QStringLiteral("preview"));

  backBtn = new Button(QRectF(kScreenW - 89, 20, 54, 54));
  backBtn->setObjectName(QStringLiteral("backBtn"));
  backBtn->setImage(UIImage::named(QStringLiteral("closeScanViewImg")));
  EscapeKey::tapsButton(backBtn);
  backBtn->addTarget(this, [this](Button*) { backAction(); });

  auto* prompt = new Label(QRectF(290, 200, 427, 30));
  prompt->setObjectName(QStringLiteral("prompt"));
  prompt->setNumberOfLines(2);
  prompt->setTextColor(Qt::white);
  prompt->setTextAlignment(Qt::AlignCenter);
  prompt->setFont(UIFont::systemFont(20));
  prompt->setText(QStringLiteral("将取景框对准童书条形码"));

  auto* frame = new ImageView(QRectF(0, 0, 427, 292), v);
  frame->setObjectName(QStringLiteral("scanFrame"));
  frame->setImage(UIImage::named(QStringLiteral("scanFrame.png")));
  frame->move((kScreenW - 427) / 2, (kScreenH - 292) / 2);
  frameView_ = frame;

  const QRect f = frame->geometry();
  auto dim = [v](const QRect& r, const QString& name) {
    auto* d = new View(QRectF(r), v);
    d->setObjectName(name);
    d->setBackgroundColor(QColor(0, 0, 0, 77));
    return d;
  };
  // Four strips surround the frame without overlapping it. QRect's right() and bottom() are the
  // last pixel inside, hence the + 1: the frame spans x 298 to 724, so the right strip starts at
  // 725 and is 1024 - 724 - 1 = 299 wide.
  View* top = dim(QRect(0, 0, kScreenW, f.top()), QStringLiteral("dimTop"));
  dim(QRect(0, f.top(), f.left(), f.height()), QStringLiteral("dimLeft"));
  dim(QRect(f.right() + 1, f.top(), kScreenW - f.right() - 1, f.height()), QStringLiteral("dimRight"));
  dim(QRect(0, f.bottom() + 1, kScreenW, kScreenH - f.bottom() - 1), QStringLiteral("dimBottom"));
  Q_UNUSED(top);
  View::addSubviewTo(v, prompt);
  prompt->raise();
  // The close button lies where the upper dimming is, above everything the
  // screen shows later (the waiting overlay, the book dialog, the banner):
  // it is always seen and always closes the screen.
  View::addSubviewTo(v, backBtn);
  backBtn->raise();
  // Views added from here on, beginning with the scan line, make eventFilter bring the close
  // button back to the front.
  v->installEventFilter(this);

  upOrdown = false;
  num = 0;
  line = new ImageView(QRectF(kLineX, kLineY, kLineW, 3), v);
  line->setObjectName(QStringLiteral("line"));
  line->setImage(UIImage::named(QStringLiteral("scanLine.png")));
  timer.start();

  ScannedBookList::ensureExists();
  dateForFirstView = Clock::now();
}

// Moves the line one step per timer tick. num counts up to kSteps and back to 0, and upOrdown,
// true on the way back, flips at either end, so the position stays within the sweep. A pause keeps
// both values and the line goes on from where it stopped.
void BarCodeViewController::animation1() {
  if (!line) return;
  if (!upOrdown) {
    ++num;
    View::setFrameOf(line, QRectF(kLineX, kLineY + 2 * num, kLineW, 2));
    if (num >= kSteps) upOrdown = true;
  } else {
    --num;
    View::setFrameOf(line, QRectF(kLineX, kLineY + 2 * num, kLineW, 2));
    if (num <= 0) upOrdown = false;
  }
}

void BarCodeViewController::viewWillAppear(bool) {
  dateForViewWillAppear = Clock::now();
  switch (CaptureDevice::authorizationStatus()) {
    case CaptureDevice::AuthorizationStatus::Authorized:
      setupCamera();
      break;
    case CaptureDevice::AuthorizationStatus::Denied:
      showCameraAlert(false);
      break;
    case CaptureDevice::AuthorizationStatus::NoCamera:
      showCameraAlert(true);
      break;
    case CaptureDevice::AuthorizationStatus::NotDetermined:
    case CaptureDevice::AuthorizationStatus::Restricted:
      break;
  }
}

void BarCodeViewController::showCameraAlert(bool noCamera) {
  const QString message = noCamera ? QStringLiteral("没有找到相机，无法扫描童书条形码。请连接相机后再试。")
                                   : QStringLiteral("请在设备的“设置-隐私-相机”中允许访问相机。");
  auto* alert = new AlertView(QStringLiteral("提示"), message, QString(), {QStringLiteral("确定")});
  alert->setObjectName(QStringLiteral("cameraAlert"));
  // Over the scanner, which covers the screen: its close button stays above
  // and closes the scanner, alert and all.
  cameraAlert_ = alert;
  alert->show(view());
}

void BarCodeViewController::setupCamera() {
  if (!session) return;
  // The source is looked up once and kept by the session, so a later appearance only renews the
  // settings and starts the camera again.
  if (!session->source()) {
    FrameSource* source = CaptureDevice::defaultSource(session);
    if (!source) {
      showCameraAlert(true);
      return;
    }
    session->setSource(source);
  }
  // Every type is asked for; the recognition callback keeps the book's ten.
  session->setMetadataObjectTypes(MetadataObjectType::all());
  // The callback is held by the session, so it checks that the controller still exists before
  // using it.
  QPointer<BarCodeViewController> self(this);
  session->onMetadataObjects = [self](const QList<MetadataObject>& objects) {
    if (self) self->captureOutput(objects);
  };
  session->setRectOfInterest(QRectF(0.3, 0.3, 0.8, 0.8));
  session->startRunning();
  // Start of the wait for a code; captureOutput measures from here and moves the mark on with each
  // code it takes.
  dateForScan = Clock::now();
}

bool BarCodeViewController::isScanning() const { return session && session->isRunning() && timer.isActive(); }

void BarCodeViewController::pauseRecognition() {
  if (session) session->stopRunning();
  timer.stop();
}

void BarCodeViewController::resumeRecognition() {
  timer.start();
  if (session) session->startRunning();
}

// When a batch holds several codes of accepted types, the last one wins, though a timing event is
// sent for each. Past the repeat test, one code is handled per call.
void BarCodeViewController::captureOutput(const QList<MetadataObject>& objects) {
  const QStringList types = codeTypes();
  for (const MetadataObject& o : objects) {
    if (!types.contains(o.type)) continue;
    _stringValue = o.stringValue;
    sendScanFirstTimeSuccessful(double(dateForScan.msecsTo(Clock::now())) / 1000.0);
  }
  if (_stringValue.isEmpty()) return;
  const QDateTime now = Clock::now();
  // A camera delivers the same code many times while the book is held up. Seen again after 4.9 s
  // it is dropped, after 5 s it is taken. Dropped sightings leave the time unchanged, so the wait
  // runs from the code last taken.
  if (_stringValue == _lastCapturedBarcode && _lastCaptureTime.isValid() && _lastCaptureTime.msecsTo(now) < kRepeatMs)
    return;
  // Remembered before the book test, so that a refused code is held back too; otherwise its
  // message would come again as soon as recognition resumes.
  _lastCapturedBarcode = _stringValue;
  _lastCaptureTime = now;
  // Stops further codes from replacing _stringValue while its look-up and dialog still need it.
  pauseRecognition();
  dateForScan = now;
  if (checkBookWithBarcode(_stringValue)) {
    getChildrenBookDetail();
  } else {
    AlertCenter::postAlertWithMessage(QStringLiteral("好像不是童书哦，无法收入书架"));
    resumeRecognition();
  }
}

bool BarCodeViewController::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ChildAdded && isViewLoaded() && watched == view() && backBtn) {
    // Once the new view has placed itself (it may raise itself as it shows).
    QPointer<Button> close(backBtn);
    // Queued, so the raise happens once control is back in the event loop rather than inside the
    // child's construction. The button is guarded because it may be deleted before then.
    QMetaObject::invokeMethod(this, [close] {
      if (close) close->raise();
    }, Qt::QueuedConnection);
  }
  return WZDViewController::eventFilter(watched, event);
}

void BarCodeViewController::backAction() {
  QPointer<BarCodeViewController> self(this);
  // The camera alert lies on this screen's view, so it is dismissed without animation before the
  // screen itself goes.
  if (cameraAlert_ && cameraAlert_->isVisible()) cameraAlert_->dismissWithClickedButtonIndex(0, false);
  pauseRecognition();
  // The timer is stopped once more at the end, as an answer arriving during the dismissal can
  // restart it through resumeRecognition.
  dismissViewControllerAnimated(true, [self] {
    if (self) self->timer.stop();
  });
}

void BarCodeViewController::viewWillDisappear(bool) {
  const double t = double(dateForViewWillAppear.msecsTo(Clock::now())) / 1000.0;
  // Visits under 5 seconds are not reported. One of 7 seconds is sent as "0~10", under the event
  // name that IsScanSuccess selects.
  if (t >= 5) sendScanViewTime(t, IsScanSuccess);
}

void BarCodeViewController::showWaiting() {
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(view(), true);
  hud->setMode(ProgressHUD::Mode::CustomView);
  hud->setCustomView(new StoshelIndicator());
  hud->setBoxColor(QColor(0, 0, 0, 0));
  hud->raise();
}

void BarCodeViewController::hideWaiting() { ProgressHUD::hideHUDForView(view(), false); }

void BarCodeViewController::sendScanFirstTimeSuccessful(double t) {
  const QString label = timeLabel(t, 1, 30);
  if (!label.isEmpty()) Analytics::event(QStringLiteral("scan_first_time_success"), label);
}

void BarCodeViewController::sendScanGapSuccessful(double t) {
  const QString label = timeLabel(t, 1, 30);
  if (!label.isEmpty()) Analytics::event(QStringLiteral("scan_gap_success"), label);
}

void BarCodeViewController::sendScanSuccess(double t) {
  const QString label = timeLabel(t, 1, 15);
  if (!label.isEmpty()) Analytics::event(QStringLiteral("scan_time_success"), label);
}

// Failures use wider buckets than successes: 12 s is sent as "10~15" here, but as "12~13" by
// sendScanSuccess.
void BarCodeViewController::sendScanFailure(double t) {
  const QString label = timeLabel(t, 5, 60);
  if (!label.isEmpty()) Analytics::event(QStringLiteral("scan_time_failure"), label);
}

void BarCodeViewController::sendScanViewTime(double t, bool isScanSuccess) {
  const QString label = timeLabel(t, 10, 60);
  if (label.isEmpty()) return;
  Analytics::event(isScanSuccess ? QStringLiteral("scan_have_scanned_once") : QStringLiteral("scan_never_scanned_once"),
                   label);
}
