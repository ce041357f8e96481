// The message centre and the announcements against the stand-in server.
#include <gtest/gtest.h>

#include <QTest>
#include <cmath>

#include "MessagesFixture.h"
#include "TestPictures.h"
#include "messages/FeedbackController.h"
#include "messages/PublicMessageDetailViewController.h"
#include "messages/PublicMessageViewController.h"
#include "messages/PublicMessageWebViewController.h"
#include "messages/UserMessageViewController.h"
#include "platform/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BadgeView.h"
#include "platform/ui/Label.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/WebView.h"
#include "store/QivConfigUtil.h"
#include "views/ErrorPageView.h"
#include "web/TopAtvViewController.h"

namespace {
// Sets up a stacked container of 1024 by 709 on top of the server and shared state that
// MessagesTest prepares. Tests create a message centre or an announcement list on that stack,
// trigger an operation, and then read topViewController() or paneCount() to see what was opened.
// Answers come asynchronously, so results are awaited with waitUntil before they are checked.
class MessageCentreTest : public MessagesTest {
 protected:
  void SetUp() override {
    MessagesTest::SetUp();
    stack = std::make_unique<StackedViewController>(new ViewController());
    stack->setFrame(QRect(0, 0, 1024, 709));
    stack->view()->resize(1024, 709);
    // Nothing here puts the stack into a window, so its appearance is driven by hand, after the
    // size is set. Begin and end must come as a pair.
    stack->beginAppearanceTransition(true, false);
    stack->endAppearanceTransition();
  }
  void TearDown() override {
    // The stack goes first, while the server and the shared app object still exist. The base
    // TearDown takes those away.
    stack.reset();
    MessagesTest::TearDown();
  }
  std::unique_ptr<UserMessageViewController> openCentre() {
    auto centre = std::make_unique<UserMessageViewController>();
    // The link is set before view() is called, so that whatever the view starts can already reach
    // the stack. It is a raw pointer: the centre must be gone before TearDown resets the stack,
    // which holds as tests keep it in a local variable.
    centre->psstackedVC = stack.get();
    centre->view();
    return centre;
  }
  int announcementCalls() {
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise. It runs over the whole record of the
    // server, not over the calls of one centre, so opening a second centre raises the same number.
    for (const SandboxCall& c : server.receivedCalls()) n += c.method == QLatin1String("qiv.getAnnouncementList");
    return n;
  }
  static void setCount(const char* key, const QVariant& v) {
    // An invalid QVariant removes the key, which lets a test tell "nothing stored" from a stored
    // "0".
    if (v.isValid())
      UserDefaults::standard().setObject(v, QString::fromLatin1(key));
    else
      UserDefaults::standard().removeObjectForKey(QString::fromLatin1(key));
  }
  std::unique_ptr<StackedViewController> stack;
};
}  // namespace

TEST_F(MessageCentreTest, RowsFollowTheExtraFeaturesSwitch) {
  for (bool on : {false, true}) {
    // The switch is set before the centre is created. Off gives two rows, on puts the system
    // notices between them as a third.
    QivConfigUtil::setSettingMoreSwitch(on);
    auto centre = openCentre();
    QStringList titles;
    // Column 1 of a row holds its title. QVariantList::value gives an invalid QVariant for a short
    // row, so a malformed row shows up as an empty title in the comparison instead of a crash.
    for (const QVariantList& row : centre->userMessageDataArray) titles << row.value(1).toString();
    EXPECT_EQ(titles, on ? QStringList({"公共消息", "系统通知", "意见反馈"}) : QStringList({"公共消息", "意见反馈"}));
    EXPECT_EQ(centre->userMessageTable->numberOfRowsInSection(0), titles.size());
  }
}

