/*
 * Builds the age chooser's grid from one fixed list of titles and turns a tapped title into the
 * two stored forms: the title itself and a numeric filter age. The title helpers are static and
 * keep no state, so the store front can use them without opening the chooser. A choice writes both
 * settings before it posts the notification, because observers read the stored age while handling
 * it. isCancel carries the outcome from loadView through changeAge to viewDidDisappear, which logs
 * a cancel if no choice was made.
 */
#include "catalog/ChangeAgeViewController.h"

#include <QPainterPath>
#include <QRegion>
#include <QRegularExpression>

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Button.h"
#include "platform/ui/EscapeKey.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "store/QivConfigUtil.h"

namespace {
const QString kUnborn = QStringLiteral("胎宝宝");
const QString kAll = QStringLiteral("全部");
const QRectF kPanel(300, 223, 424, 321);
}  // namespace

ChangeAgeViewController::ChangeAgeViewController(const QString& age, QObject* parent)
    : ViewController(parent), age(age), ageArray(ageTitles()) {
  setModalPresentationStyle(PresentationStyle::OverFullScreen);
  setModalTransitionStyle(TransitionStyle::CrossDissolve);
}

QStringList ChangeAgeViewController::ageTitles() {
  QStringList titles{kUnborn};
  for (int y = 0; y < 10; ++y) titles << QStringLiteral("%1~%2岁").arg(y).arg(y + 1);
  titles << kAll;
  return titles;
}

// Only the part before "~" counts: "3~4岁" gives 3. The two titles without a "~" come through
// section() whole and are matched by name; other text that is not a number gives 0.
qint64 ChangeAgeViewController::filterValueForTitle(const QString& title) {
  const QString first = title.section(QLatin1Char('~'), 0, 0);
  if (first == kAll) return 10;
  if (first == kUnborn) return -1;
  return first.toLongLong();
}

QString ChangeAgeViewController::eventLabelForTitle(const QString& title) {
  const QString first = title.section(QLatin1Char('~'), 0, 0);
  if (first == kAll) return QStringLiteral("all");
  if (first == kUnborn) return QStringLiteral("-1~0");
  // The whole range, whatever the number of digits ("9~10岁" → "9~10").
  QString label = title;
  label.remove(QStringLiteral("岁"));
  return label;
}

// The reverse of filterValueForTitle for stored text: "3" gives "3~4岁", "-1" the unborn title, and
// "12" the title for all. Text without a leading number counts as 0 and gives "0~1岁".
QString ChangeAgeViewController::titleForFilterAge(const QString& filterAge) {
  if (filterAge.isEmpty() || filterAge == QLatin1String("all") || filterAge == QLatin1String("10")) return kAll;
  static const QRegularExpression lead(QStringLiteral("^-?\\d+"));
  const auto m = lead.match(filterAge);
  const int years = m.hasMatch() ? m.captured().toInt() : 0;
  if (years < 0) return kUnborn;
  if (years > 9) return kAll;
  return QStringLiteral("%1~%2岁").arg(years).arg(years + 1);
}

