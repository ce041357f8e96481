// The story detail popup's body: tabs, details, tags and related stories.
#include <QSignalSpy>
#include <QTest>

#include "SongInfoFixture.h"
#include "app/AppDelegate.h"
#include "app/HeadViewController.h"
#include "catalog/InforBriefView.h"
#include "catalog/StoreController.h"
#include "catalog/StoreViewController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextBlockView.h"
#include "player/SongViewController.h"

namespace {

// Builds the list of maps that the popup's related panels read, with ids counting up from 1001.
// Every originalEvery-th entry, from index 0 on, is marked as an original work: relatedStories(7,
// 3) marks 0, 3 and 6. The default 0 marks none, and testing it first also keeps the remainder
// from dividing by zero.
QVariantList relatedStories(int n, int originalEvery = 0) {
  QVariantList list;
  for (int i = 0; i < n; ++i)
    list << QVariantMap{{"audio_id", QString::number(1001 + i)},
                        {"audio_name", QStringLiteral("故事%1").arg(i)},
                        {"audio_icon", QStringLiteral("http://127.0.0.1:9/covers/%1.png").arg(i)},
                        {"is_yuanchuang", originalEvery && i % originalEvery == 0 ? "1" : "0"}};
  return list;
}

// The buttons of the tags now showing, in the order of the tags. Only visible direct children
// count, and isVisible() holds only while the ancestors show too, so the popup must be on screen
// when this is called.
QList<Button*> tagButtons(SongInfoViewController* popup) {
  QList<Button*> buttons;
  for (Button* b : popup->signPanel->findChildren<Button*>(Qt::FindDirectChildrenOnly))
    if (b->isVisible()) buttons << b;
  // findChildren follows the child order of the panel, which raising a button would change; the
  // tag numbers, 500 and up, follow the order of the tags.
  std::sort(buttons.begin(), buttons.end(), [](Button* a, Button* b) { return a->tag() < b->tag(); });
  return buttons;
}

}  // namespace

// Tabs: a single story has details and related (details selected); a tab
// tap selects it, disables it and brings its content to the front.
TEST_F(SongInfoTest, TabsSwitchTheirContent) {
  auto* popup = openById(QStringLiteral("1002"));
  EXPECT_EQ(popup->songInfoBtn->currentTitle(), QStringLiteral("详情"));
  EXPECT_EQ(popup->songRelateBtn->currentTitle(), QStringLiteral("相关"));
  EXPECT_FALSE(popup->songInfoBtn->isUserInteractionEnabled());
  popup->songRelateBtn->sendActionsForEvent();
  EXPECT_TRUE(popup->songRelateBtn->isSelected());
  EXPECT_FALSE(popup->songInfoBtn->isSelected());
  EXPECT_TRUE(popup->songInfoBtn->isUserInteractionEnabled());
  // Among Qt siblings the later child is drawn over the earlier one, so the higher index is the
  // view in front.
  const auto children = popup->showView->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  EXPECT_LT(children.indexOf(popup->inforScrollView), children.indexOf(popup->relateScrollView));
}

// Details: writer and narrator default to "佚名"; an empty description keeps
// a 105-point panel and an empty comment a 0-point one, the tags move up.
TEST_F(SongInfoTest, DetailsPanelsFollowTheTexts) {
  setNetwork(Reachability::Status::ReachableViaWWAN);
  SongPtr story = book(300, 0);
  story->isMultichapter = false;
  auto* popup = present(new SongInfoViewController(story, -4));
  // Each round edits the popup's currentSong and then calls reloadSongInfoView. The frames are
  // read straight after that call, without waiting, so the layout has to be finished when it
  // returns.
  popup->currentSong->text.clear();
  popup->currentSong->editorComment.clear();
  popup->currentSong->tags = QStringLiteral("童话");
  popup->reloadSongInfoView();
  EXPECT_EQ(popup->writerName->text(), QStringLiteral("作者：佚名"));
  EXPECT_EQ(popup->authorName->text(), QStringLiteral("演播：佚名"));
  EXPECT_EQ(popup->introPanel->height(), 105);
  EXPECT_EQ(popup->editorCommentPanel->height(), 0);
  EXPECT_EQ(popup->signPanel->y(), 105);

  popup->currentSong->writer = QStringLiteral("安徒生");
  popup->currentSong->author = QStringLiteral("故事妈妈");
  popup->currentSong->text = QString(40, QChar(0x6545));
  popup->currentSong->editorComment = QStringLiteral("好听");
  popup->reloadSongInfoView();
  EXPECT_EQ(popup->writerName->text(), QStringLiteral("作者：安徒生"));
  EXPECT_EQ(popup->authorName->text(), QStringLiteral("演播：故事妈妈"));
  // A panel's height is its text plus a fixed share: 105 for the description, 55 for the comment.
  // The comment's 55 falls away with an empty text, as the 0 above shows. The panels are stacked
  // without gaps, so each y is the sum of the heights before it.
  EXPECT_EQ(popup->introPanel->height(), popup->introTextView->height() + 105);
  EXPECT_EQ(popup->editorCommentPanel->y(), popup->introPanel->height());
  EXPECT_EQ(popup->editorCommentPanel->height(), popup->editorCommentTextView->height() + 55);
  EXPECT_EQ(popup->signPanel->y(), popup->introPanel->height() + popup->editorCommentPanel->height());
  EXPECT_EQ(popup->inforScrollView->contentSize().height(),
            popup->introPanel->height() + popup->editorCommentPanel->height() + popup->signPanel->height());
  // A long description wraps to more lines with room between them.
  const int oneLine = popup->introTextView->height();
  // Ten times the characters of the round before, whose height was taken first as the measure.
  popup->currentSong->text = QString(400, QChar(0x6545));
  popup->reloadSongInfoView();
  EXPECT_GT(popup->introTextView->height(), 3 * oneLine);
}

