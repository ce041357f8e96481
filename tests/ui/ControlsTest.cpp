#include <gtest/gtest.h>

#include <QTest>

#include "TestPictures.h"
#include "platform/ui/Button.h"
#include "platform/ui/Slider.h"
#include "platform/ui/UIImage.h"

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

#include "platform/ui/DatePicker.h"

TEST(Controls, DatePickerTurnsByWheelsAndStaysWithinItsWindow) {
  DatePicker picker;
  picker.show();
  picker.setMinimumDate(QDate(2016, 10, 12));
  picker.setMaximumDate(QDate(2026, 10, 12));
  picker.setDate(QDate(2020, 2, 29));
  int changes = 0;
  picker.onDateChanged = [&](DatePicker*) { ++changes; };
  EXPECT_EQ(picker.yearWheel()->items().first(), QStringLiteral("2016年"));
  EXPECT_EQ(picker.dayWheel()->items().size(), 29);
  // A tap one row below the middle of the year wheel: 2021, and 29 February becomes the 28th.
  PickerWheel* years = picker.yearWheel();
  QTest::mouseClick(years, Qt::LeftButton, {}, QPoint(years->width() / 2, years->height() / 2 + PickerWheel::kRowHeight));
  EXPECT_EQ(picker.date(), QDate(2021, 2, 28));
  EXPECT_EQ(changes, 1);
  // Dragging the day wheel up by two rows: later days... but not past the month's end.
  PickerWheel* days = picker.dayWheel();
  const QPoint mid(days->width() / 2, days->height() / 2);
  QTest::mousePress(days, Qt::LeftButton, {}, mid);
  QTest::mouseMove(days, mid - QPoint(0, 10));
  QTest::mouseMove(days, mid - QPoint(0, 2 * PickerWheel::kRowHeight));
  QTest::mouseRelease(days, Qt::LeftButton, {}, mid - QPoint(0, 2 * PickerWheel::kRowHeight));
  EXPECT_EQ(picker.date(), QDate(2021, 2, 28));
  picker.setDate(QDate(2021, 2, 10));
  QTest::mousePress(days, Qt::LeftButton, {}, mid);
  QTest::mouseMove(days, mid - QPoint(0, 10));
  QTest::mouseMove(days, mid - QPoint(0, 2 * PickerWheel::kRowHeight));
  QTest::mouseRelease(days, Qt::LeftButton, {}, mid - QPoint(0, 2 * PickerWheel::kRowHeight));
  EXPECT_EQ(picker.date(), QDate(2021, 2, 12));
  // Outside the window: the nearest limit; in the first year only its months are offered.
  picker.setDate(QDate(2030, 1, 1));
  EXPECT_EQ(picker.date(), QDate(2026, 10, 12));
  picker.setDate(QDate(2016, 11, 3));
  EXPECT_EQ(picker.monthWheel()->items().first(), QStringLiteral("10月"));
}

namespace {
class PaintCount : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};
}  // namespace

// A play position moves the thumb by a fraction of a pixel per tick: the
// slider and the buffer bar are drawn again only when what they show moves.
TEST(Controls, SliderAndProgressBarRedrawOnlyWhenTheirPictureMoves) {
  QWidget window;
  window.resize(400, 60);
  auto* slider = new Slider(QRectF(0, 0, 322, 30), &window);  // track of 300 points
  auto* bar = new ProgressView(QRectF(0, 40, 300, 4), &window);
  PaintCount sliderPaints, barPaints;
  slider->installEventFilter(&sliderPaints);
  bar->installEventFilter(&barPaints);
  window.show();
  ASSERT_TRUE(waitUntil([&] { return sliderPaints.paints > 0 && barPaints.paints > 0; }));
  sliderPaints.paints = barPaints.paints = 0;
  // A tenth of a point at a time, 4 times: nothing to draw.
  for (int i = 1; i <= 4; ++i) {
    slider->setValue(i * 0.1f / 300);
    bar->setProgress(i * 0.1f / 300);
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(sliderPaints.paints, 0);
  EXPECT_EQ(barPaints.paints, 0);
  EXPECT_FLOAT_EQ(slider->value(), 0.4f / 300);
  // Past half a point from where they were drawn: drawn again.
  slider->setValue(0.6f / 300);
  bar->setProgress(0.6f / 300);
  ASSERT_TRUE(waitUntil([&] { return sliderPaints.paints > 0 && barPaints.paints > 0; }));
}

// A button given a picture of the catalogue by name shows it drawn at the
// size and pixels it takes when painted: centred at its natural size, shrunk
// to fit a smaller button, the picture of its state, a background filling
// the button; and it answers that picture when asked.
TEST(Controls, AButtonShowsAPictureGivenByNameDrawnAtThePixelsItTakes) {
  struct Case {
    const char* name;
    QSizeF button;
    bool background;
    bool selected;
  };
  const Case cases[] = {
      {"playPanel_btn_play", {63, 63}, false, false},  // its natural size
      {"storeBtn_normal", {35, 60}, false, false},
      {"mainBtn_normal", {45, 30}, false, false},  // half its natural size
      {"mainBtn_selected", {90, 60}, false, true},
      {"playPanel_btn_volume", {40, 40}, true, false},
      {"playPanel_Icon_time", {120, 23}, true, false},  // stretched to the button
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Button button(QRectF(QPointF(0, 0), c.button));
    if (c.background) {
      button.setBackgroundImageNamed(c.name);
    } else if (c.selected) {
      button.setImageNamed(QStringLiteral("mainBtn_normal"));
      button.setImageNamed(c.name, Button::Selected);
      button.setSelected(true);
    } else {
      button.setImageNamed(c.name);
    }
    if (c.background) {
      EXPECT_EQ(TestPictures::pixelsOffThePicture(&button, c.name, c.button, QPointF(0, 0)), 0);
      EXPECT_EQ(button.backgroundImageForState(Button::Normal).toImage(), UIImage::named(c.name).toImage());
    } else {
      EXPECT_EQ(TestPictures::pixelsOffTheCentredPicture(&button, c.name), 0);
      EXPECT_EQ(button.currentImage().toImage(), UIImage::named(c.name).toImage());
    }
  }
}
