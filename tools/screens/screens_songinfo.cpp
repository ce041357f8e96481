// Screens of the story detail popup, filled from the stand-in server's
// catalogue (run in-process on a loopback port): a one-chapter story and a
// book of chapters on each of their tabs, and the share panel.
#include "RootScreen.h"
#include "ScreenRegistry.h"
#include "StandInServer.h"
#include "catalog/CategoryController.h"
#include "catalog/MoreStoriesViewController.h"
#include "catalog/SongInfoViewController.h"
#include "catalog/SongListViewController.h"
#include "model/Song.h"
#include "platform/ui/Button.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/TableView.h"

namespace {

// The popup of a story, on a tab, as its row opens it in the list of
// Andersen's tales: the store front's fairy-tale tile, then that sub-category.
enum class Tab { Chapters, Details, Related, Share };

QWidget* popupOf(ScreenContext& ctx, qint64 id, Tab tab) {
  MoreStoriesViewController* front = RootScreen::storeFront(ctx);
  for (Button* b : front->categoryView->findChildren<Button*>(QStringLiteral("catTile_6701"))) b->sendActionsForEvent();
  auto* tales = qobject_cast<CategoryController*>(front->psstackedVC->topViewController());
  if (!tales) return nullptr;
  StandInServer::waitFor([tales] { return !tales->catListArray.isEmpty(); });
  ctx.settle(600);
  for (int i = 0; i < tales->catListArray.size(); ++i)
    if (tales->catListArray.at(i).toMap().value(QStringLiteral("cat_code")).toString() == QLatin1String("67011"))
      if (Button* b = tales->view()->findChild<Button*>(QStringLiteral("entry_%1").arg(i))) b->sendActionsForEvent();
  SongListViewController* list = RootScreen::topListPane(ctx, front);
  if (!list) return nullptr;
  qint64 row = 0;
  while (row < list->songListArray.size() && list->songListArray.at(row)->sid != id) ++row;
  list->didSelectRowAtIndexPath(list->songListTable, IndexPath::forRow(row));
  auto* popup = qobject_cast<SongInfoViewController*>(list->songInfoPopup.data());
  if (!popup) return nullptr;
  StandInServer::waitFor([popup] { return popup->songBtnsPanel && popup->currentSong->sid > 0; });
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

const qint64 kStory = 1003;  // one chapter, same series and recommended stories
const qint64 kBook = 1001;   // three chapters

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
