/*
 * Turns a text into table rows and moves a mark along them as the play position advances. initLRC
 * fills one of two lists, and lyricsMove tells rowCount, rowText and the cells which one to read,
 * so flag and list must change together before a reload. Position ticks enter at displaySondWord,
 * which finds the row and leaves redrawing and scrolling to updateLrcTableView. A label with the
 * table's frame takes its place while there is no text to show.
 */
#include "player/SongLyricsView.h"

#include <QFontMetrics>
#include <QScroller>

#include "app/AppDelegate.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "player/SongViewController.h"

namespace {
const QString kLyricCellId = QStringLiteral("LRCCell");
constexpr qreal kFontSize = 21;

// A row: its text centred and wrapped, on a clear background.
class LyricCell : public TableViewCell {
 public:
  LyricCell() : TableViewCell(Style::Default, kLyricCellId) {
    setSelectionStyle(SelectionStyle::None);
    setBackgroundColor(UIColor::clear());
    text = new Label(contentView());
    text->setObjectName(QStringLiteral("lyricRowText"));
    text->setNumberOfLines(0);
    text->setTextAlignment(Qt::AlignCenter);
    text->setBackgroundColor(UIColor::clear());
  }
  Label* text = nullptr;

 protected:
  // The table decides the cell's size, so the label is fitted again on each resize.
  void resizeEvent(QResizeEvent* e) override {
    TableViewCell::resizeEvent(e);
    text->setFrame(QRectF(0, 0, width(), height()));
  }
};
}  // namespace

SongLyricsView::SongLyricsView(const QRectF& frame, QWidget* parent) : View(frame, parent) {
  setObjectName(QStringLiteral("songLyricsView"));
  setBackgroundColor(UIColor::clear());
  const qreal w = frame.width(), h = frame.height();
  background_ = new ImageView(QRectF(0, 0, w, h), this);
  background_->setImage(UIImage::named(QStringLiteral("playPanel_lyricField")));
  background_->setContentMode(ImageView::ContentMode::Center);

  lrcTableView = new TableView(QRectF(10, 30, w - 20, h - 50), this);
  lrcTableView->setObjectName(QStringLiteral("lrcTableView"));
  lrcTableView->setBackgroundColor(UIColor::clear());
  lrcTableView->setSeparatorStyle(TableView::SeparatorStyle::None);
  lrcTableView->setDataSource(this);
  lrcTableView->setTableDelegate(this);

  lyricsLabel = new Label(QRectF(10, 30, w - 20, h - 50), this);
  lyricsLabel->setObjectName(QStringLiteral("lyricsLabel"));
  lyricsLabel->setBackgroundColor(UIColor::clear());
  lyricsLabel->setFont(UIFont::systemFont(kFontSize));
  lyricsLabel->setTextColor(Qt::black);
  lyricsLabel->setNumberOfLines(0);
  lyricsLabel->setTextAlignment(Qt::AlignCenter);
  lyricsLabel->setUserInteractionEnabled(true);
  tap_ = new TapGestureRecognizer([this](TapGestureRecognizer*) { loadLyricsAgain(); }, lyricsLabel);
  tap_->attachTo(lyricsLabel);
}

void SongLyricsView::initLRC(const QString& text) {
  const LrcParser::Result parsed = LrcParser::parse(text);
  timeArray = parsed.lines;
  lyricsMove = parsed.timed;
  // A timed text leaves the plain rows untouched; they are not read while lyricsMove is true.
  if (!lyricsMove) LRCArray = parsed.plainLines;
  addLyricssucceed();
}

void SongLyricsView::clearLyrics() {
  timeArray.clear();
  LRCArray.clear();
  // With the flag off, rowCount reads the emptied plain list, and displaySondWord ignores ticks
  // until a timed text arrives.
  lyricsMove = false;
  lrcLineNumber = 0;
  if (lrcTableView) lrcTableView->reloadData();
}

void SongLyricsView::addLyricsFailed() {
  if (lrcTableView) lrcTableView->hide();
  lyricsLabel->setText(QString::fromUtf8(kFailedText));
  lyricsLabel->show();
  lyricsLabel->raise();
}

void SongLyricsView::showLoading() {
  clearLyrics();
  // Borrowed for hiding the list and raising the label. Its text must be replaced afterwards,
  // because loadLyricsAgain recognises a failure by the label's wording.
  addLyricsFailed();
  lyricsLabel->setText(QString::fromUtf8(kLoadingText));
}