TEST_F(MessageCentreTest, BadgesAndSubjectShowOnlyWithAnAnnouncement) {
  QivConfigUtil::setSettingMoreSwitch(true);
  setCount(QivConfigUtil::kNotifitionCountForFeedback, QStringLiteral("3"));
  setCount(QivConfigUtil::kNotifitionCountForSystem, QStringLiteral("0"));
  // The feedback count is already 3 at this point. With no announcement the badge must still be
  // absent, which shows that a stored count alone does not create it.
  server.setValue(QStringLiteral("announcements.count"), 0);
  {
    auto centre = openCentre();
    ASSERT_TRUE(waitUntil([&] { return announcementCalls() == 1; }, 15000));
    // The call is recorded when it reaches the server, before the app has handled the answer.
    // Without this pause the checks for absence could pass simply because nothing had been built
    // yet.
    QTest::qWait(300);
    EXPECT_FALSE(centre->badgeViewForFeedback);
    EXPECT_FALSE(centre->myDetailLabel);
  }
  server.setValue(QStringLiteral("announcements.count"), 23);
  auto centre = openCentre();
  // Label and badge are both awaited, as they appear after the answer. The checks below
  // dereference them.
  ASSERT_TRUE(waitUntil([&] { return centre->myDetailLabel && centre->badgeViewForFeedback; }, 15000));
  EXPECT_EQ(centre->myDetailLabel->text(), QStringLiteral("寒假故事会开始啦"));
  EXPECT_EQ(centre->badgeViewForFeedback->badgeText(), QStringLiteral("3"));
  EXPECT_FALSE(centre->badgeViewForFeedback->isHidden());
  // A count of "0" still creates the badge but hides it, so the pointer being set does not mean
  // that a badge is visible.
  ASSERT_TRUE(centre->badgeViewForSystem);
  EXPECT_TRUE(centre->badgeViewForSystem->isHidden());
  // The count is seen and read: its pill stands out from the white row as a
  // control must (a contrast of 3 or more) and its text from the pill as
  // small text must (4.5 or more).
  auto luminance = [](const QColor& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  for (BadgeView* badge : {centre->badgeViewForFeedback.data(), centre->badgeViewForSystem.data()}) {
    auto contrast = [&](const QColor& x, const QColor& y) {
      const double a = luminance(x), b = luminance(y);
      // Taking the larger value for the numerator makes the order of the two colours irrelevant,
      // and the ratio is never below 1.
      return (qMax(a, b) + 0.05) / (qMin(a, b) + 0.05);
    };
    EXPECT_GE(contrast(badge->fillColor(), badge->textColor()), 4.5) << badge->objectName().toStdString();
    EXPECT_GE(contrast(badge->fillColor(), QColor(255, 255, 255)), 3.0) << badge->objectName().toStdString();
  }
  // Stored counts as the status poll leaves them: nothing, "0", a number or garbage.
  struct Case {
    QVariant stored;
    qint64 count;
  };
  // The number 3 is stored as a number here and as the text "3" above, so both kinds must be
  // readable. A removed key and the text "x" both read as 0.
  for (const Case& c : {Case{QVariant(), 0}, Case{QStringLiteral("0"), 0}, Case{3, 3}, Case{QStringLiteral("x"), 0}}) {
    setCount(QivConfigUtil::kNotifitionCountForFeedback, c.stored);
    EXPECT_EQ(UserMessageViewController::storedCount(QivConfigUtil::kNotifitionCountForFeedback), c.count);
  }
}

TEST_F(MessageCentreTest, AFailedRequestSaysTheNetworkIsWeak) {
  // An HTTP 500 stands for the failed request: the server is reached but its answer is an error,
  // while the reachability override still reports a working network.
  server.setMisbehaviour(QStringLiteral("qiv.getAnnouncementList"), {.httpStatus = 500});
  auto centre = openCentre();
  // The alert is found through a static list shared by the whole process, not through the centre.
  // It stays open when the test ends, and MessagesTest::TearDown dismisses it.
  ASSERT_TRUE(waitUntil([] { return !AlertView::visibleAlerts().isEmpty(); }, 15000));
  EXPECT_EQ(AlertView::visibleAlerts().last()->message(), QStringLiteral("当前网络状态不给力哦"));
  EXPECT_EQ(AlertView::visibleAlerts().last()->title(), QStringLiteral("温馨提示"));
  EXPECT_TRUE(centre->messageListArray.isEmpty());
}

TEST_F(MessageCentreTest, RowsOpenTheirPanesOnTheStack) {
  QivConfigUtil::setSettingMoreSwitch(true);
  auto centre = openCentre();
  // Operations are started by name, so the panes can be tested without tapping a row. A renamed
  // operation would show up here as a failed cast, not as a compile error.
  centre->performSelectorWithName(QStringLiteral("showFeedback"));
  auto* chat = qobject_cast<FeedbackController*>(stack->topViewController());
  ASSERT_TRUE(chat);
  // The pane takes the full height of the stack but 820 of its 1024 points of width.
  EXPECT_EQ(chat->frame, QRect(0, 0, 820, 709));
  centre->performSelectorWithName(QStringLiteral("showSystemMessageInfo"));
  auto* notices = qobject_cast<TopAtvViewController*>(stack->topViewController());
  ASSERT_TRUE(notices);
  EXPECT_TRUE(notices->baseUrl.endsWith(QStringLiteral("/phone/notify.do&")));
  // Checking the start as well ties the page to the server selected for the test, not to a fixed
  // host.
  EXPECT_TRUE(notices->baseUrl.startsWith(server.baseUrl()));
  EXPECT_EQ(notices->titleStr, QStringLiteral("系统通知"));
  centre->performSelectorWithName(QStringLiteral("showPublicMessageView"));
  EXPECT_TRUE(qobject_cast<PublicMessageViewController*>(stack->topViewController()));
  // Counted after the valid operations, so that an unknown name and a null name can be shown to
  // leave the stack as it was.
  const int panes = stack->paneCount();
  centre->performSelectorWithName(QStringLiteral("noSuchOperation"));
  centre->performSelectorWithName(QString());
  EXPECT_EQ(stack->paneCount(), panes);
}

TEST(AnnouncementKindTest, MessageTextsOpenTheirPanes) {
  using O = PublicMessageViewController::Opens;
  struct Case {
    QString message;
    O opens;
  };
  const Case cases[] = {
      {QStringLiteral("http://127.0.0.1:8620/pages/activity.html?from=a&"), O::ActivityPage},
      {QStringLiteral("http://127.0.0.1:8620/pages/notice-web.html"), O::WebPage},
      {QStringLiteral("/relative/page.html"), O::WebPage},
      {QStringLiteral("亲爱的小朋友：\r\n故事会开始啦"), O::Detail},
      {QStringLiteral("hello world"), O::Detail},
      {QStringLiteral("http://a.cn/x y&"), O::Detail},
      {QString(), O::Detail},
  };
  // The enum values are cast to int so that a failure prints numbers, and the message text names
  // the case.
  for (const Case& c : cases)
    EXPECT_EQ(int(PublicMessageViewController::opensForMessage(c.message)), int(c.opens)) << c.message.toStdString();
}

TEST_F(MessageCentreTest, TheListPagesAndShowsNoContentWhenEmpty) {
  // Nothing deletes the list here, and the test does not touch the pointer again after the pop.
  auto* list = new PublicMessageViewController();
  stack->pushViewController(list, nullptr, false);
  ASSERT_TRUE(waitUntil([&] { return list->messageListArray.size() == 20; }, 15000));
  EXPECT_TRUE(list->hasMore);
  // The load row after the last announcement brings the next page.
  EXPECT_EQ(list->listTable->numberOfRowsInSection(0), 21);
  // Rows count from 0, so row 20 is the twenty-first, the load row. Showing it fetches the
  // remaining 3 announcements, and with 23 loaded the load row itself disappears.
  list->listTable->scrollToRowAtIndexPath(IndexPath::forRow(20), TableView::ScrollPosition::Bottom, false);
  ASSERT_TRUE(waitUntil([&] { return list->messageListArray.size() == 23; }, 15000));
  EXPECT_FALSE(list->hasMore);
  EXPECT_EQ(list->listTable->numberOfRowsInSection(0), 23);
  stack->popViewControllerAnimated(false);

  server.setValue(QStringLiteral("announcements.count"), 0);
  auto* empty = new PublicMessageViewController();
  stack->pushViewController(empty, nullptr, false);
  // The error page must also have a parent widget: an object that was created but not placed in a
  // view would not be seen by the user.
  ASSERT_TRUE(waitUntil([&] { return empty->errorPage && empty->errorPage->parentWidget(); }, 15000));
  EXPECT_EQ(empty->errorPage->errorType, ErrorPageView::NoContent);
}

TEST_F(MessageCentreTest, LeavingTheListMarksTheAnnouncementsRead) {
  UserDefaults& d = UserDefaults::standard();
  // The count starts at "2" so that the "0" below can only come from leaving the list. The pop
  // follows the push without waiting for an answer, so marking as read must not depend on the
  // announcements having arrived.
  d.setString(QStringLiteral("2"), QString::fromLatin1(QivConfigUtil::kNotifitionCountForPublic));
  auto* list = new PublicMessageViewController();
  stack->pushViewController(list, nullptr, false);
  stack->popViewControllerAnimated(false);
  EXPECT_EQ(d.stringForKey(QString::fromLatin1(QivConfigUtil::kNotifitionCountForPublic)), QStringLiteral("0"));
  // The read time is kept as text in exactly this format. A missing or differently written value
  // parses to an invalid QDateTime and fails the check.
  EXPECT_TRUE(QDateTime::fromString(d.stringForKey(QString::fromLatin1(QivConfigUtil::kReadTimeForPublic)),
                                    QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                  .isValid());
}

TEST_F(MessageCentreTest, AnnouncementsOpenAsTextActivityOrWebPage) {
  auto* list = new PublicMessageViewController();
  stack->pushViewController(list, nullptr, false);
  // The test relies on the order of the server's first three announcements: index 0 is text, 1 a
  // web page and 2 an activity address.
  ASSERT_TRUE(waitUntil([&] { return list->messageListArray.size() >= 3; }, 15000));
  list->openAnnouncement(list->messageListArray[2].toMap());
  auto* activity = qobject_cast<TopAtvViewController*>(stack->topViewController());
  ASSERT_TRUE(activity);
  EXPECT_TRUE(activity->baseUrl.endsWith(QLatin1Char('&')));
  EXPECT_EQ(activity->style, 0);
  list->openAnnouncement(list->messageListArray[1].toMap());
  auto* web = qobject_cast<PublicMessageWebViewController*>(stack->topViewController());
  ASSERT_TRUE(web);
  EXPECT_EQ(web->url.toString(), list->messageListArray[1].toMap().value("message").toString());
  // The list refers to the web view of the pane it opened, not to one of its own.
  EXPECT_EQ(list->detailWebView, web->webView);
  list->openAnnouncement(list->messageListArray[0].toMap());
  auto* detail = qobject_cast<PublicMessageDetailViewController*>(stack->topViewController());
  ASSERT_TRUE(detail);

  // The text page in a real web view: line breaks, and "&" links intercepted.
  QString html;
  // evaluateJavaScript answers through a callback, so a poll usually sees the result of an earlier
  // ask. The script returns an empty text while there is no body, which keeps the wait going.
  ASSERT_TRUE(waitUntil([&] {
    if (!detail->webView->isLoading())
      detail->webView->evaluateJavaScript(QStringLiteral("document.body ? document.body.innerHTML : ''"),
                                          [&](const QVariant& v) { html = v.toString(); });
    return html.contains(QStringLiteral("<br>"));
  }, 30000)) << html.toStdString();
  EXPECT_EQ(html.count(QStringLiteral("<br>")), 3);
  // The text in the sans-serif face the rest of the app shows, not the
  // engine's serif default.
  QString face;
  ASSERT_TRUE(waitUntil([&] {
    detail->webView->evaluateJavaScript(QStringLiteral("getComputedStyle(document.body).fontFamily"),
                                        [&](const QVariant& v) { face = v.toString(); });
    return !face.isEmpty();
  }, 30000));
  EXPECT_TRUE(face.contains(QStringLiteral("Sans"))) << face.toStdString();
  // QString::contains respects case here. A list such as "Noto Sans, sans-serif" passes, since its
  // lower-case "serif" does not match, while "Noto Serif" or "Times" fails.
  EXPECT_FALSE(face.contains(QStringLiteral("Serif")) || face.contains(QStringLiteral("Times"))) << face.toStdString();
  // Taken before the click, since the new pane arrives some time after the script has run.
  const int before = stack->paneCount();
  detail->webView->evaluateJavaScript(QStringLiteral("document.querySelector('a').click()"), [](const QVariant&) {});
  ASSERT_TRUE(waitUntil([&] { return stack->paneCount() == before + 1; }, 30000));
  auto* fromLink = qobject_cast<TopAtvViewController*>(stack->topViewController());
  ASSERT_TRUE(fromLink);
  EXPECT_TRUE(fromLink->baseUrl.endsWith(QStringLiteral("from=announcement&")));
  // Addresses without a trailing "&" are left to the web view to load, so no pane is opened for
  // them.
  EXPECT_TRUE(detail->shouldStartLoad(QUrl(QStringLiteral("about:blank"))));
  EXPECT_TRUE(detail->shouldStartLoad(QUrl(QStringLiteral("http://a.cn/page"))));
}

// An announcement's text is set off from the pane's edges in the app's text
// size, and whatever it holds (a picture far wider than the pane, a word
// longer than a line) stays within the pane's width; its own markup still
// has the last word.
TEST_F(MessageCentreTest, AnAnnouncementsTextKeepsItsMarginsAndTheWidthOfThePane) {
  auto* list = new PublicMessageViewController();
  stack->pushViewController(list, nullptr, false);
  // The picture is embedded in the message as a data address, so its loading does not depend on
  // the server.
  const QByteArray png = TestPictures::png(Qt::red, QSize(2400, 200));
  const struct {
    const char* what;
    QString message;
    double textSize;  // of the first element in the body, or the body's own
    QString shown;    // a piece of the text, once the page shows it
  } cases[] = {
      {"plain text", QStringLiteral("寒假故事会\r\n每天晚上七点开讲"), 18, QStringLiteral("寒假故事会")},
      {"a wide picture", QStringLiteral("看图：<img src=\"data:image/png;base64,%1\">").arg(QString::fromLatin1(png.toBase64())), 18, QStringLiteral("看图")},
      {"a long word", QStringLiteral("网址 ") + QString(600, QLatin1Char('w')), 18, QStringLiteral("网址")},
      {"its own size", QStringLiteral("<p style=\"font-size:12px\">小字</p>"), 12, QStringLiteral("小字")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The announcement is handed over directly as a map, so the case does not depend on the list
    // having loaded.
    list->openAnnouncement({{QStringLiteral("subject"), QStringLiteral("公告")}, {QStringLiteral("message"), c.message}});
    PublicMessageDetailViewController* detail = nullptr;
    // The pane is looked up afresh on each poll and matched by its message, so that a pane of an
    // earlier case is not measured by mistake.
    ASSERT_TRUE(waitUntil([&] {
      detail = qobject_cast<PublicMessageDetailViewController*>(stack->topViewController());
      return detail && detail->dic.value(QStringLiteral("message")) == c.message;
    }, 5000));
    // Answers of earlier asks may still come: each page's go to its own map.
    auto answer = std::make_shared<QVariantMap>();
    // The script returns null until the expected text is in the body and the pictures have loaded.
    // A null turns into an empty map, which keeps the wait going. naturalWidth is tested as well
    // because a picture that failed to load also counts as complete, but with width 0.
    ASSERT_TRUE(waitUntil([&] {
      if (!detail->webView->isLoading())
        detail->webView->evaluateJavaScript(
            QStringLiteral("(() => { const b = document.body, e = document.scrollingElement;"
                           " if (!b || !b.textContent.includes('%1')"
                           " || ![...document.images].every(i => i.complete && i.naturalWidth)) return null;"
                           " const cs = getComputedStyle(b), first = b.firstElementChild || b;"
                           " return {left: parseFloat(cs.marginLeft), right: parseFloat(cs.marginRight),"
                           " size: parseFloat(getComputedStyle(first).fontSize), size0: parseFloat(cs.fontSize),"
                           " overflow: e.scrollWidth - e.clientWidth, html: b.outerHTML.slice(0, 200)}; })()")
                .arg(c.shown),
            [answer](const QVariant& v) { *answer = v.toMap(); });
      return !answer->isEmpty();
    }, 30000));
    // A copy is taken because a late answer may still write to the shared map. The callbacks share
    // ownership of that map, so it also outlives this round of the loop.
    const QVariantMap layout = *answer;
    EXPECT_GE(layout.value("left").toDouble(), 16);
    EXPECT_GE(layout.value("right").toDouble(), 16);
    EXPECT_GE(layout.value("size0").toDouble(), 18);
    // At 18 the body's own size is compared, otherwise that of the first element. For the "12px"
    // paragraph the element must measure 12 while the body keeps at least 18, as checked above.
    EXPECT_EQ(layout.value(c.textSize == 18 ? "size0" : "size").toDouble(), c.textSize)
        << layout.value("html").toString().toStdString();
    // The difference between scroll width and visible width is 0 when nothing sticks out sideways.
    EXPECT_LE(layout.value("overflow").toDouble(), 0) << layout.value("html").toString().toStdString();
    stack->popViewControllerAnimated(false);
    // The next case starts once the list is on top again, so each announcement is opened from the
    // same state.
    ASSERT_TRUE(waitUntil([&] { return stack->topViewController() == list; }, 5000));
  }
}

TEST(AnnouncementPageTest, TextBecomesAPageWithLineBreaks) {
  // The pair "\r\n" becomes one <br>, not two, so "a\r\nb" gives two lines without a blank one
  // between them.
  EXPECT_EQ(PublicMessageDetailViewController::pageForMessage(QStringLiteral("a\r\nb")),
            QStringLiteral("<html><head><title></title></head><body style=\"background:transparent;\">a<br>b</body></html>"));
}
