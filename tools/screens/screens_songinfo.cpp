// Screens of the story detail popup, filled from the stand-in server's
// catalogue (run in-process on a loopback port): a one-chapter story and a
// book of chapters on each of their tabs, and the share panel.
#include <QCoreApplication>
#include <QElapsedTimer>

#include "DemoScenery.h"
#include "SandboxServer.h"
#include "ScreenRegistry.h"
#include "app/AppDelegate.h"
#include "catalog/SongInfoViewController.h"
#include "platform/Reachability.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "store/QivConfigUtil.h"

namespace {

SandboxServer* standInServer() {
  static SandboxServer* server = [] {
    auto* s = new SandboxServer();
    if (!s->start()) {
      delete s;
      return static_cast<SandboxServer*>(nullptr);
    }
    return s;
  }();
  return server;
}

bool waitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// The root screen's stand-in with the popup of a story over it, on a tab.
enum class Tab { Chapters, Details, Related, Share };

QWidget* popupOf(ScreenContext& ctx, const QString& id, Tab tab) {
  Reachability::setStatusOverride(Reachability::Status::ReachableViaWiFi);
  HttpClient::setReachableOverride(true);
  QivConfigUtil::setSettingMoreSwitch(true);
  if (SandboxServer* server = standInServer()) AppDelegate::shared()->selectedAPIURL = server->apiUrl();

  auto* root = new ViewController();
  ctx.showRoot(root);
  DemoScenery::makeWindowScenery(root->view());
  auto* popup = new SongInfoViewController(id, -11);
  root->presentViewController(popup, false);
  waitFor([popup] { return popup->songBtnsPanel && popup->currentSong->sid > 0; }, 15000);
  // Covers of the related stories.
  ctx.settle(600);
  switch (tab) {
    case Tab::Chapters:
      if (popup->songListBtn) popup->songListBtn->sendActionsForEvent();
      break;
    case Tab::Details:
      if (popup->songInfoBtn) popup->songInfoBtn->sendActionsForEvent();
      break;
    case Tab::Related:
      if (popup->songRelateBtn) popup->songRelateBtn->sendActionsForEvent();
      break;
    case Tab::Share:
      if (popup->shareButton) popup->shareButton->sendActionsForEvent();
      break;
  }
  ctx.settle(300);
  return nullptr;
}

const QString kStory = QStringLiteral("1002");  // one chapter, same series and recommended stories
const QString kBook = QStringLiteral("1001");   // three chapters

}  // namespace

SCREEN(song_info_story_details, "song-info-story-details", "detail popup of a one-chapter story: details tab") {
  return popupOf(ctx, kStory, Tab::Details);
}

SCREEN(song_info_story_related, "song-info-story-related", "detail popup of a one-chapter story: related tab") {
  return popupOf(ctx, kStory, Tab::Related);
}

SCREEN(song_info_book_chapters, "song-info-book-chapters", "detail popup of a book: chapters tab") {
  return popupOf(ctx, kBook, Tab::Chapters);
}

SCREEN(song_info_book_details, "song-info-book-details", "detail popup of a book: details tab with tags") {
  return popupOf(ctx, kBook, Tab::Details);
}

SCREEN(song_info_book_related, "song-info-book-related", "detail popup of a book: related tab") {
  return popupOf(ctx, kBook, Tab::Related);
}

SCREEN(song_info_share_panel, "song-info-share-panel", "the share panel over a story's detail popup") {
  return popupOf(ctx, kStory, Tab::Share);
}