void SongLyricsView::addLyricssucceed() {
  lyricsLabel->hide();
  lrcTableView->show();
  updateLrcTableView(0, false);  // a new text starts at its top at once
}

void SongLyricsView::displaySondWord(float seconds, bool animated) {
  if (!lyricsMove || timeArray.isEmpty()) return;
  const int row = LrcParser::rowForPosition(timeArray, seconds);
  // No row belongs to this position, so the present mark stays.
  if (row < 0) return;
  // The line of the last tick, still marked and in sight: nothing to draw again.
  const IndexPath path = IndexPath::forRow(row);
  // All three conditions are needed. If the user has scrolled the marked row out of sight, the
  // next tick fails the last one and brings it back.
  if (row == lrcLineNumber && lrcTableView->indexPathForSelectedRow() == path &&
      lrcTableView->indexPathsForVisibleRows().contains(path))
    return;
  updateLrcTableView(row, animated);
}

void SongLyricsView::updateLrcTableView(qint64 row, bool animated) {
  // Set before the reload, as the cells compare their row with it to choose colour and font.
  lrcLineNumber = row;
  lrcTableView->reloadData();
  // Only rows that exist are selected and scrolled to.
  if (row >= 0 && row < rowCount())
    lrcTableView->selectRowAtIndexPath(IndexPath::forRow(row), animated, TableView::ScrollPosition::Middle);
}

void SongLyricsView::settle() {
  if (!lrcTableView || lrcTableView->scroller()->state() == QScroller::Inactive) return;
  lrcTableView->stopScrolling();
  // The bounds are checked against the present rows, since the text may have changed after the row
  // was marked.
  const IndexPath marked = lrcTableView->indexPathForSelectedRow();
  if (marked.row >= 0 && marked.row < rowCount())
    lrcTableView->scrollToRowAtIndexPath(marked, TableView::ScrollPosition::Middle, false);
}

void SongLyricsView::loadLyricsAgain() {
  // Only the failure label asks again; the loading label waits.
  if (lyricsLabel->text() != QString::fromUtf8(kFailedText)) return;
  if (SongViewController* engine = AppDelegate::shared()->songVC) engine->loadAudioTextContent();
}

QString SongLyricsView::rowText(qint64 row) const {
  // A row outside the list gives an empty string for both kinds of text, and so the smallest
  // height.
  if (lyricsMove) return row >= 0 && row < timeArray.size() ? timeArray.at(row).text : QString();
  return LRCArray.value(row);
}

qreal SongLyricsView::rowHeight(qint64 row) const {
  const QString text = rowText(row);
  if (text.isEmpty() || text == QLatin1String("\r")) return 10;
  const QFontMetrics fm(UIFont::systemFont(kFontSize));
  // Without the table, the view's width less 20 is used, the same inset the constructor gives the
  // table.
  const int width = lrcTableView ? lrcTableView->width() : this->width() - 20;
  // The great height only leaves room for wrapping; the width is what counts. A text measured at
  // 50 gives a row of 60.
  const QRect r = fm.boundingRect(QRect(0, 0, width, 9999), Qt::TextWordWrap | Qt::AlignHCenter, text);
  return r.height() + 10;
}

TableViewCell* SongLyricsView::cellForRowAtIndexPath(TableView* table, const IndexPath& path) {
  // Only LyricCell objects are created under this identifier, so the cast holds.
  auto* cell = static_cast<LyricCell*>(table->dequeueReusableCellWithIdentifier(kLyricCellId));
  if (!cell) cell = new LyricCell();
  cell->text->setText(rowText(path.row));
  // Every branch sets both colour and font, because a recycled cell may still have the bold look
  // of the marked row.
  if (!lyricsMove) {
    cell->text->setTextColor(UIColor::rgb255(14, 149, 155));
    cell->text->setFont(UIFont::systemFont(kFontSize));
  } else if (path.row == lrcLineNumber) {
    cell->text->setTextColor(UIColor::rgbF(0, 0.63, 0.64));
    cell->text->setFont(UIFont::boldSystemFont(kFontSize));
  } else {
    cell->text->setTextColor(UIColor::grey(0.52));
    cell->text->setFont(UIFont::systemFont(kFontSize));
  }
  return cell;
}
