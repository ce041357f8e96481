/*
 * Switches the API address and the channel name held by the shared AppDelegate while the app runs.
 * The constructor reads the endpoints; loadView then lays a white box with two tables over a
 * full-window backdrop, and this object serves both tables, telling them apart by pointer. The
 * button in the first row opens the second table as a drop-down over a shade, and button, shade
 * tap and Escape on the shade all go through selectOptions. A chosen address is also stored in the
 * user defaults, whereas the channel switch changes AppDelegate alone.
 */
#include "settings/DebugToolViewController.h"

#include <QMouseEvent>

#include "api/ApiDeployment.h"
#include "app/AppDelegate.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/EscapeKey.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextView.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "store/QivConfigUtil.h"

namespace {

// The tool's full-window view: a press that is not taken by anything in the
// white box reaches it.
class DebugToolBackdrop : public View {
 public:
  DebugToolBackdrop(const QRectF& frame, DebugToolViewController* tool) : View(frame), tool_(tool) {}

 protected:
  // Accepting the press keeps Qt from passing it on to the parent widget. The point is in this
  // view's coordinates, the same ones as the geometry of backView, its child, so touchBeganAt can
  // compare the two directly.
  void mousePressEvent(QMouseEvent* e) override {
    e->accept();
    if (tool_) tool_->touchBeganAt(e->position().toPoint());
  }

 private:
  // Guarded, so that a press arriving after the controller is gone finds null instead of a
  // dangling pointer.
  QPointer<DebugToolViewController> tool_;
};

// Reuse names. The main list adds the row number, as in "debugCell2", so that each row keeps a
// cell with its own controls; the rows of the drop-down look alike and share one name.
const QString kMainCell = QStringLiteral("debugCell");
const QString kDropCell = QStringLiteral("cell");

}  // namespace

DebugToolViewController::DebugToolViewController(QObject* parent) : ViewController(parent) {
  setTitle(QStringLiteral("调试模式"));
  // The list keeps the order in which the endpoints come, which the map, sorted by key, would
  // lose; the map gives the address for a name. Were a name to come twice, it would fill two rows
  // that both lead to the later address.
  for (const auto& [name, address] : ApiDeployment::debugEndpoints()) {
    dataArr << name;
    dataDict.insert(name, address);
  }
}

void DebugToolViewController::loadView() {
  auto* v = new DebugToolBackdrop(QRectF(0, 0, 1024, 768), this);
  v->setObjectName(QStringLiteral("debugTool"));
  v->setBackgroundColor(UIColor::clear());

  // The order is fixed: the cell, height and display methods pick their extra content by row
  // number, with 0 for the endpoint, 1 for the channel, 2 for the switch and 3 for the token.
  resultArray = {
      {{QStringLiteral("title"), QStringLiteral("切换API:")}, {QStringLiteral("subtitle"), QString()}},
      {{QStringLiteral("title"), QStringLiteral("渠道号:")},
       {QStringLiteral("subtitle"), AppDelegate::shared()->channelNum}},
      {{QStringLiteral("title"), QStringLiteral("是否切换到测试渠道:")}, {QStringLiteral("subtitle"), QString()}},
      {{QStringLiteral("title"), QStringLiteral("Device Token:")}, {QStringLiteral("subtitle"), QString()}},
      {{QStringLiteral("title"), QStringLiteral("获取预置数据:")}, {QStringLiteral("subtitle"), QString()}},
  };

  // Centred in the 1024 x 768 view: the left edge is at (1024 - 400) / 2 = 312 and the top at (768
  // - 500) / 2 = 134.
  backView = new View(QRectF((1024 - 400) / 2, (768 - 500) / 2, 400, 500), v);
  backView->setObjectName(QStringLiteral("backView"));
  backView->setBackgroundColor(UIColor::white());

  tableView = new TableView(QRectF(0, 0, 400, 500), backView);
  tableView->setObjectName(QStringLiteral("tableView"));
  tableView->setBackgroundColor(UIColor::white());
  tableView->setSeparatorStyle(TableView::SeparatorStyle::SingleLine);
  // The rows of this table act through the controls inside them, so the rows themselves cannot be
  // selected.
  tableView->setAllowsSelection(false);
  tableView->setDataSource(this);
  tableView->setTableDelegate(this);

  // Begins at 42, just below the button of the first row, which ends at 4 + 36 = 40. The button
  // thus stays uncovered and can fold the open list up again.
  shadowView = new View(QRectF(0, 42, 400, 500), backView);
  shadowView->setObjectName(QStringLiteral("shadowView"));
  shadowView->setBackgroundColor(UIColor::gray());
  shadowView->setAlpha(0.3);
  shadowView->hide();
  // The callbacks below hold this guard rather than a bare `this`, and do nothing once the
  // controller is gone.
  QPointer<DebugToolViewController> self(this);
  auto* tap = new TapGestureRecognizer([self](TapGestureRecognizer* r) {
    if (self) self->hideShadowView(r);
  }, shadowView);
  tap->attachTo(shadowView);
  // Escape folds the open list of servers up as a tap on its shade does, and
  // closes the tool as a tap beside its box does otherwise.
  EscapeKey::setAction(shadowView, [self] {
    if (self) self->hideShadowView(nullptr);
  });
  EscapeKey::setAction(v, [self] {
    if (self) self->close();
  });

  // Lines up with the button in the first row, with the same left edge 150 and width 145, and has
  // room for 200 / 40 = 5 endpoints at a time.
  showView = new TableView(QRectF(150, 38, 145, 200), backView);
  showView->setObjectName(QStringLiteral("showView"));
  showView->setBackgroundColor(UIColor::white());
  showView->setBorder(1, UIColor::rgb255(217, 238, 239));
  showView->setSeparatorStyle(TableView::SeparatorStyle::SingleLine);
  showView->setRowHeight(40);
  showView->setDataSource(this);
  showView->setTableDelegate(this);
  showView->hide();

  setView(v);
  tableView->reloadData();
  showView->reloadData();
}

