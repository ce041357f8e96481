/*
 * Lets the user tick chapters of a story and turns the ticked rows into a batch download. The
 * constructor takes the chapters from the story or requests them, loadView builds the panel, and
 * the table asks back for cells and reports taps. Rows are tracked by position: disableIndexes and
 * selectedChapterIndexes both index chapterSongList, so reloadTableView must run after that list
 * is replaced. The select-all box is derived from the sizes of these sets. Closing goes through
 * cancel, also after a successful hand-over.
 */
#include "download/ChapterDownloadController.h"

#include <QMouseEvent>
#include <algorithm>

#include "api/ApiBaseHelper.h"
#include "api/ApiWenloGetAudioInfoHelper.h"
#include "app/AppDelegate.h"
#include "download/ChapterDownloadSongCell.h"
#include "download/QivSongUtil.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/EscapeKey.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "store/QivFileUtil.h"

namespace {

const QString kChapterCellId = QStringLiteral("ChapterDownloadSongCell");
const QColor kPanelColour = UIColor::rgbF(0.71, 0.95, 0.97);

// The picker's own view: the dimmed screen, which hears the touches that no
// control takes.
class PickerBackdrop : public View {
 public:
  explicit PickerBackdrop(ChapterDownloadController* owner) : View(QRectF(0, 0, 1024, 768)), owner_(owner) {}

 protected:
  // The owner is a QPointer, so a press after the controller is gone does nothing. Accepting the
  // event keeps Qt from passing it on to a parent widget.
  void mousePressEvent(QMouseEvent* e) override {
    if (owner_) owner_->touchesBegan(e->position().toPoint());
    e->accept();
  }

 private:
  QPointer<ChapterDownloadController> owner_;
};

Button* headButton(const QRectF& frame, const QString& title, const QString& background, QWidget* parent) {
  auto* b = new Button(frame, parent);
  b->setTitle(title);
  b->setTitleFont(UIFont::systemFont(17));
  b->setTitleColor(UIColor::white());
  b->setBackgroundImage(UIImage::named(background));
  return b;
}

}  // namespace

ChapterDownloadController::ChapterDownloadController(const std::shared_ptr<Song>& song, QObject* parent)
    : ViewController(parent), currentSong(song) {
  setModalPresentationStyle(PresentationStyle::OverFullScreen);
  setModalTransitionStyle(TransitionStyle::CrossDissolve);
  // A story that carries its chapters needs no request. One without them starts with an empty
  // list, which requestDidReceiveResponse fills later; a null story leaves the picker empty.
  if (currentSong && !currentSong->chapterSongs.isEmpty()) {
    chapterSongList = currentSong->chapterSongs;
  } else if (currentSong) {
    loadChaptersInfo();
  }
  if (currentSong) downloadedChapters = QivDBUtil::getChapterList(-7, currentSong);
}

// The observer's lambda holds a bare this, so it must be gone before the object is.
ChapterDownloadController::~ChapterDownloadController() { NotificationCenter::defaultCenter().removeObserver(this); }

// Needs a non-null currentSong, which the constructor checks. The view does not exist yet at that
// point, so the code handling the answer must cope with selectAll and chapterTabelView being null.
void ChapterDownloadController::loadChaptersInfo() {
  ApiWenloGetAudioInfoHelper request(QStringLiteral("request"));
  request.addParam(currentSong->songId, QStringLiteral("audio_id"));
  request.sendRequestWithXMLDelegate(this);
}

