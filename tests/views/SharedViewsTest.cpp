/*
 * Exercises the small views that several screens share: the error page with its retry, the sliding
 * button panel of a list row, alerts with a callback, loading and warning cells, busy indicators
 * and a label with styled ranges. Views are built directly with fixed sizes, then clicked or
 * called, and their geometry, pictures and texts are compared with exact values. Slides, closing
 * alerts and deferred deletion finish after the call that starts them, so those tests wait or pump
 * events before they look at the end state.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "TestHome.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/Window.h"
#include "views/AttributedLabel.h"
#include "views/BlockAlertView.h"
#include "views/ErrorPageView.h"
#include "views/LoadCell.h"
#include "views/StoshelIndicator.h"
#include "views/cellPanel.h"

namespace {

// Stands in for the screen that holds an error page: it names the view to show the page in, where
// null means there is none, and counts the retries asked for.
class Owner : public ErrorPageViewDelegate {
 public:
  QWidget* area = nullptr;
  int resends = 0;
  QWidget* viewToShowErrorPage() override { return area; }
  void resendRequest() override { ++resends; }
};

// In the picture's own coordinates, as QTest::mouseClick expects a position relative to the widget
// it clicks.
QPoint pictureCentre(ErrorPageView& page) { return page.warnImageView->rect().center(); }

}  // namespace

TEST(ErrorPage, TapRetriesOnlyForNoNetworkAndLoadError) {
  struct Case {
    qint64 kind;
    const char* picture;
    bool retries;
  };
  const Case cases[] = {{0, "errorPages_noNetwork", true},       {-1, "errorPages_loadError", true},
                        {-2, "errorPages_noContent", false},     {-3, "errorPages_noContentScene", false},
                        {-4, "errorPages_netError", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Declared before the page, so the page is destroyed first and detaches itself. The other way
    // round, the area would delete a child that lives on the stack.
    View area(QRectF(0, 0, 820, 574));
    // A new owner for each case, so the retry count starts from zero.
    Owner owner;
    owner.area = &area;
    ErrorPageView page(QRectF(0, 0, 820, 574), QColor());
    page.setDelegate(&owner);
    page.showErrorPageWithType(c.kind);
    EXPECT_EQ(page.parentWidget(), &area);
    EXPECT_EQ(page.errorType, c.kind);
    EXPECT_EQ(page.warnImageView->imageName(), c.picture);
    area.show();
    QTest::mouseClick(page.warnImageView, Qt::LeftButton, {}, pictureCentre(page));
    EXPECT_EQ(owner.resends, c.retries ? 1 : 0);
    // A retry takes the page out of the area; otherwise it stays. Kind 0 gives one resend and no
    // parent area, kind -2 gives no resend and the same parent.
    EXPECT_EQ(page.parentWidget() == &area, !c.retries);
  }
}

// An error page is made with every list and most are never shown: its
// picture is drawn when the page is painted, and then shows.
TEST(ErrorPage, ThePictureIsDrawnWhenThePageShows) {
  View area(QRectF(0, 0, 820, 574));
  Owner owner;
  owner.area = &area;
  ErrorPageView page(QRectF(0, 0, 820, 574), QColor());
  page.setDelegate(&owner);
  // Nothing has been painted yet, so no picture has been made.
  EXPECT_TRUE(page.warnImageView->image().isNull());
  page.showErrorPageWithType(-4);
  area.show();
  // grab() renders the view, which makes it paint and so draws the picture.
  const QImage shown = page.warnImageView->grab().toImage();
  const qreal scale = Window::pixelScaleOf(page.warnImageView);
  const QSize natural = UIImage::naturalSize("errorPages_netError");
  // The picture is made in device pixels: at a scale of 2 it has twice the natural width and
  // height.
  EXPECT_EQ(page.warnImageView->image().size(), (QSizeF(natural) * scale).toSize());
  const QImage picture = UIImage::named("errorPages_netError", natural, scale).toImage();
  // The picture sits centred in the page.
  const QPoint offset((page.warnImageView->width() - natural.width()) / 2.0 * scale,
                      (page.warnImageView->height() - natural.height()) / 2.0 * scale);
  // Its opaque pixels show as drawn.
  int compared = 0;
  // Every seventh pixel in both directions is enough to notice a shifted or rescaled picture.
  for (int y = 0; y < picture.height(); y += 7)
    for (int x = 0; x < picture.width(); x += 7) {
      // Translucent pixels mix with the background, so their colour on screen differs from the one
      // in the picture.
      if (picture.pixelColor(x, y).alpha() != 255) continue;
      ++compared;
      EXPECT_EQ(shown.pixelColor(QPoint(x, y) + offset).name(), picture.pixelColor(x, y).name()) << x << "," << y;
    }
  // Without this, a picture with no opaque pixels would pass with nothing compared.
  EXPECT_GT(compared, 100);
}

TEST(ErrorPage, FailedRetryShowsAgainAndUnknownKindKeepsThePicture) {
  View area(QRectF(0, 0, 820, 574));
  Owner owner;
  owner.area = &area;
  ErrorPageView page(QRectF(0, 0, 820, 574), Qt::white);
  page.setDelegate(&owner);
  page.showErrorPageWithType(-1);
  // Called directly here, without a tap. It tells the owner and takes the page away, so the next
  // error has to put it back.
  page.resendRequest();
  EXPECT_EQ(owner.resends, 1);
  EXPECT_EQ(page.parentWidget(), nullptr);
  page.showErrorPageWithType(0);
  EXPECT_EQ(page.parentWidget(), &area);
  const QString before = page.warnImageView->imageName();
  // 7 is no known kind: errorType records it, but with no picture to match, the former one stays.
  page.showErrorPageWithType(7);
  EXPECT_EQ(page.errorType, 7);
  EXPECT_EQ(page.warnImageView->imageName(), before);
  // No view from the owner: not shown, but kind and picture are set.
  owner.area = nullptr;
  ErrorPageView lone(QRectF(0, 0, 100, 100), QColor());
  lone.setDelegate(&owner);
  lone.showErrorPageWithType(-4);
  EXPECT_EQ(lone.parentWidget(), nullptr);
  EXPECT_EQ(lone.errorType, -4);
  EXPECT_EQ(lone.warnImageView->imageName(), "errorPages_netError");
  EXPECT_TRUE(lone.warnLabel->text().isEmpty());
}

// Once a retry has removed the page from the area, no parent widget would delete it. The page must
// then go with its owner, provided the owner is a QObject.
TEST(ErrorPage, APageTakenAwayByARetryGoesWithItsOwner) {
  struct QObjectOwner : QObject, Owner {};
  View area(QRectF(0, 0, 820, 574));
  auto* owner = new QObjectOwner;
  owner->area = &area;
  auto* page = new ErrorPageView(QRectF(0, 0, 820, 574), QColor(), &area);
  // A QPointer turns null when its object is destroyed, so it can be asked after the page is gone.
  QPointer<ErrorPageView> guard(page);
  page->setDelegate(owner);
  page->showErrorPageWithType(ErrorPageView::NoNetwork);
  page->resendRequest();  // the retry takes the page out of the area
  EXPECT_EQ(owner->resends, 1);
  ASSERT_EQ(page->parentWidget(), nullptr);
  delete owner;  // the list pane closes before the page was needed again
  // No event loop runs in this test, so deletions queued with deleteLater() are carried out here
  // by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guard.isNull());
}

TEST(StoryRowPanel, ButtonsSpacedEvenlyAndSlideEndFrames) {
  // The buttons are 46 wide, with 15 free on the left and 60 on the right. For two buttons in 210
  // the gap is 210 - 15 - 60 - 92 = 43, so the second starts at 15 + 46 + 43 = 104. For three in
  // 300 it is (300 - 75 - 138) / 2 = 43.5, giving 104.5 and 194.
  cellPanel two(QRectF(820, 0, 210, 114), 2);
  EXPECT_EQ(two.button1->geometry(), QRect(15, 0, 46, 114));
  EXPECT_EQ(two.button2->geometry(), QRect(104, 0, 46, 114));
  EXPECT_EQ(two.button3, nullptr);
  cellPanel three(QRectF(0, 0, 300, 114), 3);
  EXPECT_EQ(three.buttonOriginsX(), (QList<qreal>{15, 104.5, 194}));
  ASSERT_NE(three.button3, nullptr);
  EXPECT_EQ(three.button3->x(), 194);

  View row(QRectF(0, 0, 820, 114));
  // The panel starts just beyond the row's right edge at 820. Sliding out moves it left by its own
  // width, to 820 - 210 = 610.
  auto* panel = new cellPanel(QRectF(820, 0, 210, 114), 2, &row);
  auto* toggle = new Button(QRectF(775, 0, 45, 114), &row);
  toggle->setImage(UIImage::named("scene_moreBtnPanel_out"));
  // Without animation the frame and colour change at once, the picture on completion.
  panel->outMoreButtonViewAnimated(toggle, false);
  EXPECT_EQ(panel->geometry(), QRect(610, 0, 210, 114));
  EXPECT_EQ(toggle->backgroundColor(), QColor(176, 227, 237));
  // Equal cache keys mean the same pixmap. This needs UIImage::named to give the same key each
  // time it is asked for a name.
  EXPECT_EQ(toggle->currentImage().cacheKey(), UIImage::named("scene_moreBtnPanel_out").cacheKey());
  ASSERT_TRUE(waitUntil(
      [&] { return toggle->currentImage().cacheKey() == UIImage::named("scene_moreBtnPanel_in").cacheKey(); }));
  // Out twice: same place.
  panel->outMoreButtonViewAnimated(toggle, true);
  ASSERT_TRUE(waitUntil([&] { return Animator::runningCount() == 0; }));
  EXPECT_EQ(panel->geometry(), QRect(610, 0, 210, 114));
  // In, animated: back beyond the right edge, toggle clear and "out" again.
  panel->inMoreButtonViewAnimated(toggle, true);
  ASSERT_TRUE(waitUntil([&] { return Animator::runningCount() == 0; }));
  // Lets work still in the event queue run before the toggle is looked at.
  QCoreApplication::processEvents();
  EXPECT_EQ(panel->geometry(), QRect(820, 0, 210, 114));
  EXPECT_EQ(toggle->backgroundColor().alpha(), 0);
  EXPECT_EQ(toggle->currentImage().cacheKey(), UIImage::named("scene_moreBtnPanel_out").cacheKey());
}

// The picture changes on completion, so the completion of a slide that was cut short could come
// late and overwrite the toggle. Whatever the order, the toggle has to match the slide asked for
// last.
TEST(StoryRowPanel, ToggleShowsTheLastSlideWhenASlideIsCutShort) {
  View row(QRectF(0, 0, 820, 114));
  auto* panel = new cellPanel(QRectF(820, 0, 210, 114), 2, &row);
  auto* toggle = new Button(QRectF(775, 0, 45, 114), &row);
  // The names are those of the pictures, not of the panel's place: the "in" picture shows while
  // the panel is out, and the "out" picture while it is in.
  const qint64 in = UIImage::named("scene_moreBtnPanel_in").cacheKey();
  const qint64 out = UIImage::named("scene_moreBtnPanel_out").cacheKey();
  // Out, animated, then in at once (the list scrolled): the panel ends in, and so does the toggle.
  panel->outMoreButtonViewAnimated(toggle, true);
  panel->inMoreButtonViewAnimated(toggle, false);
  ASSERT_TRUE(waitUntil([&] { return Animator::runningCount() == 0; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(panel->geometry(), QRect(820, 0, 210, 114));
  EXPECT_EQ(toggle->currentImage().cacheKey(), out);
  // And the other way round.
  panel->inMoreButtonViewAnimated(toggle, true);
  panel->outMoreButtonViewAnimated(toggle, false);
  ASSERT_TRUE(waitUntil([&] { return Animator::runningCount() == 0; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(panel->geometry(), QRect(610, 0, 210, 114));
  EXPECT_EQ(toggle->currentImage().cacheKey(), in);
}

// Index 0 is the cancel button and the other titles follow from 1, so 取消, 删除 and 稍后 are 0, 1 and
// 2.
TEST(BlockAlert, CallbackRunsOnceWithThePressedIndex) {
  Window window;
  window.show();
  for (int pressed : {0, 1, 2}) {
    SCOPED_TRACE(pressed);
    // Declared outside the inner block, because the callback writes to it after the asker is gone.
    QList<qint64> answers;
    {
      BlockAlertView asker;  // may go away before the answer
      asker.showAlertWithTitle("删除", "是否删除这个故事？", [&](qint64 i) { answers << i; }, "取消",
                               {"删除", "稍后"});
    }
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1);
    AlertView* alert = AlertView::visibleAlerts().first();
    EXPECT_EQ(alert->numberOfButtons(), 3);
    EXPECT_EQ(alert->buttonTitleAtIndex(pressed), pressed == 0 ? "取消" : pressed == 1 ? "删除" : "稍后");
    // Press the button with that title, then press again: one answer only.
    Button* button = nullptr;
    for (Button* b : alert->findChildren<Button*>())
      if (b->currentTitle() == alert->buttonTitleAtIndex(pressed)) button = b;
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    // The alert object is still used after the click that answered it, so it may not be deleted
    // within that click. Had this second answer counted, pressing 0 would give the list 0, 1.
    alert->dismissWithClickedButtonIndex(1, false);
    EXPECT_EQ(answers, QList<qint64>{pressed});
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
    // The alert leaves the visible list at once but its widget goes later. Waiting keeps it out of
    // the next round.
    ASSERT_TRUE(waitUntil([&] { return window.rootView()->findChildren<AlertView*>().isEmpty(); }));
  }
  // An asker that stays sees its alert go once it has closed.
  BlockAlertView asker;
  qint64 answer = -1;
  asker.showAlertWithTitle("删除", "是否删除这个故事？", [&](qint64 i) { answer = i; }, "取消", {"删除"});
  ASSERT_NE(asker.alertView, nullptr);
  asker.alertView->dismissWithClickedButtonIndex(1, true);
  // Read without waiting: the answer comes during the call, even though the alert closes with an
  // animation.
  EXPECT_EQ(answer, 1);
  ASSERT_TRUE(waitUntil([&] { return window.rootView()->findChildren<AlertView*>().isEmpty(); }));
  EXPECT_EQ(asker.alertView, nullptr);
  // Without a callback nothing is shown.
  BlockAlertView().showAlertWithTitle("标题", "内容", nullptr, "取消", {});
  EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
}

// With a null cancel title there is no cancel button: its index is -1 and the other titles count
// from 0 instead of 1.
TEST(BlockAlert, AlertWithTextFieldAndWithoutCancelCountsFromZero) {
  Window window;
  window.show();
  auto* alert = new AlertView("新建场景", "", QString(), {"确定", "再想想"});
  alert->setAlertViewStyle(AlertView::Style::PlainTextInput);
  QString typed;
  // Neither a button index nor the -1 for no cancel button, so a handler that never ran shows up.
  int index = -2;
  alert->setOnClicked([&](AlertView* a, int i) {
    index = i;
    // The text is read inside the handler, so the field must still exist when the handler is
    // called.
    typed = a->textFieldAtIndex(0)->text();
  });
  alert->show();
  EXPECT_EQ(alert->cancelButtonIndex(), -1);
  alert->textFieldAtIndex(0)->insert("睡前");
  alert->dismissWithClickedButtonIndex(0, false);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(typed, "睡前");
}

TEST(ListRows, LoadCellTextsAndSpinnerPlace) {
  LoadCell cell;
  cell.resize(820, 48);
  cell.show();
  cell.setType(8);
  EXPECT_EQ(cell.label->text(), "正在加载数据...");
  cell.setType(10);
  EXPECT_EQ(cell.label->text(), "加载失败请下拉重试");
  cell.setType(13);  // outside the table: the text stays
  EXPECT_EQ(cell.label->text(), "加载失败请下拉重试");
  EXPECT_EQ(cell.type(), 10);
  // The new height must lay out the spinner and label again: the spinner's top is 60 / 2 - 8 = 22,
  // and the label is 59 high, one less than the cell.
  cell.resize(820, 60);
  const QRectF text = cell.label->textRectForBounds(QRectF(0, 0, 820, 48), 1);
  EXPECT_EQ(cell.spinner->geometry(), QRect(int(text.left() - 30), 60 / 2 - 8, 16, 16));
  EXPECT_EQ(cell.label->geometry(), QRect(0, 0, 820, 59));

  WarningCell plain;
  EXPECT_EQ(plain.warningImg->geometry(), QRect(343, 15, 133, 22));
  WarningCell centred("footerTitel", QPointF(410, 30));
  // 410 - 133 / 2 = 343.5, rounded to 344, and 30 - 22 / 2 = 19.
  EXPECT_EQ(centred.warningImg->geometry(), QRect(344, 19, 133, 22));  // centred on (410, 30)
  centred.setSelected(true);
  // Mouse events pass through the cell to whatever lies beneath it.
  EXPECT_TRUE(centred.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(SmallViews, IndicatorsAnimateTheirFramesAndAttributedRangesAreChecked) {
  StoshelIndicator busy;
  EXPECT_EQ(busy.geometry(), QRect(0, 0, 75, 30));
  EXPECT_TRUE(busy.isAnimating());
  EXPECT_EQ(busy.animationImages().size(), 16);
  WaitIndicator wait;
  EXPECT_EQ(wait.animationImages().size(), 3);
  // Before the animation moves on, the view's own image is the first frame.
  EXPECT_EQ(wait.image().cacheKey(), UIImage::named("waitindicator_1").cacheKey());

  AttributedLabel label(QRectF(0, 0, 200, 30));
  label.setColor(Qt::red, 0, 1);  // before any text: nothing
  EXPECT_FALSE(label.attString().has_value());
  label.setText("一二三四五六");
  // A range is a start and a length. The text has 6 characters and 3 + 4 = 7 goes past them, so
  // the whole range is dropped rather than cut short. The range at 2 below ends at 2 + 4 = 6 and
  // just fits, colouring 2 to 5.
  label.setColor(Qt::red, 3, 4);  // beyond the end: nothing
  EXPECT_TRUE(label.attString()->ranges.isEmpty());
  label.setColor(Qt::red, 2, 4);
  EXPECT_EQ(label.formatAt(5).foreground().color(), QColor(Qt::red));
  EXPECT_FALSE(label.formatAt(1).hasProperty(QTextFormat::ForegroundBrush));
  label.setStyle(1, 0, 2);
  EXPECT_TRUE(label.formatAt(0).fontUnderline());
  // A new text drops the ranges, since they were measured on the old one.
  label.setText("新的");
  EXPECT_TRUE(label.attString()->ranges.isEmpty());
}