void ChangeAgeViewController::loadView() {
  // Closing counts as a cancel until changeAge clears this.
  isCancel = true;
  auto* v = new View(QRectF(0, 0, 1024, 768));
  v->setObjectName(QStringLiteral("changeAgeView"));
  v->setBackgroundColor(QColor(0, 0, 0, 128));

  auto* panel = new View(kPanel, v);
  panel->setObjectName(QStringLiteral("showView"));
  panel->setCornerRadius(15);
  auto* background = new ImageView(QRectF(0, 0, kPanel.width(), kPanel.height()), panel);
  background->setContentMode(ImageView::ContentMode::Tile);
  // The rounded corners clip the panel's contents too.
  QPainterPath rounded;
  rounded.addRoundedRect(QRectF(0, 0, kPanel.width(), kPanel.height()), 15, 15);
  panel->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
  background->setImage(UIImage::named(QStringLiteral("moreStories_changeAgeView_BG")));
  showView = panel;

  // Column by column, as the panel shows them.
  QList<Button*> built(ageArray.size(), nullptr);
  for (int column = 0; column < 3; ++column) {
    // Index k lies in column k % 3 and row k / 3. "3~4岁" has index 4, so it sits in column 1, row
    // 1, at x 141.5 and y 128. Buttons are created down the columns but stored under their title's
    // index, which keeps ageBtnArray parallel to ageArray.
    for (int k = column; k < ageArray.size(); k += 3) {
      const int row = k / 3;
      auto* b = new Button(QRectF(column * 141.5, row * 64.5 + 63.5, 141, 64), panel);
      b->setObjectName(QStringLiteral("ageBtn_%1").arg(k));
      b->setTitle(ageArray[k]);
      b->setTitleFont(UIFont::boldSystemFont(19));
      b->setTitleColor(UIColor::rgbF(0.52, 0.52, 0.52));
      b->setTitleColor(UIColor::white(), Button::Selected);
      // Pressing the already selected button is a state of its own, so it gets the same colour and
      // picture as the plain selected state.
      b->setTitleColor(UIColor::white(), Button::Selected | Button::Highlighted);
      b->setBackgroundImage(UIImage::named(QStringLiteral("moreStories_changeAgeView_Btn")), Button::Selected);
      b->setBackgroundImage(UIImage::named(QStringLiteral("moreStories_changeAgeView_Btn")),
                            Button::Selected | Button::Highlighted);
      b->setBackgroundImage(UIImage::named(QStringLiteral("moreStories_changeAgeView_BtnPressed")),
                            Button::Highlighted);
      // The match is on the exact title; with an age that is not in ageArray no button starts
      // selected.
      b->setSelected(ageArray[k] == age);
      b->addTarget(this, [this](Button* sender) { changeAge(sender); });
      built[k] = b;
    }
  }
  ageBtnArray.clear();
  for (Button* b : built) ageBtnArray << b;

  QPointer<ChangeAgeViewController> self(this);
  addGestureRecognizer(v, new TapGestureRecognizer([self](TapGestureRecognizer* r) {
    if (self) self->tapAt(r->locationInView());
  }));
  // Escape closes the chooser as a tap beside its panel does (the age stays).
  EscapeKey::setAction(v, [self] {
    // The point (-1, -1) lies outside the panel, which starts at (300, 223), so tapAt takes its
    // closing path.
    if (self) self->tapAt(QPointF(-1, -1));
  });
  setView(v);
}

// Buttons already destroyed are skipped. A null btn leaves the whole list unselected.
void ChangeAgeViewController::changeBtBGs(const QList<QPointer<Button>>& buttons, Button* btn) {
  for (const QPointer<Button>& b : buttons)
    if (b) b->setSelected(b == btn);
}

void ChangeAgeViewController::changeAge(Button* sender) {
  if (!sender) return;
  changeBtBGs(ageBtnArray, sender);
  age = sender->titleForState(Button::Normal);
  const qint64 value = filterValueForTitle(age);
  const QString label = eventLabelForTitle(age);
  UserDefaults::standard().setString(age, QString::fromLatin1(kCategoryViewAgeKey));
  UserDefaults::standard().synchronize();
  // The filter age has to be stored before the post below: the store front answers that
  // notification by filtering its categories with the cached age, and would otherwise still use
  // the previous one.
  QivConfigUtil::updateLocalCacheAge(value);
  NotificationCenter::defaultCenter().post(Notifications::changeCategoryViewAge, this,
                                           {{QStringLiteral("age"), age}});
  // Cleared before the dismissal, so that viewDidDisappear does not log a cancel on top of the
  // choice.
  isCancel = false;
  dismissViewControllerAnimated(true);
  Analytics::event(QStringLiteral("cate_age_select"), label);
}

void ChangeAgeViewController::tapAt(const QPointF& point) {
  if (!showView) return;
  const QRectF panel = QRectF(showView->geometry());
  // The comparisons are strict, so a point exactly on the panel's edge counts as outside and
  // closes the chooser.
  if (point.x() > panel.left() && point.y() > panel.top() && point.x() < panel.right() &&
      point.y() < panel.bottom())
    return;
  if (auto* v = qobject_cast<View*>(view())) v->setBackgroundColor(UIColor::clear());
  dismissViewControllerAnimated(true);
}

void ChangeAgeViewController::viewDidDisappear(bool) {
  if (isCancel) Analytics::event(QStringLiteral("cate_age_select"), QStringLiteral("cancel"));
}