void ChapterDownloadController::loadView() {
  auto* v = new PickerBackdrop(this);
  v->setObjectName(QStringLiteral("chapterDownloadPicker"));
  v->setBackgroundColor(QColor(0, 0, 0, 128));
  setView(v);

  // touchesBegan repeats these edges as plain numbers, 120 + 784 = 904 and 60 + 648 = 708, so both
  // places must change together.
  showView = new View(QRectF(120, 60, 784, 648), v);
  showView->setObjectName(QStringLiteral("showView"));
  showView->setCornerRadius(20);
  showView->setBackgroundColor(kPanelColour);

  headView = new View(QRectF(0, 0, 784, 60), showView);
  headView->setObjectName(QStringLiteral("headView"));
  headView->setBackgroundColor(kPanelColour);

  auto* label = new Label(QRectF(40, 15, 40, 30), headView);
  label->setText(QStringLiteral("全选"));
  label->setFont(UIFont::boldSystemFont(17));
  label->setTextColor(UIColor::grey(0.45));
  label->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  selectAll = new Button(QRectF(90, 18, 23, 23), headView);
  selectAll->setObjectName(QStringLiteral("selectAll"));
  selectAll->setImage(UIImage::named(QStringLiteral("chapterDownloadView_selecteAllUnselected")));
  selectAll->setImage(UIImage::named(QStringLiteral("chapterDownloadView_selecteAllSelected")), Button::Selected);
  selectAll->setImage(UIImage::named(QStringLiteral("chapterDownloadView_selecteAllSelected")),
                      Button::Selected | Button::Highlighted);
  selectAll->addTarget(this, [this](Button* b) { selectAllClicked(b); });

  Button* cancelButton = headButton(QRectF(687, 14, 77, 31), QStringLiteral("取消"),
                                    QStringLiteral("chapterDownloadView_cancel"), headView);
  cancelButton->setObjectName(QStringLiteral("cancelButton"));
  cancelButton->setTitleColor(UIColor::rgb255(74, 90, 106));
  cancelButton->addTarget(this, [this](Button*) { cancel(); });
  Button* okButton = headButton(QRectF(600, 14, 77, 31), QStringLiteral("确定"),
                                QStringLiteral("chapterDownloadView_OK"), headView);
  okButton->setObjectName(QStringLiteral("okButton"));
  okButton->addTarget(this, [this](Button*) { downloadChapters(); });
  // Escape cancels as the cancel button does, Enter confirms as 确定 does.
  EscapeKey::tapsButton(cancelButton);
  EscapeKey::setDefaultAction(cancelButton, [this] { downloadChapters(); });

  chapterTabelView = new TableView(QRectF(0, 60, 784, 588), showView);
  chapterTabelView->setObjectName(QStringLiteral("chapterTabelView"));
  chapterTabelView->setSeparatorStyle(TableView::SeparatorStyle::SingleLine);
  chapterTabelView->setSeparatorColor(UIColor::rgb255(193, 219, 223));
  chapterTabelView->setBackgroundColor(UIColor::white());
  chapterTabelView->setRowHeight(70);
  chapterTabelView->setDataSource(this);
  chapterTabelView->setTableDelegate(this);
  // The reload must come first, as it finds the disabled rows and sets the box from the still
  // empty selection. With five chapters of which two are downloaded, 0 is not 3, so the box is
  // off; the simulated click then turns it on and selects the other three.
  reloadTableView();
  selectAllClicked(selectAll);

  NotificationCenter::defaultCenter().addObserver(this, Notifications::ChangePlayViewDownloadButton,
                                                  [this](const Notification&) { reloadTableView(); });
}

// Asks for the live state instead of disableIndexes, so a chapter that began downloading since the
// last reload is refused as well.
bool ChapterDownloadController::isSelectableAt(qint64 index) const {
  if (index < 0 || index >= chapterSongList.size()) return false;
  return ChapterDownloadSongCell::downloadStateOf(chapterSongList[index]) == -3;
}

void ChapterDownloadController::reloadTableView() {
  // Asked afresh of each row, so that a chapter completed while the picker is
  // open is disabled for the select-all check too, whether or not its record
  // was stored with the story.
  if (currentSong) downloadedChapters = QivDBUtil::getChapterList(-7, currentSong);
  disableIndexes.clear();
  for (qint64 i = 0; i < chapterSongList.size(); ++i)
    if (ChapterDownloadSongCell::downloadStateOf(chapterSongList[i]) == 0) disableIndexes.insert(i);
  // Runs after disableIndexes is rebuilt, since it drops chosen rows that are now disabled or lie
  // past the end of a shorter list. erase returns the next iterator, so only a kept row advances
  // it.
  for (auto it = selectedChapterIndexes.begin(); it != selectedChapterIndexes.end();) {
    if (disableIndexes.contains(*it) || *it >= chapterSongList.size()) it = selectedChapterIndexes.erase(it);
    else ++it;
  }
  updateSelectAllCheck();
  if (chapterTabelView) chapterTabelView->reloadData();
}

