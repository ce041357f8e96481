#pragma once
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "catalog/SongInfoViewDelegate.h"
#include "model/Song.h"
#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/services/SharePanel.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "views/ErrorPageView.h"

class Button;
class ImageView;
class InforBriefView;
class Label;
class ScrollView;
class TextBlockView;
class View;

// The story detail popup: a rounded 784 x 648 box in the middle of the dimmed
// screen. Its head shows the story's cover, name, categories, age and size
// with the actions (download all, add to scenes, favourite, like, share) and
// the play button; its body holds the chapters (multi-chapter stories only),
// details and related tabs.
//
// Opened with a story in hand by the lists (their list kind code), or with an
// id (-11) by pushes, banners and server messages. With -11 the popup plays by
// itself; otherwise it hands plays to its delegate, the opening list.
//
// Files: SongInfoViewController.cpp (opening, loading, failures, dismissal),
// ...Head.cpp (the head and its actions), ...Body.cpp (tabs and details),
// ...Lists.cpp (chapters and related), ...Share.cpp (the share content).
class SongInfoViewController : public ViewController,
                               public XmlRpcConnectionDelegate,
                               public ErrorPageViewDelegate,
                               public TableViewDataSource,
                               public TableViewDelegate,
                               public SharePanelDelegate {
  Q_OBJECT
 public:
  // A story in hand (initWithTheSong:withCellType:); the popup works on a copy.
  SongInfoViewController(const SongPtr& song, qint64 cellType, QObject* parent = nullptr);
  // A story known by its text id only (initWithTheSongId:withCellType:).
  SongInfoViewController(const QString& songId, qint64 cellType, QObject* parent = nullptr);
  SongInfoViewController(qint64 songId, qint64 cellType, QObject* parent = nullptr)
      : SongInfoViewController(QString::number(songId), cellType, parent) {}
  ~SongInfoViewController() override;

  SongInfoViewDelegate* delegate() const;
  void setDelegate(SongInfoViewDelegate* d);

  // --- state ------------------------------------------------------------------
  SongPtr currentSong;
  qint64 cellType = 0;
  QList<ChapterPtr> chapterSongList;
  bool isShareViewPresent = false;
  bool isLoadingComment = false;
  QPointer<View> showView;
  QPointer<ErrorPageView> errorPage;

  // --- the head -----------------------------------------------------------------
  QPointer<View> headView;
  QPointer<ImageView> songIcon;
  QPointer<Label> nameLabel;
  QPointer<Label> taxonomy;
  QPointer<Label> ageLabel;
  QPointer<Label> fileSizeLable;
  QPointer<Button> downAllBtn;
  QPointer<Button> addToListButton;
  QPointer<Button> favButton;
  QPointer<Button> commentBtn;
  QPointer<Button> shareButton;
  QPointer<Button> playAllBtn;
  QPointer<Label> continuePlayLabel;

  // --- the body -------------------------------------------------------------------
  QPointer<View> songBtnsPanel;
  QPointer<Button> songListBtn;
  QPointer<Button> songInfoBtn;
  QPointer<Button> songRelateBtn;
  QPointer<TableView> songTabelView;
  QPointer<ScrollView> inforScrollView;
  QPointer<ScrollView> relateScrollView;
  QPointer<InforBriefView> introPanel;
  QPointer<InforBriefView> editorCommentPanel;
  QPointer<InforBriefView> signPanel;
  QPointer<Label> writerName;
  QPointer<Label> authorName;
  QPointer<TextBlockView> introTextView;
  QPointer<TextBlockView> editorCommentTextView;
  QPointer<InforBriefView> relateClosePanel;
  QPointer<InforBriefView> recommendPanel;
  QStringList tagsArray;
  QVariantList relateSongsArray;
  QVariantList recommendSongsArray;

  // --- loading and refreshing --------------------------------------------------------
  void loadAudioInfoWithAudioId(const QString& audioId);
  void reloadSongInfoView();
  // "ChangeToSongPlaying" and "ChangePlayViewDownloadButton".
  void updateSongInfoView();
  void updateHeadView();
  void updateButtonState();

  // --- head actions ---------------------------------------------------------------------
  void playAllBtnClick();
  void downAllBtnClick();
  void addAllBtnClick();
  void addSongToFavList();
  void commendSong();
  void setDiggTimesRequsest();
  void showLoginEnterMethod();
  void shareSong();
  // Kind -11: plays the story (from the chapter, when given) as its own queue.
  void playSingleSong(const ChapterPtr& chapter);
  // A touch on the popup's view outside the box dismisses the popup.
  void touchesBegan(const QPoint& point);

  // --- body --------------------------------------------------------------------------------
  void dressBodyView();
  void updateBodyView();
  void reloadChapterCell();
  void songListBtnClick();
  void songInfoBtnClick();
  void songRelateBtnClick();
  void tagBtnAction(Button* sender);
  void pushRelateSong(Button* sender);
  void pushRecommendSong(Button* sender);
  // A chapter row's tap.
  void didSelectChapterAtRow(qint64 row);

  // --- rules shared with the tests ------------------------------------------------------------
  // The download button's picture for a story.
  static QString downloadImageNameFor(const SongPtr& song);
  // Where a tag button of the given width goes after the previous one.
  static QRectF tagButtonFrame(const QRectF& previous, qreal width);
  // Height of a related grid of n stories.
  static qreal relatedPanelHeight(qsizetype n);
  // Whether an item may be played now: on Wi-Fi, or with its audio on the
  // device (a multi-chapter story when all its chapters are).
  static bool canPlayNow(const AudioPtr& item);

  // --- share content ---------------------------------------------------------------------
  static QString shareTextFor(const QString& name);
  static QString shareTextWithPageFor(const QString& name, const QString& page);
  // "page#wechat_music_url=HEX" of the absolute play address (a multi-chapter
  // story's first chapter's); empty without a play address.
  static QString musicLinkForSong(const SongPtr& song);
  void didSelectSnsPlatform(const QString& platform, ShareData& data) override;
  void didCloseSharePanel() override;
  QPointer<SharePanel> sharePanel;

  // --- server answers and the error page ----------------------------------------------------
  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;
  void requestDidFinishWithoutAnswer(const XmlRpcRequest& request) override;
  QWidget* viewToShowErrorPage() override;
  void resendRequest() override;

  // --- chapter table ---------------------------------------------------------------------
  qint64 numberOfRowsInSection(TableView*, qint64 section) override;
  TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& path) override;
  qreal heightForRowAtIndexPath(TableView*, const IndexPath&) override { return 60; }
  void didSelectRowAtIndexPath(TableView* table, const IndexPath& path) override;

 signals:
  // The popup has been dismissed (a tap outside the box, a tag tap).
  void dismissed();

 protected:
  void loadView() override;
  void viewDidLoad() override;

 private:
  void commonInit();
  void dressHeadView();
  void applyDownloadImage();
  void applyPlayRule(bool withContinueNote);
  bool playByKind(const AudioPtr& item, const ChapterPtr& chapter);
  void showTextOverlay(const QString& text, double seconds, bool animated);
  void showLoadingOverlay();
  void hideLoadingOverlay();
  void dismissPopup(std::function<void()> afterwards = {});
  // Body pieces.
  void initInfoMenuPanel();
  void initRelateScrollPanel();
  void initInforScrollView();
  void initSongTableView();
  void removeBody();
  void selectTab(Button* tab, QWidget* content);
  Button* makeTab(const QString& title, qreal x, qreal width);
  void updateSongInfoPanel();
  void updateSongRelatedPanel();
  void changeIntroViewHight();
  void changeEditorCommentViewHight();
  void styleTextView(TextBlockView* view, const QString& text);
  void layoutInforContent();
  Button* creatButtonWithTitel(const QString& title, const QRectF& beforeFrame);
  void layoutRelatedGrid(InforBriefView* panel, const QVariantList& items, bool sameSeries);
  void openRelatedStory(const QVariantList& list, int index);
  void failedRequest(const QString& method, const NetworkError& error);

  QPointer<QObject> delegateObject_;
  SongInfoViewDelegate* delegate_ = nullptr;
  bool delegateIsObject_ = false;
  bool bodyBuilt_ = false;
  bool infoArrived_ = false;  // a story record came in (perhaps before the view)
  bool dismissing_ = false;
};
