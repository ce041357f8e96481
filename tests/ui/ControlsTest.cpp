#include <gtest/gtest.h>

#include <QTest>

#include "platform/ui/Slider.h"

TEST(Controls, SliderReportsTouchDownValuesAndTouchUpAndStaysInRange) {
  Slider slider(QRectF(0, 0, 222, 30));  // thumb 22: the track runs from 11 to 211
  slider.show();
  QStringList events;
  slider.onTouchDown = [&](Slider*) { events << "down"; };
  slider.onValueChanged = [&](Slider* s) { events << QString::number(s->value(), 'f', 2); };
  slider.onTouchUp = [&](Slider*) { events << "up"; };
  QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(61, 15));
  QTest::mouseMove(&slider, QPoint(400, 15));
  QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(400, 15));
  EXPECT_EQ(events, (QStringList{"down", "0.25", "1.00", "up"}));
  slider.setValue(-3);
  EXPECT_EQ(slider.value(), 0.0f);

  Switch sw(QRectF(0, 0, 51, 31));
  sw.show();
  int changes = 0;
  sw.onValueChanged = [&](Switch*) { ++changes; };
  QTest::mouseClick(&sw, Qt::LeftButton);
  EXPECT_TRUE(sw.isOn());
  EXPECT_EQ(changes, 1);
}

#include "TestHome.h"
#include "platform/ui/GestureRecognizers.h"
#include "platform/ui/View.h"

TEST(Gestures, LongPressFiresAfterTheHoldAndSwipeOnlyInItsDirection) {
  View view(QRectF(0, 0, 300, 300));
  view.show();
  int held = 0;
  auto* lp = new LongPressGestureRecognizer([&](LongPressGestureRecognizer*) { ++held; });
  lp->setMinimumPressDuration(0.05);
  lp->attachTo(&view);
  QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(100, 100));
  ASSERT_TRUE(waitUntil([&] { return held == 1; }, 2000));
  QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(100, 100));
  QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(100, 100));  // a tap is no long press
  EXPECT_EQ(held, 1);

  View panel(QRectF(0, 0, 556, 400));
  panel.show();
  int closed = 0;
  (new SwipeGestureRecognizer(SwipeGestureRecognizer::Direction::Right,
                              [&](SwipeGestureRecognizer*) { ++closed; }))->attachTo(&panel);
  QTest::mousePress(&panel, Qt::LeftButton, {}, QPoint(100, 200));
  QTest::mouseRelease(&panel, Qt::LeftButton, {}, QPoint(30, 200));  // to the left: no
  QTest::mousePress(&panel, Qt::LeftButton, {}, QPoint(100, 200));
  QTest::mouseRelease(&panel, Qt::LeftButton, {}, QPoint(260, 220));
  EXPECT_EQ(closed, 1);
}