void ChapterDownloadController::updateSelectAllCheck() {
  if (!selectAll) return;
  // Comparing sizes counts on the selection holding no disabled rows. With ten chapters and two
  // disabled, eight chosen ticks the box and seven clears it.
  selectAll->setSelected(selectedChapterIndexes.size() == chapterSongList.size() - disableIndexes.size());
}

void ChapterDownloadController::chooseAllSelectable() {
  selectedChapterIndexes.clear();
  for (qint64 i = 0; i < chapterSongList.size(); ++i)
    if (!disableIndexes.contains(i)) selectedChapterIndexes.insert(i);
}

// Flips the box first and then follows it: on selects the rows outside disableIndexes, off leaves
// the selection empty. The reload redraws the visible ticks through cellForRowAtIndexPath.
void ChapterDownloadController::selectAllClicked(Button* sender) {
  if (!sender) return;
  sender->setSelected(!sender->isSelected());
  selectedChapterIndexes.clear();
  if (sender->isSelected()) chooseAllSelectable();
  if (chapterTabelView) chapterTabelView->reloadData();
}

qint64 ChapterDownloadController::numberOfRowsInSection(TableView*, qint64) { return chapterSongList.size(); }

TableViewCell* ChapterDownloadController::cellForRowAtIndexPath(TableView* table, const IndexPath& path) {
  auto* cell = qobject_cast<ChapterDownloadSongCell*>(table->dequeueReusableCellWithIdentifier(kChapterCellId));
  if (!cell) cell = new ChapterDownloadSongCell(kChapterCellId);
  cell->setObjectName(QStringLiteral("chapterRow_%1").arg(path.row));
  // Comes before setChosen because it decides rowEnabled. A reused cell may still show the tick of
  // its former row, so an enabled row is given its own, chosen or not.
  cell->setSongData(chapterSongList.value(path.row));
  if (cell->rowEnabled) cell->setChosen(selectedChapterIndexes.contains(path.row));
  return cell;
}

// The set, not the cell, decides the new tick, so the tap counts even when no cell is returned for
// the row.
void ChapterDownloadController::didSelectRowAtIndexPath(TableView* table, const IndexPath& path) {
  table->deselectRowAtIndexPath(path, false);
  if (!isSelectableAt(path.row)) return;
  auto* cell = qobject_cast<ChapterDownloadSongCell*>(table->cellForRowAtIndexPath(path));
  const bool chosen = !selectedChapterIndexes.contains(path.row);
  if (chosen) selectedChapterIndexes.insert(path.row);
  else selectedChapterIndexes.remove(path.row);
  if (cell) cell->setChosen(chosen);
  updateSelectAllCheck();
}

void ChapterDownloadController::showOverlay(const QString& text, bool animated, double seconds) {
  if (!isViewLoaded()) return;
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(view(), animated);
  hud->setMode(ProgressHUD::Mode::Text);
  hud->setLabelText(text);
  hud->hide(animated, seconds);
}

