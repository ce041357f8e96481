#pragma once
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

// The age chooser of the store front: a dimmed full-screen layer with a panel
// of twelve age buttons. A choice stores the title as "categoryViewAge" and
// the filter age as "app_new_age", posts "changeCategoryViewAge" (the title
// under "age" in the user info) and closes; a tap outside the panel closes it
// without a change.
class ChangeAgeViewController : public ViewController {
  Q_OBJECT
 public:
  // age: the title of the current choice (the store front's age button).
  explicit ChangeAgeViewController(const QString& age, QObject* parent = nullptr);

  QString age;
  QStringList ageArray;
  QList<QPointer<Button>> ageBtnArray;
  QPointer<View> showView;
  bool isCancel = false;

  // The choice of a button.
  void changeAge(Button* sender);
  // Marks btn selected and every other button of the list not selected.
  static void changeBtBGs(const QList<QPointer<Button>>& buttons, Button* btn);
  // A tap at a point of the view (outside the panel closes without change).
  void tapAt(const QPointF& point);

  // --- the twelve choices -------------------------------------------------------
  static QStringList ageTitles();
  // The filter age of a title: -1 unborn, 0 ... 9 the year ranges, 10 all.
  static qint64 filterValueForTitle(const QString& title);
  // The analytics label of a title: "-1~0", "all", or the range without
  // "岁" ("9~10岁" gives "9~10").
  static QString eventLabelForTitle(const QString& title);
  // The title that shows a stored filter age ("all", "-1", "3" ...).
  static QString titleForFilterAge(const QString& filterAge);

  static constexpr const char* kCategoryViewAgeKey = "categoryViewAge";

 protected:
  void loadView() override;
  void viewDidDisappear(bool animated) override;
};
