// Screens of the study room against the stand-in server run in-process: the
// entry page, the scanner with a picture in front of the camera, the book
// dialog of a children's book and of another book, the banner, a family's
// room, the rankings and a book's page. The "scan-frame-*" pictures are the
// camera frames themselves (a book's back with its bar code, drawn with
// ZXing's writer): render them into a folder and give it to the app with
// "--camera-image FOLDER".
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <memory>

#include "RootScreen.h"
#include "ScreenRegistry.h"
#include "StandInServer.h"
#include "SandboxServer.h"
#include "app/AppDelegate.h"
#include "app/HeadViewController.h"
#include "app/HomeViewController.h"
#include "platform/Paths.h"
#include "platform/Reachability.h"
#include "platform/UserDefaults.h"
#include "platform/camera/BarcodeReader.h"
#include "platform/camera/CaptureSession.h"
#include "platform/camera/FrameSource.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/CustomAlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "store/QivConfigUtil.h"
#include "study/BarCodeViewController.h"
#include "study/BookDetailViewController.h"
#include "study/ChildrenBookViewController.h"
#include "study/MoreStudyViewController.h"
#include "study/MyStudyViewController.h"
#include "study/TopAlertView.h"
#include "web/SquareViewController.h"

namespace {

// What differs between the drawn books. A default-made one has empty texts and serves
// emptyTableFrame, which paints over it.
struct FrameBook {
  QString code, title, price;
  QColor cover;
};
// The last digit of an EAN-13 code is a check digit, so a code cannot be altered freely. Here the
// digits in odd places add up to 17 and those in even places to 18; 17 + 3 * 18 = 71, and 9 more
// makes the next multiple of ten, 80.
const FrameBook kChildrens{QStringLiteral("7531001346239"), QStringLiteral("小鸭子学游泳"), QStringLiteral("定价：28.00元"),
                           QColor(255, 214, 120)};
const FrameBook kCookbook{QStringLiteral("9787620200003"), QStringLiteral("家常菜一百例"), QStringLiteral("定价：45.00元"),
                          QColor(190, 215, 230)};
const FrameBook kUnknown{QStringLiteral("9787999999997"), QStringLiteral("小星星的旅行"), QStringLiteral("定价：32.00元"),
                         QColor(200, 230, 170)};

// A camera frame: the back of a book lying on a wooden table, with its
// bar code and the digits under it.
QImage bookBackFrame(const FrameBook& b) {
  QImage frame(1280, 720, QImage::Format_RGB32);
  QPainter p(&frame);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient wood(0, 0, 0, 720);
  wood.setColorAt(0, QColor(186, 140, 99));
  wood.setColorAt(1, QColor(150, 105, 70));
  p.fillRect(frame.rect(), wood);
  p.setPen(QPen(QColor(120, 80, 50, 70), 3));
  // The grain lines start 55 pixels apart and fall by 18 over the full width. emptyTableFrame
  // repeats the same numbers, so the table looks the same with and without a book.
  for (int y = 40; y < 720; y += 55) p.drawLine(0, y, 1280, y + 18);
  // The book is centred: 330 + 620 / 2 = 640, half the frame's width. Label and bar code are
  // placed around the same 640.
  const QRect back(330, 40, 620, 640);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 60));
  // The shadow goes down first, shifted by 8 and 10, so that the cover painted next leaves only
  // its right and lower edges visible.
  p.drawRoundedRect(back.translated(8, 10), 14, 14);
  p.setBrush(b.cover);
  p.drawRoundedRect(back, 14, 14);
  QFont f;
  // Sizes are set in pixels, not points, so that the text fits its boxes whatever the screen's
  // resolution is.
  f.setPixelSize(40);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(90, 60, 40));
  p.drawText(QRect(back.x(), back.y() + 40, back.width(), 60), Qt::AlignCenter, b.title);
  f.setPixelSize(24);
  f.setBold(false);
  p.setFont(f);
  p.drawText(QRect(back.x(), back.y() + 110, back.width(), 40), Qt::AlignCenter, QStringLiteral("亲子共读 · 睡前好书"));
  const QImage code = BarcodeReader::render(QStringLiteral("EAN-13"), b.code, QSize(340, 150));
  // The white label is wider than the code on purpose, as a reader needs a blank margin beside the
  // bars: 400 against a requested 340 leaves 30 pixels on each side.
  const QRect label(640 - 200, 300, 400, 230);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(label, 8, 8);
  // The picture is centred by its real width, which need not equal the requested one. With 340 it
  // starts at 470. Its top is at 318, so 150 rows end at 468, just above the digits at 475. If no
  // code could be rendered, the label stays without bars.
  if (!code.isNull()) p.drawImage(QPoint(640 - code.width() / 2, 318), code);
  p.setPen(Qt::black);
  f.setPixelSize(26);
  p.setFont(f);
  p.drawText(QRect(label.x(), 475, label.width(), 40), Qt::AlignCenter,
             QStringLiteral("ISBN %1").arg(b.code));
  p.setPen(QColor(90, 60, 40));
  f.setPixelSize(24);
  p.setFont(f);
  p.drawText(QRect(back.x(), 580, back.width(), 40), Qt::AlignCenter, b.price);
  p.end();
  return frame;
}

