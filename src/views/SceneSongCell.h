#pragma once
#include <QPointer>
#include <QString>
#include <memory>

#include "platform/ui/TableViewCell.h"
#include "views/SceneCellDelegate.h"

class AlertView;
class Button;
class ImageView;
class Label;
class PurchaseGoods;
class Song;
class View;
class cellPanel;

// The story row that nearly every story list shows, 114 points high and laid
// out for an 820-point pane: cover, download mark and name, age line,
// chapter-count (or payment) line, an extra line (resume chapter, file size),
// a like or listener count, the download and play buttons, and a toggle that
// slides out the action panel (favourite, add to scenes or delete).
//
// The list kind code given at construction fixes the layout, the view name
// of the row's statistics and the label of its usage events:
//   -1 downloaded        add button in the download slot, panel: favourite + delete, extra line
//   -2 recently played   download button, panel: favourite + add, extra line
//   -3 favourites, -4 scene or catalogue list, -5 store search
//                        like line, download button, panel: favourite + add
//   -9 bought stories    download button, panel: favourite + add
//   -10 same-age list    listener line, no age line, download button, panel: favourite + add
//   any other code       no download button and no panel
//
// A list makes rows with the reuse identifier "SongCell", sets itself as the
// delegate, attaches its own handler to showMoreBtn (keeping at most one
// panel out) and fills a row each time the table asks for it. The row
// observes nothing: its marks change only when its owner fills it again.
//
// Files: SceneSongCell.cpp (building, filling, marks), SceneSongCellActions.cpp
// (what the buttons do).
class SceneSongCell : public TableViewCell {
  Q_OBJECT
 public:
  // initWithStyle:type:reuseIdentifier:
  SceneSongCell(Style style, qint64 type, const QString& reuseIdentifier = QStringLiteral("SongCell"),
                QWidget* parent = nullptr);
  ~SceneSongCell() override;

  // --- kind codes --------------------------------------------------------------
  // The view name of a list kind code ("unkown" outside the table).
  static QString viewNameForCellType(qint64 cellType);
  // The label of the row's "audio_play" event (empty outside the table).
  static QString usageLabelForCellType(qint64 cellType);
  // The view name of the row's own cellType (the argument plays no part).
  QString getCurrentViewFromCellType(qint64 ignored = 0) const;

  // --- filling -------------------------------------------------------------------
  // setSongData:inView:withListType:withRowNumber: (the view plays no part).
  void setSongData(const std::shared_ptr<Song>& song, QWidget* view, qint64 listType, qint64 rowNumber);
  // setPurchaseGoodsData:inView:withListType:withRowNumber: (bought stories, -9).
  void setPurchaseGoodsData(const std::shared_ptr<PurchaseGoods>& goods, QWidget* view, qint64 listType,
                            qint64 rowNumber);
  // Download mark: 0 downloaded, -1 downloading, -2 partly downloaded, -3 none;
  // any other value changes nothing.
  void changeSongState(qint64 state);
  // The mark now shown (-3 while hidden).
  qint64 songState() const { return songState_; }

  // --- the action panel ------------------------------------------------------------
  void outMoreButtonViewAnimated(bool animated);
  void inMoreButtonViewAnimated(bool animated);
  bool isMoreButtonViewOut() const;

  // --- button actions --------------------------------------------------------------
  void playBtnClick(Button* sender);
  void downLoadBtnClick(Button* sender);
  void addToListBtnClick(Button* sender);
  void favBtnClick(Button* sender);
  void deleteClick(Button* sender);
  // The two halves of the favourite switch: the store change on a worker,
  // then the follow-ups on the main thread.
  void favSong();
  void unFavSong();
  // The answer of the delete question: 0 cancels, any other posts
  // "songListChanged" with the row's story (user info: "songId", "sid").
  void alertViewClickedButtonAtIndex(int buttonIndex);

  // --- owner ----------------------------------------------------------------------
  SceneCellDelegate* delegate() const;
  void setDelegate(SceneCellDelegate* d);

  // --- state ----------------------------------------------------------------------
  std::shared_ptr<Song> song;
  qint64 cellType = 0;
  qint64 listType = 0;  // -5: a category of the user's downloaded stories (plays with -8)
  qint64 rowNumber = 0;
  QString UMEventStr;

  // --- views (null when the kind has none) -------------------------------------------
  ImageView* iconView = nullptr;
  ImageView* songStateImage = nullptr;
  Label* nameLabel = nullptr;
  Label* ageLabel = nullptr;
  Label* taxonomyLabel = nullptr;
  Label* optionalInfoLabel = nullptr;
  Label* favLabel = nullptr;
  Label* sameAgePlayLabel = nullptr;
  ImageView* favIcon = nullptr;        // the thumb before the like count
  ImageView* sameAgePlayIcon = nullptr;  // the picture before the listener count
  Button* playBtn = nullptr;
  Button* downloadBtn = nullptr;
  Button* addToListBtn = nullptr;
  Button* deleteBtn = nullptr;
  Button* favBtn = nullptr;
  Button* showMoreBtn = nullptr;
  cellPanel* moreButtonView = nullptr;
  View* segLine = nullptr;
  QPointer<AlertView> deleteAlert;

  // Where the name line starts while the mark is hidden and while it shows.
  static constexpr qreal kNameX = 130;
  static constexpr qreal kNameXWithMark = 152;

 protected:
  void layoutSubviews() override;

 private:
  Label* makeLabel(const QRectF& frame, qreal fontSize, bool bold, const QColor& color);
  Button* makeButton(const QRectF& frame, const QString& image, void (SceneSongCell::*action)(Button*),
                     QWidget* parent);
  void buildDownloadButtonAndPanel(bool withDelete);
  void buildExtraLine();
  void fillPlayFavouriteAndDownload();
  // The play button's mark: the waveform while the row's story plays, the
  // play picture otherwise (also while it is paused).
  void refreshPlayingMark();
  void placeCountLines(qreal baseLine);
  void setNameX(qreal x);
  // The view that carries the row's toasts: the root screen's, else the window.
  QWidget* hostView() const;
  static QWidget* rootView();
  static void finishFavouriteSwitch(const QPointer<SceneSongCell>& row, const std::shared_ptr<Song>& story,
                                    bool favourite, bool done);

  SceneCellDelegate* delegate_ = nullptr;
  QPointer<QObject> delegateObject_;
  QPointer<QObject> markFollows_;  // the player whose play and pause the mark follows
  bool delegateIsObject_ = false;
  qint64 songState_ = -3;
};
