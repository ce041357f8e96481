/*
 * Shows two tabs over a shared body in which both list panes can lie on top of each other, and
 * switches by raising one of them. The downloaded pane is made with the view, the downloading pane
 * on the first switch to it. Tab titles and the red point are recomputed from the store and the
 * download registry when the view loads and when a list-changed notification arrives. The
 * observers capture this, so the destructor unregisters them.
 */
#include "download/MyDownloadViewController.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include "app/AppDelegate.h"
#include "download/DownloadedListController.h"
#include "download/DownloadingListController.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "store/QivDBUtil.h"

namespace {

const QColor kTitleColour = UIColor::rgb255(118, 180, 31);

// The head: the picture "download_headView" repeated as a pattern.
class PatternView : public View {
 public:
  PatternView(const QRectF& frame, const QPixmap& tile, QWidget* parent) : View(frame, parent), tile_(tile) {}

 protected:
  // A null tile paints nothing, so a picture that failed to load leaves the head without a
  // pattern.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (tile_.isNull()) return;
    p.drawTiledPixmap(rect(), tile_);
  }

 private:
  QPixmap tile_;
};

// Pictures are requested at the size of the frame. The selected one also serves the pressed state
// of a selected tab, which would otherwise have no picture set for it.
Button* tabButton(const QRectF& frame, const QString& normal, const QString& selected, QWidget* parent) {
  auto* b = new Button(frame, parent);
  b->setBackgroundImage(UIImage::named(normal, frame.size().toSize()));
  b->setBackgroundImage(UIImage::named(selected, frame.size().toSize()), Button::Selected);
  b->setBackgroundImage(UIImage::named(selected, frame.size().toSize()), Button::Selected | Button::Highlighted);
  b->setTitleColor(kTitleColour);
  b->setTitleColor(kTitleColour, Button::Selected);
  b->setTitleFont(UIFont::boldSystemFont(19));
  return b;
}

}  // namespace

MyDownloadViewController::MyDownloadViewController(QObject* parent) : ViewController(parent) {
  setTitle(QStringLiteral("我的下载"));
}

// The registered callbacks hold a raw this and must not outlive the object.
MyDownloadViewController::~MyDownloadViewController() { removeObservers(); }

// A count of 3 gives "已下载(3)"; zero or less gives the bare word without brackets.
QString MyDownloadViewController::downloadedTitle(qint64 count) {
  return count > 0 ? QStringLiteral("已下载(%1)").arg(count) : QStringLiteral("已下载");
}

QString MyDownloadViewController::downloadingTitle(qint64 count) {
  return count > 0 ? QStringLiteral("下载中(%1)").arg(count) : QStringLiteral("下载中");
}

void MyDownloadViewController::loadView() {
  auto* v = new View(QRectF(0, 0, 820, 624));
  v->setObjectName(QStringLiteral("myDownloadPane"));
  setView(v);
  // Comes after setView, because the body is created as a child of view().
  initDownloadView();
  v->setBackgroundColor(UIColor::black());
  // Only the top-left corner shows rounded.
  QPainterPath corner;
  // The shape is 25 larger than the pane both ways. Its right-hand curves start at x = 820 and its
  // lower ones at y = 624, so they fall outside the pane.
  corner.addRoundedRect(QRectF(0, 0, 820 + 25, 624 + 25), 25, 25);
  v->setMask(QRegion(corner.toFillPolygon().toPolygon()));

  auto* head = new PatternView(QRectF(0, 0, 820, 163), UIImage::named(QStringLiteral("download_headView")), v);
  head->setObjectName(QStringLiteral("headView"));

  // The tabs overlap: this one ends at x = 423 and the next begins at 402. The order in which they
  // are raised below decides which covers the shared 21 points.
  downloaded = tabButton(QRectF(0, 116, 423, 47), QStringLiteral("download_downloaded_unselected"),
                         QStringLiteral("download_downloaded_selected"), head);
  downloaded->setObjectName(QStringLiteral("downloaded"));
  downloaded->setSelected(true);
  downloaded->setUserInteractionEnabled(false);
  downloaded->addTarget(this, [this](Button*) { toDownloadedView(); });

  downloading = tabButton(QRectF(402, 116, 423, 47), QStringLiteral("download_downloading_unselected"),
                          QStringLiteral("download_downloading_selected"), head);
  downloading->setObjectName(QStringLiteral("downloading"));
  downloading->setSelected(false);
  downloading->addTarget(this, [this](Button*) { toDownloadingView(); });

  downloadingRedPoint = new ImageView(QRectF(0, 0, 8, 8), head);
  downloadingRedPoint->setObjectName(QStringLiteral("downloadingRedPoint"));
  downloadingRedPoint->setImage(UIImage::named(QStringLiteral("main_download_redPoint"), QSize(8, 8)));
  // Needs both tabs and the red point in place, since it sets the titles and positions the point
  // beside the text. It also reloads the downloaded pane embedded earlier.
  updateDownloadButtons();
  downloaded->raise();
  downloading->raise();
  downloadingRedPoint->raise();

  NotificationCenter& center = NotificationCenter::defaultCenter();
  // A change of the running downloads refreshes both tabs, while a change of the downloaded list
  // refreshes only the first.
  center.addObserver(this, Notifications::DownloadingListChanged,
                     [this](const Notification&) { updateDownloadButtons(); });
  center.addObserver(this, Notifications::DownloadedListChanged,
                     [this](const Notification&) { updateDownloadedButton(); });
}

