/*
 * Checks how a stack of panes dims what lies beneath it. Each test pushes plain panes on a
 * StackedViewController whose delegate is the shared AppDelegate, then looks up the dimming layers
 * by tag among the children of the stack's view. Pushing adds a layer under the new pane; a pop or
 * a tap on the layer takes it away, at once or after a fade, so several checks wait. The last test
 * needs no stack and covers the title strip of VKPushedView.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>

#include "TestHome.h"
#include "app/AppDelegate.h"
#include "platform/ui/Animator.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "views/ShadowView.h"
#include "platform/ui/Label.h"
#include "platform/ui/UIFont.h"
#include "views/VKPushedView.h"

namespace {

// A blank pane that counts its appearances. Its width of 820 plus the large left inset of 204 set
// in the fixture makes 1024, the full width of a layer.
class Pane : public ViewController {
 public:
  int appeared = 0, disappeared = 0;
 protected:
  void loadView() override {
    auto* v = new View();
    v->resize(820, 624);
    v->setBackgroundColor(Qt::white);
    setView(v);
  }
  void viewDidAppear(bool) override { ++appeared; }
  void viewDidDisappear(bool) override { ++disappeared; }
};

class PaneDimming : public HomeTest {
 protected:
  // The shared delegate is reset before it is fetched, so that settings a former test changed,
  // such as shadowAnimate, don't carry over. The delegate and psstackedVC are in place before the
  // window shows the stack.
  void SetUp() override {
    AppDelegate::resetShared();
    hub = AppDelegate::shared();
    root = new Pane;
    stack = new StackedViewController(root);
    stack->setLeftInset(124);
    stack->setLargeLeftInset(204);
    stack->setDelegate(hub);
    hub->psstackedVC = stack;
    window.setRootViewController(stack);
    window.makeKeyAndVisible();
  }
  void TearDown() override {
    // The stack goes first because it still holds the hub as its delegate.
    delete stack;
    AppDelegate::resetShared();
  }
  // Gives null both when no view has the tag and when the view found isn't a ShadowView.
  ShadowView* layer(int tag) { return qobject_cast<ShadowView*>(View::viewWithTag(stack->view(), tag)); }
  int layerCount() {
    int n = 0;
    for (auto* s : stack->view()->findChildren<ShadowView*>())
      if (s->tag() > 0) ++n;
    return n;
  }
  Window window;
  AppDelegate* hub = nullptr;
  Pane* root = nullptr;
  StackedViewController* stack = nullptr;
};

}  // namespace

TEST_F(PaneDimming, EachPushedPaneGetsItsOwnLayerAndATapPopsOnlyTheTopPane) {
  auto* first = new Pane;
  auto* second = new Pane;
  stack->pushViewController(first, nullptr, true);
  stack->pushViewController(second, nullptr, true);
  ASSERT_NE(layer(901), nullptr);
  ASSERT_NE(layer(902), nullptr);
  EXPECT_EQ(layer(901)->geometry(), QRect(0, 0, 1024, 624));
  // Layers lie under their pane and over the panes below.
  QWidget* host = stack->view();
  // Qt paints siblings in the order of the children list, later ones on top, so a lower index
  // means further down.
  const QObjectList kids = host->children();
  EXPECT_LT(kids.indexOf(root->view()), kids.indexOf(layer(901)));
  EXPECT_LT(kids.indexOf(layer(901)), kids.indexOf(first->view()));
  EXPECT_LT(kids.indexOf(first->view()), kids.indexOf(layer(902)));
  EXPECT_LT(kids.indexOf(layer(902)), kids.indexOf(second->view()));
  // A pane stands at the right edge, sliding in.
  ASSERT_TRUE(waitUntil([&] { return Animator::runningCount() == 0; }));
  // 1024 - 820 = 204, which is also the large left inset.
  EXPECT_EQ(second->view()->geometry(), QRect(204, 0, 820, 624));
  EXPECT_DOUBLE_EQ(layer(902)->alpha(), 1.0);
  EXPECT_EQ(second->appeared, 1);

  // A tap on the top layer pops exactly the top pane and fades exactly its layer
  // (once the quick taps that would count with the opening one are over).
  QTest::qWait(qMax(400, QGuiApplication::styleHints()->mouseDoubleClickInterval()) + 100);
  // x = 100 is left of 204, on the part of the layer that the pane leaves uncovered.
  QTest::mouseClick(layer(902), Qt::LeftButton, {}, QPoint(100, 300));
  // viewControllers() leaves out the root, whereas paneCount() includes it: with only the root
  // left, the list is empty and the count is 1.
  EXPECT_EQ(stack->viewControllers(), QList<ViewController*>{first});
  EXPECT_EQ(layer(902), nullptr);
  ASSERT_NE(layer(901), nullptr);
  ASSERT_TRUE(waitUntil([&] { return layerCount() == 1; }));

  // Second tap: back at the root, no layer left.
  QTest::qWait(qMax(400, QGuiApplication::styleHints()->mouseDoubleClickInterval()) + 100);
  QTest::mouseClick(layer(901), Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_TRUE(stack->viewControllers().isEmpty());
  EXPECT_TRUE(waitUntil([&] { return layerCount() == 0; }));
}

TEST_F(PaneDimming, WithoutShadowAnimationPopToRootRemovesAllLayersAtOnce) {
  stack->pushViewController(new Pane, nullptr, false);
  stack->pushViewController(new Pane, nullptr, false);
  stack->pushViewController(new Pane, nullptr, false);
  EXPECT_EQ(layerCount(), 3);
  EXPECT_NE(layer(903), nullptr);
  hub->shadowAnimate = false;
  // The next line counts without waiting, so the layers must be gone when this call returns.
  stack->popToRootViewControllerAnimated(false);
  EXPECT_EQ(layerCount(), 0);
  EXPECT_EQ(stack->paneCount(), 1);
}

// Tag 901 is used twice here while the first layer is still fading. Were the fading one taken by
// the second pop, the new layer would stay and the wait would run out.
TEST_F(PaneDimming, APanePushedWhileTheLastLayerFadesGetsItsOwnLayerRemoved) {
  stack->pushViewController(new Pane, nullptr, false);
  stack->popViewControllerAnimated(true);  // layer 901 starts fading
  stack->pushViewController(new Pane, nullptr, false);  // a new layer 901
  stack->popViewControllerAnimated(false);
  // The second pop takes the new layer, not the fading one.
  ASSERT_TRUE(waitUntil([&] { return layerCount() == 0 && Animator::runningCount() == 0; }));
  EXPECT_EQ(stack->paneCount(), 1);
}

TEST_F(PaneDimming, AViewOfAPaneWithTheLayersTagDoesNotHideTheLayer) {
  // Lists tag their rows and buttons with numbers of their own.
  auto* row = new View(QRectF(0, 0, 100, 40), root->view());
  row->setTag(901);
  stack->pushViewController(new Pane, nullptr, false);
  EXPECT_EQ(layerCount(), 1);
  stack->popViewControllerAnimated(false);
  EXPECT_EQ(layerCount(), 0);
  EXPECT_EQ(row->tag(), 901);
}

TEST_F(PaneDimming, LayerWithoutRecogniserOnlyDims) {
  ShadowViewDelegate silent;
  auto* layer = new ShadowView(QRectF(0, 0, 1024, 624));
  layer->setDelegate(&silent);
  layer->addShadowViewTo(stack->view());
  EXPECT_TRUE(layer->singleRecognizer.isNull());
  QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(stack->paneCount(), 1);
  // Black at alpha 128 of 255, about half opaque.
  EXPECT_EQ(layer->backgroundColor(), QColor(0, 0, 0, 128));
}

TEST(PushedView, TitleStripIsWiderThanTheBoxAndTitlesChange) {
  VKPushedView box(QRectF(0, 0, 820, 624), QStringLiteral("意见反馈"));
  // Four wider than the box: 820 + 4 = 824.
  EXPECT_EQ(box.titleStrip()->geometry(), QRect(0, 0, 824, 50));
  EXPECT_EQ(box.titleLabel()->text(), QStringLiteral("意见反馈"));
  // White, centred, in the default font of a label (system 17).
  EXPECT_EQ(box.titleLabel()->geometry(), QRect(0, 0, 824, 50));
  EXPECT_EQ(box.titleLabel()->textColor(), QColor(255, 255, 255));
  EXPECT_EQ(box.titleLabel()->textAlignment(), Qt::AlignHCenter);
  EXPECT_EQ(box.titleLabel()->font(), UIFont::systemFont(17));
  box.changeTitle(QStringLiteral("编辑家长信息"));
  EXPECT_EQ(box.titleLabel()->text(), QStringLiteral("编辑家长信息"));
  box.changeTitle(QString());
  EXPECT_TRUE(box.titleLabel()->text().isEmpty());
}
