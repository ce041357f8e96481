/*
 * Lists the about pages and pushes the chosen one on the pane stack that holds the list. Each row
 * of appAboutDataArray carries an action name; a tap reads it, and performSelectorWithName maps it
 * to a show method. That method creates the page, gives it the frame of this list and hands it to
 * pushPSSViewController. The array is filled in the constructor because the table takes its height
 * from the number of rows.
 */
#include "settings/AppAboutViewController.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "settings/AboutTextViewController.h"
#include "settings/AgreementController.h"
#include "settings/UserSettingViewController.h"
#include "views/VKPushedView.h"
#include "web/EasyWebViewController.h"

AppAboutViewController::AppAboutViewController(QObject* parent) : ViewController(parent) {
  setTitle(QStringLiteral("关于我们"));
  // Column 1 is the title and column 3 the action name, both read by position. The action has to
  // match the strings in performSelectorWithName letter for letter, odd spellings included, or the
  // tap does nothing.
  appAboutDataArray = {
      QVariantList{0, QStringLiteral("关于Brevin"), QString(), QStringLiteral("showAboutWenlo")},
      QVariantList{1, QStringLiteral("网络服务协议"), QString(), QStringLiteral("showAgrerment")},
      QVariantList{2, QStringLiteral("版权说明"), QString(), QStringLiteral("showRignt")},
  };
}

QString AppAboutViewController::aboutPageAddress() {
  return UserSettingViewController::siteAddress(QStringLiteral("/about_us/about_us.html"));
}

void AppAboutViewController::loadView() {
  auto* box = new VKPushedView(QRectF(0, 0, 820, 720), title());
  box->setObjectName(QStringLiteral("appAboutPane"));
  box->setBackgroundColor(UIColor::white());
  // Has to come before appAboutTable(), which puts the table into view().
  setView(box);
  appAboutTable();
}

TableView* AppAboutViewController::appAboutTable() {
  // Made on the first call and kept, so later calls return the same table without reloading it.
  if (table_) return table_;
  QWidget* v = view();
  // The table is just as high as its rows, 3 x 75 = 225 points below the title strip, which is why
  // scrolling can be off.
  table_ = new TableView(QRectF(0, 50, v->width(), 75.0 * appAboutDataArray.size()), v);
  table_->setObjectName(QStringLiteral("appAboutTable"));
  table_->setRowHeight(75);
  table_->setSeparatorStyle(TableView::SeparatorStyle::SingleLine);
  table_->setSeparatorColor(UIColor::rgb255(177, 231, 233));
  table_->setBackgroundColor(UIColor::clear());
  table_->setScrollEnabled(false);
  table_->setDataSource(this);
  table_->setTableDelegate(this);
  table_->reloadData();
  return table_;
}

TableViewCell* AppAboutViewController::cellForRowAtIndexPath(TableView* table, const IndexPath& path) {
  TableViewCell* cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("BaseCell"));
  if (!cell) {
    cell = new TableViewCell(TableViewCell::Style::Default, QStringLiteral("BaseCell"));
    cell->setSelectionStyle(TableViewCell::SelectionStyle::Gray);
    cell->setBackgroundColor(UIColor::white());
    cell->setSelectedBackgroundColor(UIColor::lightGray());
    auto* title = new Label(QRectF(24, 0, 500, 75), cell->contentView());
    title->setObjectName(QStringLiteral("titleLabel"));
    title->setFont(UIFont::systemFont(20));
    title->setTextColor(UIColor::rgb255(115, 115, 115));
    auto* arrow = new ImageView(QRectF(table->width() - 40, 25, 24, 24), cell->contentView());
    arrow->setObjectName(QStringLiteral("disclosure"));
    arrow->setImage(UIImage::named(QStringLiteral("cell_disclosure")));
  }
  cell->setObjectName(QStringLiteral("aboutRow%1").arg(path.row));
  // A reused cell may still carry another row's title, so the text is set on each pass; the label
  // is found by the object name it got above.
  if (auto* title = cell->findChild<Label*>(QStringLiteral("titleLabel")))
    title->setText(appAboutDataArray.value(path.row).value(1).toString());
  return cell;
}

void AppAboutViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& path) {
  table->deselectRowAtIndexPath(path, true);
  // value() yields an empty result for a row out of range, so the action is then empty and nothing
  // is called.
  const QString action = appAboutDataArray.value(path.row).value(3).toString();
  if (!action.isEmpty()) performSelectorWithName(action);
}

void AppAboutViewController::performSelectorWithName(const QString& name) {
  if (name == QLatin1String("showAboutWenlo")) showAboutWenlo();
  else if (name == QLatin1String("showAgrerment")) showAgrerment();
  else if (name == QLatin1String("showRignt")) showRignt();
}

void AppAboutViewController::showAboutWenlo() {
  pushPSSViewController(new EasyWebViewController(aboutPageAddress(), QStringLiteral("关于Brevin"), view()->geometry()));
}

void AppAboutViewController::showAgrerment() {
  auto* page = new AgreementController();
  View::setFrameOf(page->view(), view()->geometry());
  pushPSSViewController(page);
}

void AppAboutViewController::showRignt() {
  // The second argument is a base name only: readTextResource adds the folder, the language and
  // ".txt".
  auto* page = new AboutTextViewController(QStringLiteral("版权说明"), QStringLiteral("About_right"));
  View::setFrameOf(page->view(), view()->geometry());
  pushPSSViewController(page);
}

// Takes the pane over: it goes to the stack, or is deleted when the parent is missing or is no
// StackedViewController. Callers must not use the pane after this call.
void AppAboutViewController::pushPSSViewController(ViewController* pane) {
  // The stack that holds this list.
  ViewController* p = parentViewController();
  auto* stack = qobject_cast<StackedViewController*>(p);
  if (!stack) {
    delete pane;
    return;
  }
  stack->pushViewController(pane, this, true);
}