// Checks the selection and the network before anything is stored or queued. The count returned by
// downloadSongs picks the ending: above zero closes the picker, zero shows the nothing-to-download
// message, and a negative count shows nothing here and leaves the picker open.
void ChapterDownloadController::downloadChapters() {
  if (selectedChapterIndexes.isEmpty()) {
    showOverlay(QStringLiteral("没有可下载的章节"), false, 1.0);
    return;
  }
  if (QivConfigUtil::NotReachable()) {
    showOverlay(QStringLiteral("似乎已断开与互联网的连接"), false, 1.0);
    return;
  }
  if (currentSong && QivSongUtil::isSongMultichapter(currentSong) && !currentSong->chapterSongs.isEmpty())
    QivDBUtil::addSong(currentSong);
  // A QSet has no order, so the positions are sorted to hand the chapters over in list order: {4,
  // 0, 2} becomes 0, 2, 4.
  QList<qint64> positions(selectedChapterIndexes.begin(), selectedChapterIndexes.end());
  std::sort(positions.begin(), positions.end());
  QList<AudioPtr> chosen;
  for (qint64 i : positions)
    if (i < chapterSongList.size() && chapterSongList[i]) chosen << chapterSongList[i];
  const qint64 n = AppDelegate::shared()->downloadSongs(chosen, isViewLoaded() ? view() : nullptr, 3,
                                                        QStringLiteral("multiple down chapters"));
  if (n > 0) {
    // The overlay goes with the picker's view, so it is shown on the screen below.
    QWidget* below = presentingViewController() && presentingViewController()->isViewLoaded()
                         ? presentingViewController()->view()
                         : (isViewLoaded() ? view() : nullptr);
    if (below) {
      ProgressHUD* hud = ProgressHUD::showHUDAddedTo(below, true);
      hud->setMode(ProgressHUD::Mode::Text);
      hud->setLabelText(QStringLiteral("%1个故事加入下载").arg(n));
      hud->hide(true, 0.6);
    }
    selectedChapterIndexes.clear();
    cancel();
  } else if (n == 0) {
    showOverlay(QStringLiteral("没有可下载的章节"), false, 1.0);
  }
}

// closing_ is set once and not reset, so a second touch or key during the fade does not dismiss
// again.
void ChapterDownloadController::cancel() {
  if (closing_) return;
  closing_ = true;
  if (presentingViewController()) dismissViewControllerAnimated(true);
}

void ChapterDownloadController::touchesBegan(const QPoint& point) {
  // The comparisons are strict: (121, 61) is inside, while (120, 300), on the edge, closes the
  // picker.
  const bool inPanel = point.x() > 120 && point.x() < 904 && point.y() > 60 && point.y() < 708;
  if (!inPanel) cancel();
}

void ChapterDownloadController::viewWillDisappear(bool) {
  NotificationCenter::defaultCenter().removeObserver(this);
}

// Leaves the list untouched unless the answer is a fault-free reply to this method whose audio is
// a map marked as multi-chapter. The mark is compared as text, so a number 1 and a string "1" both
// pass.
void ChapterDownloadController::requestDidReceiveResponse(const XmlRpcRequest& request,
                                                          const XmlRpcResponse& response) {
  if (response.isFault() || request.method() != ApiWenloGetAudioInfoHelper::methodName()) return;
  ApiWenloGetAudioInfoHelper answer(QStringLiteral("response"));
  answer.setResponse(response);
  if (answer.checkHttpResponse() != 0) return;
  const QVariantMap result = answer.resultMap();
  const QVariant audio = result.value(QStringLiteral("audio"));
  if (audio.isNull() || audio.typeId() != QMetaType::QVariantMap) return;
  if (audio.toMap().value(QStringLiteral("is_multichapter")).toString() != QLatin1String("1")) return;
  SongPtr story = Song::buildSongObjectForDict(audio, result.value(QStringLiteral("audio_domain")).toString());
  // Without a usable story currentSong becomes null, which reloadTableView and downloadChapters
  // allow for by skipping their store calls.
  if (!story || story->sid == -1) {
    currentSong.reset();
    return;
  }
  currentSong = story;
  // Must be replaced before the reload, which checks positions against it. If the view is not
  // loaded yet, the null pointers skip the drawing and loadView later starts from this list.
  chapterSongList = story->chapterSongs;
  reloadTableView();
  if (selectAll && selectAll->isSelected()) {
    chooseAllSelectable();
    if (chapterTabelView) chapterTabelView->reloadData();
  }
}

void ChapterDownloadController::requestDidFailWithError(const XmlRpcRequest&, const NetworkError& error) {
  ApiBaseHelper::reportRequestFailure(error);
}
