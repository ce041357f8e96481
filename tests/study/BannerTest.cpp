// The drop-down notice banner: its drop, its own hide, and banners of one
// parent taking turns.
#include <gtest/gtest.h>

#include <QTest>

#include "TestHome.h"
#include "platform/ui/Animator.h"
#include "platform/ui/View.h"
#include "study/TopAlertView.h"

TEST(TopAlertView, DropsStaysAndRemovesItself) {
  View parent(QRectF(0, 0, 1024, 768));
  int dismissed = 0, done = 0;
  QPointer<TopAlertView> banner = TopAlertView::showWithText(QStringLiteral("成功加入藏书"), [&] { ++done; }, &parent);
  banner->dismissBlock = [&] { ++dismissed; };
  // It starts above its resting place, full width (its drop has begun).
  EXPECT_EQ(banner->size(), QSize(1024, 40));
  EXPECT_EQ(banner->x(), 0);
  EXPECT_LT(banner->y(), 60);
  EXPECT_EQ(banner->duration, 3);
  EXPECT_FALSE(banner->isUserInteractionEnabled());
  ASSERT_TRUE(waitUntil([&] { return banner->y() == 60; }, 2000));
  QTest::qWait(2000);
  EXPECT_FALSE(banner->isHiding());
  ASSERT_TRUE(waitUntil([&] { return banner->isHiding(); }, 2000));
  EXPECT_EQ(dismissed, 1);  // when the rise starts, before the banner is gone
  ASSERT_TRUE(waitUntil([&] { return banner.isNull(); }, 2000));
  EXPECT_EQ(dismissed, 1);
  EXPECT_EQ(done, 0);  // the creation block is never run
}

TEST(TopAlertView, ASecondBannerInTheSameParentWaitsForTheFirst) {
  Animator::setSpeedFactor(0.2);
  View parent(QRectF(0, 0, 1024, 768));
  View other(QRectF(0, 0, 1024, 768));
  QPointer<TopAlertView> first = TopAlertView::showWithText(QStringLiteral("一"), {}, &parent);
  ASSERT_TRUE(waitUntil([&] { return first->y() == 60; }, 2000));
  QPointer<TopAlertView> elsewhere = TopAlertView::showWithText(QStringLiteral("别处"), {}, &other);
  QPointer<TopAlertView> second = TopAlertView::showWithText(QStringLiteral("二"), {}, &parent);
  EXPECT_EQ(TopAlertView::viewWithParentView(&parent, second), first.data());
  EXPECT_TRUE(first->isHiding());  // asked to hide at once
  EXPECT_FALSE(elsewhere->isHiding());
  // The banner of another parent drops at once (it may be gone by the time the
  // second is down on a busy machine); the second waits at the top edge.
  EXPECT_TRUE(elsewhere->hasDropped());
  EXPECT_FALSE(second->hasDropped());
  EXPECT_EQ(second->y(), 0);
  ASSERT_TRUE(waitUntil([&] { return elsewhere->y() == 60; }, 2000));  // and stays its three seconds
  ASSERT_TRUE(waitUntil([&] { return first.isNull(); }, 2000));
  ASSERT_TRUE(waitUntil([&] { return second->y() == 60; }, 2000));
  EXPECT_EQ(TopAlertView::viewWithParentView(&parent, second), nullptr);
  Animator::setSpeedFactor(1);
}

TEST(TopAlertView, ABannerStillWaitingGivesItsTurnToANewerOne) {
  Animator::setSpeedFactor(0.2);
  View parent(QRectF(0, 0, 1024, 768));
  QPointer<TopAlertView> first = TopAlertView::showWithText(QStringLiteral("一"), {}, &parent);
  ASSERT_TRUE(waitUntil([&] { return first->y() == 60; }, 2000));
  QPointer<TopAlertView> second = TopAlertView::showWithText(QStringLiteral("二"), {}, &parent);
  QPointer<TopAlertView> third = TopAlertView::showWithText(QStringLiteral("三"), {}, &parent);
  ASSERT_TRUE(waitUntil([&] { return !second || !second->parentWidget(); }, 2000));  // never shown
  EXPECT_TRUE(!second || !second->hasDropped());
  ASSERT_TRUE(waitUntil([&] { return (!first || !first->parentWidget()) && third->y() == 60; }, 3000));
  EXPECT_EQ(TopAlertView::viewWithParentView(&parent, third), nullptr);
  Animator::setSpeedFactor(1);
}