// The table without a book: a frame with no code, for the pauses between books.
QImage emptyTableFrame() {
  // Only the size and format of this frame are used: the opaque gradient below covers the whole
  // picture, so nothing of the empty book remains.
  QImage frame = bookBackFrame(FrameBook{});
  QPainter p(&frame);
  QLinearGradient wood(0, 0, 0, 720);
  wood.setColorAt(0, QColor(186, 140, 99));
  wood.setColorAt(1, QColor(150, 105, 70));
  p.fillRect(frame.rect(), wood);
  p.setPen(QPen(QColor(120, 80, 50, 70), 3));
  for (int y = 40; y < 720; y += 55) p.drawLine(0, y, 1280, y + 18);
  return frame;
}

// Shows a frame in a view of exactly the frame's size, so it is not scaled and the bars keep their
// widths. The view is returned as the widget to picture, while ctx is given the controller that
// holds it.
QWidget* framePicture(ScreenContext& ctx, const QImage& frame) {
  auto* root = new ViewController();
  auto* v = new ImageView(QRectF(0, 0, 1280, 720));
  v->setImage(QPixmap::fromImage(frame));
  root->setView(v);
  ctx.keep(root);
  return v;
}

// A home of its own, the demo family signed in, the stand-in server in use.
void studyHome() {
  // Static, because the folder has to outlive this call: the app goes on using it as its home. The
  // next call replaces the pointer, which deletes the previous folder with all that was stored in
  // it.
  static std::unique_ptr<QTemporaryDir> dir;
  dir = std::make_unique<QTemporaryDir>();
  // The home is moved before the defaults and the hub are reset, so that both start again from the
  // new, empty folder.
  Paths::setHome(dir->path());
  UserDefaults::resetStandard();
  AppDelegate::resetShared();
  QivConfigUtil::updateChangeSureParents(false);
  SandboxServer* server = StandInServer::shared();
  // Without a server the home is fresh but nobody is signed in, and the network overrides are not
  // set.
  if (!server) return;
  // The server is shared between screens, so a new home does not undo what an earlier one changed
  // there, such as the book added for the banner.
  server->setValue(QStringLiteral("study.rooms"), QVariant());  // the rooms as the data file has them
  // This has to follow resetShared, since the address is held by the hub that was just replaced.
  AppDelegate::shared()->selectedAPIURL = server->apiUrl();
  HttpClient::setReachableOverride(true);
  Reachability::setStatusOverride(Reachability::Status::ReachableViaWiFi);
  UserDefaults& d = UserDefaults::standard();
  // The sign-in is written straight into the defaults, under the keys the app reads, so no login
  // dialog has to be run. The user id 10001 makes this family's room the "own" one.
  d.setString(server->baseUrl() + "/", QStringLiteral("server_file"));
  d.setString(QStringLiteral("sandbox-demo-token"), QStringLiteral("app_token"));
  d.setString(QStringLiteral("10001"), QStringLiteral("i_userid"));
  d.setString(QStringLiteral("小文"), QStringLiteral("kid_nickname"));
  d.setString(QStringLiteral("4岁3个月"), QStringLiteral("kid_age"));
  d.setString(QStringLiteral("2"), QStringLiteral("kid_gender"));
  d.setString(QStringLiteral("/files/avatars/kid-10001.png"), QStringLiteral("kid_middle_img"));
  d.setString(QStringLiteral("/files/avatars/parent_middle.png"), QStringLiteral("i_headermiddleurl"));
  QivConfigUtil::setSettingMoreSwitch(true);
}

// The root screen on the square tab, its last tile tapped: the study room's
// entry page on the square's stack.
ChildrenBookViewController* studyEntry(ScreenContext& ctx) {
  // Callers run studyHome first; this function resets nothing itself and shows whatever hub and
  // home are current.
  AppDelegate* app = RootScreen::show(ctx);
  app->headVC->squareBtnClick(app->headVC->squareBtn);
  SquareViewController* square = app->headVC->squareController;
  if (!square || !square->psstackedVC) return nullptr;
  // The study room is taken to be the last tile, so the index follows the length of the list: 6
  // tiles give index 5. A tile added behind it would be opened instead, and the cast below would
  // then return null.
  square->openTile(square->listArray.size() - 1);
  return qobject_cast<ChildrenBookViewController*>(square->psstackedVC->topViewController());
}