void DebugToolViewController::viewWillAppear(bool) {
  // The label exists only once the first row has been made. Its text is refreshed on each
  // appearance because the address in AppDelegate can change between two of them.
  if (testEnvironmentLabel) testEnvironmentLabel->setText(nameOfSelectedEndpoint());
}

QString DebugToolViewController::nameOfSelectedEndpoint() const {
  const QString selected = AppDelegate::shared()->selectedAPIURL;
  // Works back from address to name by exact comparison, so an address that differs by a final
  // slash counts as unknown. When two names share an address, the first in list order wins.
  for (const QString& name : dataArr)
    if (dataDict.value(name).toString() == selected) return name;
  return {};
}

// --- the lists ------------------------------------------------------------------------

qint64 DebugToolViewController::numberOfRowsInSection(TableView* table, qint64) {
  return table == showView ? dataArr.size() : resultArray.size();
}

qreal DebugToolViewController::heightForRowAtIndexPath(TableView* table, const IndexPath& path) {
  if (table == showView) return 40;
  // The token row is as high as the 60-point text view it holds.
  return path.row == 3 ? 60 : 44;
}

TableViewCell* DebugToolViewController::cellForRowAtIndexPath(TableView* table, const IndexPath& path) {
  if (table == showView) {
    TableViewCell* cell = table->dequeueReusableCellWithIdentifier(kDropCell);
    if (!cell) {
      cell = new TableViewCell(TableViewCell::Style::Default, kDropCell);
      cell->setSelectionStyle(TableViewCell::SelectionStyle::Blue);
      cell->setSelectedBackgroundColor(UIImage::paletteColor(QStringLiteral("aqua")));
      auto* name = new Label(QRectF(15, 0, 120, 40), cell->contentView());
      name->setObjectName(QStringLiteral("textLabel"));
      name->setFont(UIFont::systemFont(16));
      name->setTextColor(UIColor::rgb255(74, 90, 106));
    }
    // Cells of the drop-down move between rows, so the object name and the text are set on each
    // pass, while the look is set only when the cell is made.
    cell->setObjectName(QStringLiteral("endpoint_%1").arg(dataArr.value(path.row)));
    if (auto* name = cell->findChild<Label*>(QStringLiteral("textLabel"))) name->setText(dataArr.value(path.row));
    return cell;
  }

  // The main list: each row is made once (its extra content is its own).
  const QString id = kMainCell + QString::number(path.row);
  TableViewCell* cell = table->dequeueReusableCellWithIdentifier(id);
  // A cell found again goes back untouched, so its controls keep their state and are not added
  // twice. Whatever may change later has to be refreshed in willDisplayCell.
  if (cell) return cell;
  const qreal h = heightForRowAtIndexPath(table, path);
  const QVariantMap r = resultArray.value(path.row);
  cell = new TableViewCell(TableViewCell::Style::Subtitle, id);
  cell->setObjectName(QStringLiteral("debugRow%1").arg(path.row + 1));
  cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
  // Centres the 40-point title in the row: 2 points from the top in a 44-point row, 10 in the
  // 60-point one.
  auto* title = new Label(QRectF(6, (h - 40) / 2, 140, 40), cell->contentView());
  title->setObjectName(QStringLiteral("titleLabel"));
  title->setFont(UIFont::systemFont(13));
  title->setTextColor(UIColor::black());
  // Titles and object names count from 1 while the code counts from 0, so row 2 reads "3." and is
  // named "debugRow3".
  title->setText(QStringLiteral("%1.%2").arg(path.row + 1).arg(r.value(QStringLiteral("title")).toString()));
  auto* detail = new Label(QRectF(150, 0, 235, h), cell->contentView());
  detail->setObjectName(QStringLiteral("detailLabel"));
  detail->setFont(UIFont::systemFont(15));
  detail->setTextColor(UIColor::rgb255(138, 153, 166));
  detail->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  detail->setText(r.value(QStringLiteral("subtitle")).toString());
  QPointer<DebugToolViewController> self(this);
  if (path.row == 0) {
    testEnvironmentLabel = new Label(QRectF(80, 7, 60, 30), cell->contentView());
    testEnvironmentLabel->setObjectName(QStringLiteral("testEnvironmentLabel"));
    testEnvironmentLabel->setTextColor(UIColor::black());
    testEnvironmentLabel->setFont(UIFont::systemFont(15));
    testEnvironmentLabel->setTextAlignment(Qt::AlignCenter);
    testEnvironmentLabel->setText(nameOfSelectedEndpoint());
    auto* button = new Button(QRectF(150, 4, 145, 36), cell->contentView());
    button->setObjectName(QStringLiteral("switchTestEnvironmentButton"));
    button->setTitle(QStringLiteral("切换环境"));
    button->setTitleColor(UIColor::white());
    button->setTitleFont(UIFont::systemFont(15));
    button->setImage(UIImage::named(QStringLiteral("press_showMore_nomal")));
    button->setImage(UIImage::named(QStringLiteral("press_showMore_selected")), Button::Selected);
    button->setImage(UIImage::named(QStringLiteral("press_showMore_selected")), Button::Selected | Button::Highlighted);
    button->setBackgroundColor(UIImage::paletteColor(QStringLiteral("orange")));
    button->setCornerRadius(5);
    // The arrow right of the title: the picture 70 points right, the title
    // 25 points left of the centred pair (the kit moves content by left - right).
    button->setImageEdgeInsets(QMargins(25, 0, -45, 0));
    button->setTitleEdgeInsets(QMargins(-15, 0, 10, 0));
    button->addTarget(this, [self](Button* b) {
      if (self) self->selectOptions(b);
    });
    switchTestEnvironmentButton = button;
  } else if (path.row == 2) {
    auto* sw = new Switch(QRectF(400 - 51 - 15, 7, 51, 31), cell->contentView());
    sw->setObjectName(QStringLiteral("tempSwitch"));
    sw->onValueChanged = [self](Switch* s) {
      if (self) self->valueChange(s);
    };
    tempSwitch = sw;
  } else if (path.row == 3) {
    tempView = new TextView(QRectF(400 - 180 - 10, 0, 180, 60), cell->contentView());
    tempView->setObjectName(QStringLiteral("tempView"));
    tempView->setEditable(false);
    tempView->setFontSize(12);
    tempView->setText(UserDefaults::standard().stringForKey(QString::fromLatin1(QivConfigUtil::kDeviceToken)));
  }
  return cell;
}

