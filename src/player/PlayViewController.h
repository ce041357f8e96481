#pragma once
#include <QPointer>
#include <QString>

#include "model/Audio.h"
#include "model/Song.h"
#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/services/SharePanel.h"
#include "platform/ui/ViewController.h"

class Button;
class ImageView;
class Label;
class SongLyricsView;
class SongViewController;
class View;

// The now-playing view: the cover of the playing story or chapter in its
// frame, its name, the lyrics view that slides in from the right, and the row
// of actions (favourite, download, details, add to scenes, like, share) with a
// hide button. One for the life of the application (the hub's playVC); the
// engine hands it every item it loads and slides it over the root screen,
// above the bottom play panel.
//
// Two items matter: the shown item (currentSong, a copy handed over with
// reloadWithSong) and the engine's playing item at the moment of an action.
//
// Files: PlayViewController.cpp (building, refreshing, slides and the
// engine's feed), ...Actions.cpp (download, favourite, details, scenes, like,
// share).
class PlayViewController : public ViewController, public XmlRpcConnectionDelegate, public SharePanelDelegate {
  Q_OBJECT
 public:
  static constexpr int kWidth = 1024;
  static constexpr int kHeight = 683;
  // The action row's y and the x of each button with the feature switch on
  // and off (-1: hidden).
  static constexpr int kActionRowY = 572;

  explicit PlayViewController(QObject* parent = nullptr);
  ~PlayViewController() override;

  // --- state -----------------------------------------------------------------------
  AudioPtr currentSong;  // the shown item
  bool showLyric = false;
  QPointer<Label> songNameLabel;
  QPointer<ImageView> songImg;
  QPointer<ImageView> songImgDecorator;
  QPointer<View> songOprationPanel;
  QPointer<SongLyricsView> songLyricsView;
  QPointer<Button> lyricButton;
  QPointer<Button> hideButton;
  QPointer<Button> downButton;
  QPointer<Button> favButton;
  QPointer<Button> inforButton;
  QPointer<Button> addSongToScenesBtn;
  QPointer<Button> commentBtn;
  QPointer<Button> shareButton;
  QPointer<SharePanel> sharePanel;

  // Follows the engine: the items it loads, their texts and the play position.
  void attachEngine(SongViewController* engine);

  // --- what others call ----------------------------------------------------------------
  void reloadWithSong(const AudioPtr& item);
  void setCurrentSong(const AudioPtr& item) { currentSong = item; }
  void updateSongInfo();
  void refreshButtons();
  // Slides the view down behind the play panel and out of the view tree.
  void hiddenPlayView();
  // Slides the view up over the root screen (the engine's cover button).
  void showPlayView(QWidget* root, QWidget* footView);

  // --- lyrics slide ----------------------------------------------------------------------
  void toggleLyric();
  void showLyricView();
  void hideLyricView();
  void closeLyricView();

  // --- actions ----------------------------------------------------------------------------
  void downBtnClick();
  void favBtnClick();
  void showInforView();
  void addSongToScenes();
  void commendSong();
  void setDiggTimesRequsestWith(const QString& songId);
  void shareSong();
  void changeDownloadButton();
  void changeFavButton();

  // The story an item belongs to: the item itself, or a chapter's story
  // (its link, else the stored record); null when neither is known.
  static SongPtr baseSongOf(const AudioPtr& item);
  // The image name of the download button for the shown item (refresh order,
  // or the notification's order with downloadingFirst).
  static QString downloadImageNameFor(const AudioPtr& item, bool downloadingFirst);
  // The share title: the story's name, "story-chapter" for a chapter, or
  // "Stoshel" when a name it needs is absent.
  static QString shareTitleFor(const AudioPtr& shown, const SongPtr& base);
  // "page#wechat_music_url=HEX" of the shown item's own play address.
  static QString musicLinkFor(const AudioPtr& shown, const SongPtr& base);

  // --- share panel and server answers --------------------------------------------------------
  void didSelectSnsPlatform(const QString& platform, ShareData& data) override;
  void didCloseSharePanel() override;
  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;

 protected:
  void loadView() override;
  void viewDidLoad() override;

 private:
  void placeLyrics(bool shown);
  void showOverlay(const QString& text, double seconds);
  void presentSheet(ViewController* vc, std::function<void()> completion = {});
  void showLoadingOverlay();
  void hideLoadingOverlay();
  AudioPtr playingItem() const;

  // Whether the lyrics view is on screen (the view shown, the app active).
  bool lyricsInSight() const;
  // Puts the line of the last known play position in place, without a slide.
  void catchUpLyrics();
  QPointer<SongViewController> engine_;
  double playPosition_ = -1;
  bool picturesPrepared_ = false;  // the engine's last play position for the shown item
  QString lyricsFailedFor_;
  // The shown item's text, its loading label or its failure, in the lyrics view.
  void showLyricsOfCurrentSong();  // the item whose text could not be loaded
  bool diggLoading_ = false;
};
