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