// Brings the channel text and the switch in line with AppDelegate, since cellForRowAtIndexPath
// hands the main cells back as they were first made. valueChange also calls this directly.
void DebugToolViewController::willDisplayCell(TableView* table, TableViewCell* cell, const IndexPath& path) {
  if (table != tableView) return;
  const QString channel = AppDelegate::shared()->channelNum;
  if (path.row == 1) {
    if (auto* detail = cell->findChild<Label*>(QStringLiteral("detailLabel"))) detail->setText(QStringLiteral("%1").arg(channel));
  } else if (path.row == 2 && tempSwitch) {
    // Any channel other than "alpha" shows as off.
    tempSwitch->setOn(channel == QLatin1String("alpha"));
    tempSwitch->setEnabled(true);
  }
}

void DebugToolViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& path) {
  if (table == showView) chooseEndpointAtRow(int(path.row));
  // Taps in the main list do nothing.
}

// --- the drop-down ------------------------------------------------------------------

void DebugToolViewController::selectOptions(Button* sender) {
  // The picture on the button follows its selected state, so callers pass the button even when the
  // press came from elsewhere; a null sender skips just this step.
  if (sender) sender->setSelected(!sender->isSelected());
  // The state on entry decides the direction, so each call flips the drop-down: list and shade
  // take the opposite of it, and the main table scrolls only while the list is folded.
  const bool wasShown = isShow;
  showView->setVisible(!wasShown);
  if (shadowView) shadowView->setVisible(!wasShown);
  tableView->setScrollEnabled(wasShown);
  if (!wasShown) {
    // Raised in this order so that the list ends up above the shade and both lie above the main
    // table.
    shadowView->raise();
    showView->raise();
  }
  // isHidden() tells what this view was set to; isVisible() would also be false whenever a parent
  // is not on screen.
  isShow = !showView->isHidden();
}

