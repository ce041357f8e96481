// What the story row's buttons do: play, download, add to scenes, the
// favourite switch and delete.
#include <QPointer>

#include "api/QivStatClick.h"
#include "model/Folder.h"
#include "app/AppDelegate.h"
#include "app/HomeViewController.h"
#include "download/ChapterDownloadController.h"
#include "download/QivSongUtil.h"
#include "lists/AddSongToScenesController.h"
#include "model/Song.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/services/Analytics.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Toast.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "player/SongPlayPanelView.h"
#include "player/SongViewController.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "views/SceneSongCell.h"

namespace {


// Sheets open over the whole screen with a cross-dissolve; the screen behind
// stays visible.
void presentSheet(ViewController* presenter, ViewController* sheet, std::function<void()> completion = {}) {
  sheet->setModalPresentationStyle(ViewController::PresentationStyle::OverFullScreen);
  sheet->setModalTransitionStyle(ViewController::TransitionStyle::CrossDissolve);
  presenter->presentViewController(sheet, true, std::move(completion));
}

void setPlayPanelFavImage(const QString& image) {
  SongViewController* engine = AppDelegate::shared()->songVC;
  if (engine && engine->songPlayPanelView && engine->songPlayPanelView->favButton)
    engine->songPlayPanelView->favButton->setImage(UIImage::named(image));
}

}  // namespace

// --- owner ------------------------------------------------------------------------------

SceneCellDelegate* SceneSongCell::delegate() const {
  // An owner that is a QObject is held weakly.
  if (delegateIsObject_ && !delegateObject_) return nullptr;
  return delegate_;
}

void SceneSongCell::setDelegate(SceneCellDelegate* d) {
  delegate_ = d;
  delegateObject_ = dynamic_cast<QObject*>(d);
  delegateIsObject_ = delegateObject_ != nullptr;
}

QWidget* SceneSongCell::rootView() {
  AppDelegate* app = AppDelegate::shared();
  if (app->homeVC && app->homeVC->isViewLoaded()) return app->homeVC->view();
  return nullptr;
}

QWidget* SceneSongCell::hostView() const {
  QWidget* root = rootView();
  return root ? root : window();
}

// --- play ---------------------------------------------------------------------------------

void SceneSongCell::playBtnClick(Button* sender) {
  if (UMEventStr.isEmpty()) Analytics::event(QStringLiteral("audio_play"));
  else Analytics::event(QStringLiteral("audio_play"), UMEventStr);
  if (!song) return;
  // A tap on the story in the player neither pauses nor restarts it.
  SongViewController* engine = AppDelegate::shared()->songVC;
  if (engine && engine->currentSong && engine->currentSong->songId == song->songId) return;
  // Off Wi-Fi only a downloaded story plays.
  if (!QivConfigUtil::ReachableViaWiFi() && !QivDBUtil::isSong(song->sid, Folder::kDownloaded)) {
    Toast::showToast(QStringLiteral("似乎已断开与互联网的连接"), hostView(), false, 1.0);
    return;
  }
  Button* button = sender ? sender : playBtn;
  button->setImage(UIImage::named(QStringLiteral("scene_play_selected")));
  button->setAdjustsImageWhenHighlighted(false);
  button->setSelected(true);
  // The statistic is about the row that was tapped: the list reloads when
  // the playing story changes and may hand this row's widget to another
  // story before the owner returns.
  const SongPtr tapped = song;
  const QString view = getCurrentViewFromCellType();
  if (SceneCellDelegate* owner = delegate()) owner->playSong(tapped, listType == -5 ? -8 : cellType);
  QivStatClick::eventTagObjid(QStringLiteral("click_play"), view, QString::number(tapped->sid));
}

// --- download -------------------------------------------------------------------------------

void SceneSongCell::downLoadBtnClick(Button*) {
  if (!song) return;
  if (song->isDisallowDownload) {
    AlertCenter::postAlertWithMessage(QStringLiteral("版权方要求，暂不提供离线下载"));
    return;
  }
  if (QivSongUtil::isSongMultichapter(song)) {
    // The picker queues the chosen chapters itself.
    SceneCellDelegate* owner = delegate();
    if (ViewController* presenter = owner ? owner->getSuperViewController() : nullptr)
      presentSheet(presenter, new ChapterDownloadController(song));
    return;
  }
  AppDelegate::shared()->downloadSong(song, hostView(), 4, getCurrentViewFromCellType());
}

// --- add to scenes ---------------------------------------------------------------------------

