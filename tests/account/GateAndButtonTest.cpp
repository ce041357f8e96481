// The parental gate's state machine and the capsule button.
#include <QTest>

#include "AccountFixture.h"
#include "UserInput.h"
#include "account/SureParentsViewController.h"
#include "account/VKRoundCornerButton.h"
#include "platform/ui/Animator.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <QScreen>

namespace {
// A gate presented over the root, without its own timer running between our
// ticks: the test moves the ring tick by tick.
SureParentsViewController* presentGate(ViewController* root, int* runs) {
  auto* gate = new SureParentsViewController([runs] { ++*runs; });
  gate->setModalTransitionStyle(ViewController::TransitionStyle::CrossDissolve);
  gate->setModalPresentationStyle(ViewController::PresentationStyle::OverFullScreen);
  root->presentViewController(gate, false);
  return gate;
}
const QPointF kCircleCentre(337 + 175, 209 + 175);
}  // namespace

// Held to the end: the ring grows 10 points a tick, the 41st tick passes the
// gate, and the action runs once, after the gate has gone.
TEST_F(AccountTest, GateHeldToTheEndRunsItsActionOnce) {
  int runs = 0;
  SureParentsViewController* gate = presentGate(root, &runs);
  EXPECT_EQ(gate->showView->geometry(), QRect(337, 209, 350, 350));
  EXPECT_EQ(gate->touchView->geometry(), QRect(125, 125, 100, 100));
  gate->touchesBegan(kCircleCentre);
  ASSERT_TRUE(gate->timer);
  gate->timer->stop();  // the test ticks by hand
  for (int i = 1; i <= 40; ++i) gate->roundAnimation();
  EXPECT_EQ(gate->rate, 40);
  EXPECT_EQ(gate->touchView->width(), 39 * 10 + 100) << "the ring of the tick before";
  EXPECT_FALSE(gate->isPassed());
  gate->roundAnimation();  // tick 41
  EXPECT_TRUE(gate->isPassed());
  EXPECT_FALSE(gate->timer);
  EXPECT_EQ(runs, 0) << "the action waits for the gate to go";
  gate->roundAnimation();
  gate->touchesEnded();
  EXPECT_EQ(root->presentedViewController(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return runs == 1; }, 3000));
  QTest::qWait(400);
  EXPECT_EQ(runs, 1);
}

// Released at tick 30 the ring shrinks back to rest and the gate stays; a new
// hold grows it again from where it is; a touch outside closes it unpassed.
TEST_F(AccountTest, GateReleasedEarlyShrinksAndATouchOutsideClosesIt) {
  int runs = 0;
  SureParentsViewController* gate = presentGate(root, &runs);
  gate->touchesBegan(QPointF(337 + 20, 209 + 20));  // inside the box, outside the circle
  EXPECT_FALSE(gate->timer);
  gate->touchesBegan(kCircleCentre);
  gate->timer->stop();
  for (int i = 0; i < 30; ++i) gate->roundAnimation();
  gate->touchesEnded();
  EXPECT_FALSE(gate->isBiger);
  gate->roundAnimation();
  EXPECT_EQ(gate->rate, 29);
  for (int i = 0; i < 10; ++i) gate->roundAnimation();
  EXPECT_EQ(gate->rate, 19);
  // Held again on the shrinking ring (its top-left 100 x 100 square): it grows
  // from 19 again.
  const QPointF corner = QPointF(337, 209) + QPointF(gate->touchView->geometry().topLeft()) + QPointF(50, 50);
  gate->touchesBegan(corner);
  EXPECT_TRUE(gate->isBiger);
  for (int i = 0; i < 5; ++i) gate->roundAnimation();
  EXPECT_EQ(gate->rate, 24);
  gate->touchesEnded();
  for (int i = 0; i < 24; ++i) gate->roundAnimation();
  EXPECT_EQ(gate->rate, 0);
  EXPECT_FALSE(gate->timer) << "resting again";
  EXPECT_EQ(gate->touchView->width(), 110) << "the last ring drawn";
  EXPECT_EQ(root->presentedViewController(), gate);

  // The real timer: a short hold never passes.
  gate->touchesBegan(kCircleCentre);
  QTest::qWait(150);
  gate->touchesEnded();
  ASSERT_TRUE(waitUntil([&] { return !gate->timer; }, 3000));
  EXPECT_EQ(gate->rate, 0);
  EXPECT_FALSE(gate->isPassed());

  // Outside the box while holding: closed, never run.
  gate->touchesBegan(kCircleCentre);
  gate->touchesBegan(QPointF(100, 100));
  EXPECT_TRUE(gate->isClosed());
  EXPECT_EQ(qobject_cast<View*>(gate->view())->backgroundColor().alpha(), 0) << "cleared at once";
  EXPECT_EQ(root->presentedViewController(), nullptr);
  QTest::qWait(500);
  EXPECT_EQ(runs, 0);
}