// Tags flow from x 30 on one line and wrap at 724, 15 points lower; the
// panel is as high as its last line plus 30.
TEST_F(SongInfoTest, TagsFlowAndWrap) {
  // The arguments are the frame of the tag before and the width of the new one. The first tag has
  // none before it, so an empty frame at x 10 takes that place: 10 + 0 + the gap of 20 gives 30.
  EXPECT_EQ(SongInfoViewController::tagButtonFrame(QRectF(10, 50, 0, 28), 60), QRectF(30, 50, 60, 28));
  EXPECT_EQ(SongInfoViewController::tagButtonFrame(QRectF(30, 50, 60, 28), 80), QRectF(110, 50, 80, 28));
  // Both sides of the limit. The tag before ends at 700: 700 + 54 - 30 is 724 and stays on the
  // line, 55 makes 725 and wraps to x 30, y 50 + 28 + 15 = 93. The gap is not part of this sum, so
  // the tag that stays ends at 774.
  EXPECT_EQ(SongInfoViewController::tagButtonFrame(QRectF(600, 50, 100, 28), 54), QRectF(720, 50, 54, 28));
  EXPECT_EQ(SongInfoViewController::tagButtonFrame(QRectF(600, 50, 100, 28), 55), QRectF(30, 93, 55, 28));

  setNetwork(Reachability::Status::ReachableViaWWAN);
  auto* popup = present(new SongInfoViewController(book(301, 0), -4));
  popup->currentSong->tags = QStringLiteral("童话,成长,安徒生");
  popup->reloadSongInfoView();
  QList<Button*> tags = tagButtons(popup);
  ASSERT_EQ(tags.size(), 3);
  EXPECT_EQ(tags[0]->frame().topLeft(), QPoint(30, 50));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(tags[i]->y(), 50);
    EXPECT_EQ(tags[i]->tag(), 500 + i);
  }
  EXPECT_EQ(tags[1]->x(), tags[0]->x() + tags[0]->width() + 20);
  EXPECT_EQ(popup->signPanel->height(), 50 + 28 + 30);

  QStringList many;
  for (int i = 0; i < 12; ++i) many << QStringLiteral("很长的标签%1").arg(i);
  popup->currentSong->tags = many.join(',');
  popup->reloadSongInfoView();
  // Fetched anew, so that nothing here relies on the buttons of the three earlier tags still
  // existing.
  tags = tagButtons(popup);
  ASSERT_EQ(tags.size(), 12);
  int lines = 1;
  // Each tag is compared with the one before it: a greater y means a new line, which must begin at
  // x 30 and lie exactly one line lower.
  for (int i = 1; i < tags.size(); ++i) {
    EXPECT_LE(tags[i]->x() + tags[i]->width() - 30, 724);
    if (tags[i]->y() > tags[i - 1]->y()) {
      ++lines;
      EXPECT_EQ(tags[i]->x(), 30);
      EXPECT_EQ(tags[i]->y(), tags[i - 1]->y() + 28 + 15);
    }
  }
  EXPECT_GE(lines, 2);
  EXPECT_EQ(popup->signPanel->height(), tags.last()->y() + 28 + 30);

  popup->currentSong->tags.clear();
  // No tags is a case of its own: splitting an empty QString gives one empty entry, which must not
  // become a button. The 60 does not come from the sum used above, which gives 108 for a single
  // line.
  popup->reloadSongInfoView();
  EXPECT_TRUE(tagButtons(popup).isEmpty());
  EXPECT_EQ(popup->signPanel->height(), 60);
}

