#pragma once
#include <QList>
#include <QPointer>
#include <QStringList>

#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "player/LrcParser.h"

class ImageView;
class Label;
class TapGestureRecognizer;

// The text of the playing story beside its cover in the now-playing view: a
// timed text one line per row, the row being spoken coloured, bold and kept in
// the middle; a plain text line by line. While a text loads, or after its
// loading failed, a centred label stands in for the list; a tap on the label
// after a failure asks the engine for the text again.
//
// The view parses and shows; the engine hands it the texts and the play
// position.
class SongLyricsView : public View, public TableViewDataSource, public TableViewDelegate {
  Q_OBJECT
 public:
  static constexpr const char* kFailedText = "歌词加载失败，请点击重试";
  static constexpr const char* kLoadingText = "歌词加载中...";

  explicit SongLyricsView(const QRectF& frame, QWidget* parent = nullptr);

  // --- state ---------------------------------------------------------------------
  bool lyricsMove = false;       // the text is timed
  QList<LyricLine> timeArray;    // the timed rows, in the order of the text
  QStringList LRCArray;          // the plain rows
  qint64 lrcLineNumber = 0;      // the highlighted row
  QPointer<TableView> lrcTableView;
  QPointer<Label> lyricsLabel;

  // Parses the text, fills the rows, shows the list and highlights row 0.
  void initLRC(const QString& text);
  // No rows any more (an item whose text has not come yet); the label stays.
  void clearLyrics();
  // Hides the list and shows the failure label.
  void addLyricsFailed();
  // Shows the loading label over an empty list.
  void showLoading();
  void addLyricssucceed();
  // Highlights the row for the play position (seconds), timed texts only,
  // scrolled to with a slide, or at once (a view coming back into sight).
  void displaySondWord(float seconds, bool animated = true);
  void updateLrcTableView(qint64 row, bool animated = true);
  // A slide to the marked line under way ends there at once (the view goes
  // out of sight).
  void settle();
  // The label's tap after a failure: the engine loads the text again.
  void loadLyricsAgain();

  qint64 rowCount() const { return lyricsMove ? timeArray.size() : LRCArray.size(); }
  QString rowText(qint64 row) const;
  // Height of a row: the text's height at the table's width + 10; 10 for an
  // empty row or a lone "\r".
  qreal rowHeight(qint64 row) const;

  // --- table ------------------------------------------------------------------------
  qint64 numberOfRowsInSection(TableView*, qint64) override { return rowCount(); }
  TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& path) override;
  qreal heightForRowAtIndexPath(TableView*, const IndexPath& path) override { return rowHeight(path.row); }

 private:
  QPointer<ImageView> background_;
  TapGestureRecognizer* tap_ = nullptr;
};