// Expects downloadBodyView to exist. The pane becomes a child controller before its view is placed
// at the body's origin and raised over a pane already there.
void MyDownloadViewController::embed(ViewController* pane) {
  addChildViewController(pane);
  View::addSubviewTo(downloadBodyView, pane->view());
  pane->view()->move(0, 0);
  pane->view()->raise();
  // The embedded pane fills itself when it appears; the mine stack does not
  // always tell its panes that they appear, so it is told here.
  pane->beginAppearanceTransition(true, false);
  pane->endAppearanceTransition();
}

void MyDownloadViewController::initDownloadView() {
  downloadBodyView = new View(QRectF(0, 163, 820, 461), view());
  downloadBodyView->setObjectName(QStringLiteral("downloadBodyView"));
  downloadBodyView->setBackgroundColor(UIColor::black());
  // Given this controller as parent, so it lives no longer than the controller does; the member is
  // only a guarded pointer.
  downloadedVC = new DownloadedListController(this);
  embed(downloadedVC);
}

void MyDownloadViewController::updateDownloadButtons() {
  updateDownloadedButton();
  updateDownloadingButton();
}

// Recounts the stories in folder -1 and then reloads the pane, even when the tab itself is gone.
void MyDownloadViewController::updateDownloadedButton() {
  if (downloaded) {
    downloaded->setTitle(downloadedTitle(QivDBUtil::countSongAtFolderId(-1)));
    downloaded->setEnabled(true);
  }
  reloadDownloadView();
}

void MyDownloadViewController::updateDownloadingButton() {
  if (!downloading) return;
  // The count is the number of tasks in the registry at this moment, not a stored figure.
  const qint64 n = AppDelegate::shared()->downloaders().size();
  const QString title = downloadingTitle(n);
  downloading->setTitle(title);
  // The title is set for the selected state too, so the count stays current while this tab is in
  // front.
  downloading->setTitle(title, Button::Selected);
  downloading->setEnabled(true);
  if (!downloadingRedPoint) return;
  if (n > 0) {
    // Just left of the centred title text.
    const int textWidth = QFontMetrics(downloading->titleFont()).horizontalAdvance(title);
    // The title is centred, so its left edge is half the spare width. For a text 103 wide in the
    // 423 wide tab at x = 402, titleX is 160, the centre lies at 402 + 160 - 9 = 553 and the 8
    // wide point is moved to 549.
    const qreal titleX = (downloading->width() - textWidth) / 2.0;
    const QPointF centre(downloading->x() + titleX - 9, downloading->geometry().center().y());
    downloadingRedPoint->move(int(centre.x() - downloadingRedPoint->width() / 2.0),
                              int(centre.y() - downloadingRedPoint->height() / 2.0));
    downloadingRedPoint->show();
    // The point is a sibling of the tabs, not a child, so it has to be raised to stay visible over
    // them.
    downloadingRedPoint->raise();
  } else {
    downloadingRedPoint->hide();
  }
}

void MyDownloadViewController::reloadDownloadView() {
  if (downloadedVC) downloadedVC->reloadData();
}

// The list is created on the first visit and kept, so later visits only raise it.
void MyDownloadViewController::toDownloadingView() {
  if (!downloadingVC) {
    downloadingVC = new DownloadingListController(this);
    embed(downloadingVC);
  }
  downloadingVC->view()->raise();
  downloading->setSelected(true);
  downloading->setUserInteractionEnabled(false);
  downloaded->setSelected(false);
  downloaded->setUserInteractionEnabled(true);
  // Keeps the point above the tab after the switch.
  downloadingRedPoint->raise();
}

void MyDownloadViewController::toDownloadedView() {
  if (!downloadedVC) {
    downloadedVC = new DownloadedListController(this);
    embed(downloadedVC);
  }
  // The other pane is neither hidden nor removed; it simply lies underneath.
  downloadedVC->view()->raise();
  downloaded->setSelected(true);
  downloaded->setUserInteractionEnabled(false);
  downloading->setSelected(false);
  downloading->setUserInteractionEnabled(true);
}

void MyDownloadViewController::removeObservers() { NotificationCenter::defaultCenter().removeObserver(this); }

// Clears the guarded pointers without deleting the objects. Later refreshes test these pointers,
// so they skip the tabs and the pane.
void MyDownloadViewController::unloadViews() {
  downloaded = nullptr;
  downloading = nullptr;
  downloadBodyView = nullptr;
  downloadedVC = nullptr;
  downloadingVC = nullptr;
}