// A real press with the mouse on the circle passes the gate after 0.41 s.
TEST_F(AccountTest, GatePassesUnderAHeldPress) {
  int runs = 0;
  SureParentsViewController* gate = presentGate(root, &runs);
  QTest::mousePress(gate->view(), Qt::LeftButton, {}, kCircleCentre.toPoint());
  ASSERT_TRUE(waitUntil([&] { return gate->isPassed(); }, 5000));
  QTest::mouseRelease(gate->view(), Qt::LeftButton, {}, kCircleCentre.toPoint());
  ASSERT_TRUE(waitUntil([&] { return runs == 1; }, 3000));
}

TEST_F(AccountTest, RoundCornerButtonLooksAndPress) {
  VKRoundCornerButton plain;
  EXPECT_EQ(plain.size(), QSize(200, 60));
  EXPECT_EQ(plain.cornerRadius(), 30);
  EXPECT_EQ(plain.backgroundColor(), UIColor::rgb255(24, 201, 214));
  EXPECT_EQ(plain.titleColorForState(Button::Normal), UIColor::white());
  EXPECT_EQ(plain.borderWidth(), 0);

  VKRoundCornerButton cancel(QRectF(0, 0, 120, 40), VKRoundCornerButton::Cancel);
  EXPECT_EQ(cancel.cornerRadius(), 20);
  EXPECT_EQ(cancel.backgroundColor(), UIColor::white());
  EXPECT_EQ(cancel.titleColorForState(Button::Normal), UIColor::rgb255(24, 201, 214));
  cancel.setFrame(QRectF(0, 0, 120, 80));
  EXPECT_EQ(cancel.cornerRadius(), 20) << "a later frame keeps the radius";
  cancel.setUserInteractionEnabled(false);
  EXPECT_EQ(cancel.backgroundColor(), UIColor::rgbF(0.93, 0.93, 0.93));
  EXPECT_EQ(cancel.titleColorForState(Button::Normal), UIColor::rgbF(0.76, 0.77, 0.77));
  EXPECT_EQ(cancel.borderWidth(), 1) << "the width of the earlier look stays";
  cancel.setUserInteractionEnabled(true);
  EXPECT_EQ(cancel.backgroundColor(), UIColor::white());

  VKRoundCornerButton exit(QRectF(0, 0, 200, 60), VKRoundCornerButton::Exit);
  EXPECT_EQ(exit.titleColorForState(Button::Normal), UIColor::rgb255(255, 0, 0));
  VKRoundCornerButton other(QRectF(0, 0, 200, 60), 7);
  EXPECT_EQ(other.borderWidth(), 0);

  // Pressed it shrinks to 95 %; dragged out it comes back without a bounce;
  // released inside it springs back and the owner's action runs.
  auto* host = new QWidget();
  host->resize(600, 300);
  auto* b = new VKRoundCornerButton(QRectF(100, 100, 200, 60), VKRoundCornerButton::OK, host);
  int taps = 0;
  b->addTarget(b, [&](Button*) { ++taps; });
  host->show();
  QTest::mousePress(b, Qt::LeftButton, {}, QPoint(100, 30));
  EXPECT_EQ(b->runningAnimationKey(), "layerScaleSmallAnimation");
  ASSERT_TRUE(waitUntil([&] { return qFuzzyCompare(b->layerScale(), 0.95); }, 2000));
  QMouseEvent out(QEvent::MouseMove, QPointF(100, 200), b->mapToGlobal(QPointF(100, 200)), Qt::NoButton,
                  Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(b, &out);
  EXPECT_EQ(b->runningAnimationKey(), "layerScaleDefaultAnimation");
  ASSERT_TRUE(waitUntil([&] { return qFuzzyCompare(b->layerScale(), 1.0); }, 2000));
  QMouseEvent back(QEvent::MouseMove, QPointF(100, 30), b->mapToGlobal(QPointF(100, 30)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(b, &back);
  EXPECT_EQ(b->targetScale(), 0.95);
  QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(100, 30));
  EXPECT_EQ(b->runningAnimationKey(), "layerScaleSpringAnimation");
  EXPECT_EQ(taps, 1);
  ASSERT_TRUE(waitUntil([&] { return b->runningAnimationKey().isEmpty(); }, 2000));
  EXPECT_DOUBLE_EQ(b->layerScale(), 1.0);
  delete host;
}

// Held down in the window, the button shows shrunk about its centre as the
// screen draws it: its colour in the middle, the background where its edge
// was; painting it raises no complaint of the toolkit.
TEST_F(AccountTest, RoundCornerButtonHeldDownShowsShrunk) {
  static QStringList complaints;
  complaints.clear();
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
    if (m.contains(QLatin1String("epaint"))) complaints << m;
  });
  auto* card = new View(QRectF(0, 0, 1024, 768), root->view());
  card->setBackgroundColor(UIColor::white());
  card->show();
  auto* b = new VKRoundCornerButton(QRectF(312, 354, 400, 60), VKRoundCornerButton::OK, card);
  b->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  UserInput::press(b, QPointF(200, 30));
  ASSERT_TRUE(waitUntil([&] { return qFuzzyCompare(b->layerScale(), 0.95); }, 2000));
  // What the window shows, in its own pixels.
  auto shown = [&](const QPointF& local) {
    const QImage screen = window->screen()->grabWindow(window->winId()).toImage();
    const QPointF at = UserInput::windowPoint(b, local) * screen.devicePixelRatio();
    return QColor(screen.pixel(at.toPoint()));
  };
  const QColor teal = UIColor::rgb255(24, 201, 214);
  // Once the frame of the shrunk button is out.
  waitUntil([&] { return shown(QPointF(200, 30)) == teal && shown(QPointF(3, 30)) == UIColor::white(); }, 2000);
  EXPECT_EQ(shown(QPointF(200, 30)), teal) << "the middle";
  // Shrunk by 5 %: 10 points in from either end, 1.5 from the top and bottom.
  EXPECT_EQ(shown(QPointF(3, 30)), UIColor::white()) << "where the left end was";
  EXPECT_EQ(shown(QPointF(397, 30)), UIColor::white()) << "where the right end was";
  EXPECT_EQ(shown(QPointF(20, 30)), teal) << "inside the shrunk left end";
  UserInput::release(b, QPointF(200, 30));
  ASSERT_TRUE(waitUntil([&] { return b->runningAnimationKey().isEmpty(); }, 2000));
  EXPECT_TRUE(waitUntil([&] { return shown(QPointF(3, 30)) == teal; }, 2000)) << "back at full size";
  qInstallMessageHandler(previous);
  EXPECT_TRUE(complaints.isEmpty()) << complaints.join('\n').toStdString();
}