// The pane an action of the entry page pushed on the square's stack, once its
// first answer is in.
template <typename T>
T* paneFromEntry(ScreenContext& ctx, Button* ChildrenBookViewController::*button,
                 const std::function<bool(T*)>& loaded) {
  // The button is passed as a pointer to a member because the entry page does not exist until
  // studyEntry has built it; the caller can name the button but not yet point at one.
  ChildrenBookViewController* entry = studyEntry(ctx);
  if (!entry) return nullptr;
  ctx.settle(300);
  (entry->*button)->sendActionsForEvent();
  // The template argument says which pane is expected. If the action pushed another one, the cast
  // gives null and the wait is skipped.
  auto* pane = qobject_cast<T*>(entry->stack()->topViewController());
  // The wait ends after 10 seconds at the latest and its result is not looked at, so a pane may
  // come back whose data has not arrived.
  if (pane) StandInServer::waitFor([pane, loaded] { return loaded(pane); }, 10000);
  return pane;
}

MoreStudyViewController* rankings(ScreenContext& ctx) {
  return paneFromEntry<MoreStudyViewController>(ctx, &ChildrenBookViewController::moreRoomBtn,
                                                [](MoreStudyViewController* r) {
                                                  // The two tabs load separately, and both must be
                                                  // done, so that either can be pictured without a
                                                  // further wait.
                                                  return !r->counts.isLoading && !r->recent.isLoading;
                                                });
}

MyStudyViewController* ownRoom(ScreenContext& ctx) {
  return paneFromEntry<MyStudyViewController>(ctx, &ChildrenBookViewController::myRoomBtn,
                                              [](MyStudyViewController* r) { return r->loadedFromServer; });
}

// A family's room opened from the rankings.
MyStudyViewController* roomFromRankings(ScreenContext& ctx, const QVariantMap& record) {
  // Takes the way through the rankings, so the room opens on top of them on the same stack. The
  // record decides which family is shown; it may come from the server or be made by hand.
  MoreStudyViewController* list = rankings(ctx);
  if (!list) return nullptr;
  list->openRoom(record);
  auto* room = qobject_cast<MyStudyViewController*>(list->stack()->topViewController());
  if (room) StandInServer::waitFor([room] { return room->loadedFromServer; }, 10000);
  return room;
}

// The scanner as the entry page's scan button opens it, its camera showing the picture.
BarCodeViewController* scannerWith(ScreenContext& ctx, const FrameBook& b, bool recognise) {
  // Static for the same reason as the home folder: the picture file must still be there after this
  // function has returned and the camera source is in use.
  static std::unique_ptr<QTemporaryDir> frames;
  frames = std::make_unique<QTemporaryDir>();
  const QString file = QDir(frames->path()).filePath(QStringLiteral("frame.png"));
  bookBackFrame(b).save(file);
  // The factory is set before the scan button is pressed, because the scanner gets its camera
  // while it opens. The file name is captured by value, as the function object can outlive this
  // scope.
  CaptureDevice::setSourceFactory([file](QObject* parent) { return new ImageFrameSource(file, parent); });
  ChildrenBookViewController* entry = studyEntry(ctx);
  if (entry) entry->scanBtn->sendActionsForEvent();
  // The scanner is presented over the home controller, not pushed on the square's stack, so it is
  // looked up there.
  auto* scanner = qobject_cast<BarCodeViewController*>(AppDelegate::shared()->homeVC->presentedViewController());
  // Without this callback a recognised code goes nowhere: the picture and scan line keep running,
  // but no dialog covers them.
  if (scanner && !recognise && scanner->session) scanner->session->onMetadataObjects = nullptr;
  // The scanner has its source by now. Clearing the factory keeps this book's picture out of
  // cameras opened later.
  CaptureDevice::setSourceFactory({});
  return scanner;
}

void waitDialog(ScreenContext& ctx) {
  // Recognition and the server's answer both have to happen before the dialog appears, hence the
  // longer limit of 15 seconds. Any visible alert ends the wait, whatever it says.
  StandInServer::waitFor([] { return !CustomAlertView::visibleAlerts().isEmpty(); }, 15000);
  ctx.settle(1200);  // the cover
}

}  // namespace

SCREEN(scan_frame_children, "scan-frame-children", "camera frame: the back of a children's book with its EAN-13 code") {
  return framePicture(ctx, bookBackFrame(kChildrens));
}

SCREEN(scan_frame_cookbook, "scan-frame-cookbook", "camera frame: the back of a book that is not for children") {
  return framePicture(ctx, bookBackFrame(kCookbook));
}

SCREEN(scan_frame_unknown, "scan-frame-unknown", "camera frame: a book number the server does not know") {
  return framePicture(ctx, bookBackFrame(kUnknown));
}

