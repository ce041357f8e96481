#pragma once
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <optional>

#include "platform/NotificationName.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include "platform/ui/Popover.h"

// The sort-order choice of a personal list, shown in a popover: by time or by
// name, the current one checked. A choice stores the order
// ("stoshel_order_type_locallist"), posts the notification named at creation
// with the order (user info "order") and closes the popover.
class OrderByViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
  Q_OBJECT
 public:
  // initWithStyle:AndWithType:AndWithNotifyName:
  OrderByViewController(qint64 order, NotificationName notifyName, QObject* parent = nullptr);
  // initWithStyle: order 0, nothing stored or posted.
  explicit OrderByViewController(QObject* parent = nullptr);
  ~OrderByViewController() override;

  static constexpr const char* kOrderKey = "stoshel_order_type_locallist";
  static constexpr qreal kRowHeight = 44;

  quint64 listorder = 0;
  QList<QPair<QString, QString>> resultArray;  // text, image name
  std::optional<NotificationName> notifyName;
  QPointer<Popover> popover;
  QPointer<TableView> table;

  void setPopover(Popover* p) { popover = p; }
  qint64 numberOfRowsInSection(TableView*, qint64) override { return resultArray.size(); }
  TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& path) override;
  qreal heightForRowAtIndexPath(TableView*, const IndexPath&) override { return kRowHeight; }
  void didSelectRowAtIndexPath(TableView* table, const IndexPath& path) override;
  // Whether a row shows the check mark.
  bool isRowChecked(qint64 row) const { return qint64(listorder) == row; }

 protected:
  void loadView() override;

 private:
  bool full_ = false;
};