void SceneSongCell::addToListBtnClick(Button*) {
  if (!song) return;
  SceneCellDelegate* owner = delegate();
  ViewController* presenter = owner ? owner->getSuperViewController() : nullptr;
  if (!presenter) return;
  auto* sheet = new AddSongToScenesController(song);
  QPointer<AddSongToScenesController> guard(sheet);
  presentSheet(presenter, sheet, [guard] {
    // The screen behind stays dimly visible.
    if (guard && guard->isViewLoaded())
      if (auto* v = qobject_cast<View*>(guard->view())) v->setBackgroundColor(UIColor::grey(0, 0.5));
  });
}

// --- favourite switch ----------------------------------------------------------------------------

void SceneSongCell::favBtnClick(Button*) {
  if (!song) return;
  if (QivDBUtil::isSong(song->sid, Folder::kFavorites)) {
    if (favBtn) favBtn->setImage(UIImage::named(QStringLiteral("scene_unFav")));
    unFavSong();
  } else {
    if (favBtn) favBtn->setImage(UIImage::named(QStringLiteral("scene_fav")));
    favSong();
  }
}

void SceneSongCell::favSong() {
  const SongPtr story = song;
  QPointer<SceneSongCell> self(this);
  const QString viewName = getCurrentViewFromCellType();
  Dispatch::global(
      [story, self, viewName] {
        QivDBUtil::addSong(story, Folder::kFavorites);
        const bool stored = QivDBUtil::isSong(story->sid, Folder::kFavorites);
        Dispatch::main([story, self, viewName, stored] {
          if (stored) {
            setPlayPanelFavImage(QStringLiteral("scene_fav"));
            Analytics::event(QStringLiteral("audio_favorite"), viewName);
            QivStatClick::eventTagObjid(QStringLiteral("click_favorite"), viewName, QString::number(story->sid));
          }
          finishFavouriteSwitch(self, story, true, stored);
        });
      },
      Dispatch::Priority::High);
}

void SceneSongCell::unFavSong() {
  const SongPtr story = song;
  QPointer<SceneSongCell> self(this);
  Dispatch::global(
      [story, self] {
        // Leaving the favourites never touches the story's files (a partial
        // download keeps its resume data).
        QivDBUtil::removeSong(story, Folder::kFavorites);
        const bool removed = !QivDBUtil::isSong(story->sid, Folder::kFavorites);
        Dispatch::main([story, self, removed] {
          if (removed) setPlayPanelFavImage(QStringLiteral("scene_unFav"));
          finishFavouriteSwitch(self, story, false, removed);
        });
      },
      Dispatch::Priority::High);
}

void SceneSongCell::finishFavouriteSwitch(const QPointer<SceneSongCell>& row, const SongPtr& story, bool favourite,
                                          bool done) {
  // The row may be gone, or show another story by now: the toast is about
  // the story that was switched, the button only while the row shows it.
  QWidget* host = row ? row->hostView() : rootView();
  if (done) {
    if (host) Toast::showToast(favourite ? QStringLiteral("已收藏") : QStringLiteral("已取消"), host, true, 0.6);
  } else if (row && row->song == story && row->favBtn) {
    // The store kept the story where it was: the button says so again, and
    // no success is claimed.
    row->favBtn->setImage(UIImage::named(QivDBUtil::isSong(story->sid, Folder::kFavorites)
                                             ? QStringLiteral("scene_fav")
                                             : QStringLiteral("scene_unFav")));
  }
  auto& center = NotificationCenter::defaultCenter();
  center.post(Notifications::FavoritedListChanged);
  center.post(Notifications::ChangePlayViewFavButton);
}

// --- delete ---------------------------------------------------------------------------------------

void SceneSongCell::deleteClick(Button*) {
  if (!song) return;
  if (deleteAlert) deleteAlert->deleteLater();
  deleteAlert = new AlertView(QStringLiteral("删除"), QStringLiteral("是否删除这个故事？"), QStringLiteral("取消"),
                              {QStringLiteral("删除")});
  QPointer<SceneSongCell> self(this);
  deleteAlert->setOnClicked([self](AlertView*, int index) {
    if (self) self->alertViewClickedButtonAtIndex(index);
  });
  deleteAlert->show();
}

void SceneSongCell::alertViewClickedButtonAtIndex(int buttonIndex) {
  if (buttonIndex == 0 || !song) return;
  // The row deletes nothing itself: the list that observes this removes the
  // story and its files.
  NotificationCenter::defaultCenter().post(Notifications::songListChanged, song.get(),
                                           {{QStringLiteral("songId"), song->songId},
                                            {QStringLiteral("sid"), song->sid}});
}