SCREEN(scan_frame_table, "scan-frame-table", "camera frame: the table without a book (no code)") {
  return framePicture(ctx, emptyTableFrame());
}

SCREEN(study_entry, "study-entry", "the study room's entry page: scan, my room, more rooms and the number of rooms") {
  studyHome();
  ChildrenBookViewController* entry = studyEntry(ctx);
  // The number of rooms comes with a server answer and is 0 until then, so a positive value shows
  // that the page is filled.
  if (entry) StandInServer::waitFor([entry] { return entry->studyRoomNum > 0; }, 10000);
  ctx.settle(300);
  return nullptr;
}

SCREEN(study_scanner, "study-scanner", "the scanner: a book's back in front of the camera, the frame and the scan line") {
  studyHome();
  // Recognition is off, as the children's book would otherwise be read and its dialog would hide
  // the scanner.
  scannerWith(ctx, kChildrens, false);
  ctx.settle(1300);
  return nullptr;
}

SCREEN(study_book_dialog, "study-book-dialog", "the scanner's dialog of a children's book, with the add button") {
  studyHome();
  scannerWith(ctx, kChildrens, true);
  waitDialog(ctx);
  return nullptr;
}

SCREEN(study_book_dialog_not_children, "study-book-dialog-not-children", "the scanner's dialog of a book that is not for children") {
  studyHome();
  scannerWith(ctx, kCookbook, true);
  waitDialog(ctx);
  return nullptr;
}

SCREEN(study_banner, "study-banner", "the drop-down banner after a book was added, with its credit") {
  studyHome();
  BarCodeViewController* scanner = scannerWith(ctx, kChildrens, true);
  waitDialog(ctx);
  // Pressing the dialog's first button adds the book, which is what brings the banner down. With
  // no dialog open, value(0) is null and nothing is pressed.
  if (CustomAlertView* d = CustomAlertView::visibleAlerts().value(0)) d->buttonAtIndex(0)->sendActionsForEvent();
  StandInServer::waitFor([scanner] {
    auto* b = scanner->view()->findChild<TopAlertView*>();
    // The banner slides in, and 60 is the position where it comes to rest. Testing for its mere
    // existence would catch it halfway.
    return b && b->y() == 60;
  }, 10000);
  // The camera still shows the same book; pausing stops it from being read again while the banner
  // is pictured.
  scanner->pauseRecognition();
  ctx.settle(200);
  return nullptr;
}

SCREEN(study_room, "study-room", "the family's own room: the child, the count and rank, books four to a row") {
  studyHome();
  ownRoom(ctx);
  ctx.settle(1500);
  return nullptr;
}

SCREEN(study_room_other, "study-room-other", "another family's room, opened from the rankings") {
  studyHome();
  // The ranking is asked for directly, sorted by book count, and its first record is the family
  // with the most books. An answer without rooms makes the record an empty map.
  const QVariantMap rooms = StandInServer::call(QStringLiteral("book.getBookRoomsOfScan"),
                                                {{"page", "1"}, {"pageSize", "20"}, {"order_str", "counts"}});
  const QVariantMap record = rooms.value(QStringLiteral("bookRooms")).toList().value(0).toMap();
  roomFromRankings(ctx, record);
  ctx.settle(1500);
  return nullptr;
}

SCREEN(study_room_empty, "study-room-empty", "a family's room without books") {
  studyHome();
  // A record made by hand in the shape of the server's, so that the family without books need not
  // be searched for in the rankings. The numbers are strings, as in the calls' parameters.
  roomFromRankings(ctx, {{"uid", "10008"}, {"book_counts", "0"},
                         {"kid_info", QVariantMap{{"kid_nickname", QStringLiteral("安安")},
                                                  {"age_label", QStringLiteral("3岁")}}}});
  ctx.settle(800);
  return nullptr;
}

SCREEN(study_rankings, "study-rankings", "the rankings: the most books tab with the rank badges") {
  studyHome();
  // Needed because the rankings open on the other tab, which the next screen shows without
  // choosing one.
  if (MoreStudyViewController* list = rankings(ctx)) list->selectTab(list->counts);
  ctx.settle(1500);
  return nullptr;
}

SCREEN(study_rankings_recent, "study-rankings-recent", "the rankings: the recently active tab") {
  studyHome();
  rankings(ctx);
  ctx.settle(1500);
  return nullptr;
}

SCREEN(study_book_detail, "study-book-detail", "a book's page in its card, from the family's own room") {
  studyHome();
  MyStudyViewController* room = ownRoom(ctx);
  // The list holds plain variants, so the first book is turned into a map before it is opened. If
  // the room is missing or has no books, no card opens and the picture shows what is there.
  if (room && !room->bookListArray.isEmpty()) room->openBook(room->bookListArray.first().toMap());
  ctx.settle(4000);
  return nullptr;
}