// Folding is the same flip as a press of the button, so this relies on the list being open, which
// holds while the shade can be tapped. The recognizer is not used, so Escape can pass null.
void DebugToolViewController::hideShadowView(TapGestureRecognizer*) { selectOptions(switchTestEnvironmentButton); }

void DebugToolViewController::chooseEndpointAtRow(int row) {
  const QString name = dataArr.value(row);
  // A row out of range gives an empty name and changes nothing.
  if (name.isEmpty()) return;
  if (testEnvironmentLabel) testEnvironmentLabel->setText(name);
  const QString address = dataDict.value(name).toString();
  // Set in AppDelegate for the running app and below in the user defaults for later starts. The
  // drop-down is not folded here.
  AppDelegate::shared()->selectedAPIURL = address;
  UserDefaults& defaults = UserDefaults::standard();
  defaults.setString(address, QString::fromLatin1(QivConfigUtil::kDebugUrl));
  defaults.synchronize();
}

// --- the channel ---------------------------------------------------------------------

void DebugToolViewController::valueChange(Switch* sender) {
  // The condition is the whole of "sender && sender->isOn()", so a null sender counts as off.
  AppDelegate::shared()->channelNum = sender && sender->isOn() ? QStringLiteral("alpha") : QStringLiteral("App Store");
  tableView->reloadRowsAtIndexPaths({IndexPath::forRow(1)});
  // The reload gets the same cell back with its old text. The new channel name is written by
  // willDisplayCell, hence the direct call for row 1.
  if (TableViewCell* cell = tableView->cellForRowAtIndexPath(IndexPath::forRow(1)))
    willDisplayCell(tableView, cell, IndexPath::forRow(1));
}

// --- closing ---------------------------------------------------------------------------

void DebugToolViewController::touchBeganAt(const QPoint& point) {
  // The box covers x 312 to 711 and y 134 to 633: a press at (300, 400) closes the tool, one at
  // (312, 134) does not.
  if (backView && backView->geometry().contains(point)) return;
  close();
}

void DebugToolViewController::close() {
  // The tool is presented inside its own navigation controller.
  ViewController* presented = navigationController() ? static_cast<ViewController*>(navigationController()) : this;
  // Without a presenting controller there is nothing to dismiss, and the call has no effect.
  if (presented->presentingViewController()) presented->dismissViewControllerAnimated(true);
}