// A tag tap dismisses the popup and searches the tag in the search tab.
TEST_F(SongInfoTest, ATagTapClosesThePopupAndSearchesTheTag) {
  // The popup is never handed the head controller; the shared delegate is the link between them,
  // so the head is in place before the popup opens.
  auto* head = new HeadViewController();
  AppDelegate::shared()->headVC = head;
  head->view();
  auto* popup = openById(QStringLiteral("1001"));
  QList<Button*> tags = tagButtons(popup);
  ASSERT_EQ(tags.size(), 3);
  // A spy counts only what is emitted after it was made, so it comes before the tap.
  QSignalSpy dismissed(popup, &SongInfoViewController::dismissed);
  tags[1]->sendActionsForEvent();
  ASSERT_TRUE(waitUntil([&] { return dismissed.count() == 1; }, 5000));
  EXPECT_EQ(root->presentedViewController(), nullptr);
  ASSERT_NE(head->searchController, nullptr);
  ASSERT_NE(head->searchController->storeVC, nullptr);
  EXPECT_EQ(head->searchController->storeVC->keyword, QStringLiteral("成长"));
  EXPECT_EQ(head->searchController->storeVC->searchBar->text(), QStringLiteral("成长"));
  EXPECT_TRUE(head->searchController->panelsInLeftColumn());
  EXPECT_EQ(head->selectedTab(), QStringLiteral("search"));
  delete head;
}

// Related: seven same-series stories make two rows (5 and 2) in a 380-point
// panel with the original-work badge; none at all shows "暂无相关内容".
TEST_F(SongInfoTest, RelatedGridsAndTheEmptyText) {
  // The height is 50 plus 165 for each row begun, five covers to a row: 5 stories give 50 + 165 =
  // 215, 7 give 50 + 330 = 380. Without stories the 50 goes too.
  EXPECT_EQ(SongInfoViewController::relatedPanelHeight(7), 380);
  EXPECT_EQ(SongInfoViewController::relatedPanelHeight(5), 215);
  EXPECT_EQ(SongInfoViewController::relatedPanelHeight(0), 0);

  setNetwork(Reachability::Status::ReachableViaWWAN);
  auto* popup = present(new SongInfoViewController(book(302, 0), -4));
  popup->reloadSongInfoView();
  auto* empty = popup->relateScrollView->contentView()->findChild<Label*>("relatedEmptyLabel");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->text(), QStringLiteral("暂无相关内容"));
  EXPECT_EQ(popup->relateScrollView->contentSize().height(), 200);

  popup->currentSong->relatedCloseAudio = relatedStories(7, 3);
  popup->currentSong->relatedAudio = relatedStories(2);
  popup->reloadSongInfoView();
  QTest::qWait(50);  // the empty text goes once the refresh is over
  // findChild also finds hidden children, so a null answer means that the label has left the tree.
  EXPECT_EQ(popup->relateScrollView->contentView()->findChild<Label*>("relatedEmptyLabel"), nullptr);
  EXPECT_EQ(popup->relateClosePanel->height(), 380);
  EXPECT_EQ(popup->recommendPanel->y(), 380);
  EXPECT_EQ(popup->recommendPanel->height(), 215);
  EXPECT_EQ(popup->relateScrollView->contentSize().height(), 380 + 215);
  auto* sixth = popup->relateClosePanel->findChild<Button*>("relateCover5");
  ASSERT_NE(sixth, nullptr);
  // Names count from 0, so relateCover5 is the first cover of the second row: x 30 again, y 50 +
  // 165. The fifth, at the end of the first row, lies at 30 + 4 * 152 = 638.
  EXPECT_EQ(sixth->frame(), QRect(30, 215, 116, 116));
  EXPECT_EQ(sixth->tag(), 405);
  EXPECT_EQ(popup->relateClosePanel->findChild<Button*>("relateCover4")->frame(), QRect(638, 50, 116, 116));
  EXPECT_EQ(popup->relateClosePanel->findChildren<QWidget*>("originalBadge").size(), 3);  // items 0, 3 and 6
}

// A related cover turns the popup to that story, which then plays by itself.
TEST_F(SongInfoTest, ARelatedCoverTurnsThePopup) {
  SongPtr story = storyFromServer(QStringLiteral("1001"));
  RecordingDelegate list;
  auto* popup = present(new SongInfoViewController(story, -4));
  popup->setDelegate(&list);
  ASSERT_TRUE(waitUntil([&] { return !popup->relateSongsArray.isEmpty(); }, 15000));
  // Id and name are noted before the tap, since the popup's related list may change once it turns
  // to the other story.
  const QString next = popup->relateSongsArray.first().toMap().value("audio_id").toString();
  const QString nextName = popup->relateSongsArray.first().toMap().value("audio_name").toString();
  popup->relateClosePanel->findChild<Button*>("relateCover0")->sendActionsForEvent();
  // The type changes from -4 to -11 with the tap itself; the new story's name and buttons are
  // waited for.
  EXPECT_EQ(popup->cellType, -11);
  ASSERT_TRUE(waitUntil([&] { return popup->nameLabel->text() == nextName && popup->songBtnsPanel; }, 15000));
  EXPECT_EQ(popup->currentSong->songId, next);
  EXPECT_NE(popup->headView, nullptr);
  popup->playAllBtn->sendActionsForEvent();
  // After the turn, playing no longer goes through the delegate of the list that opened the popup:
  // the engine gets the story directly.
  EXPECT_TRUE(list.played.isEmpty());
  ASSERT_NE(engine->currentSong, nullptr);
  EXPECT_TRUE(engine->isCurrentPlayingSongEqualTo(popup->currentSong));
}
