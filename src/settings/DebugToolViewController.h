#pragma once
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class Button;
class Label;
class Switch;
class TapGestureRecognizer;
class TextView;
class View;

// The hidden debug tool ("调试模式"): which API endpoint the server calls go
// to (at once, and through the "debugUrl" user default on later starts), the
// channel name between the test channel "alpha" and "App Store", the push
// token, and a preset-data row without function. A touch outside its white
// box closes it.
class DebugToolViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
  Q_OBJECT
 public:
  explicit DebugToolViewController(QObject* parent = nullptr);

  QPointer<View> backView;
  TableView* tableView = nullptr;
  QList<QVariantMap> resultArray;  // "title", "subtitle"
  TableView* showView = nullptr;
  QPointer<View> shadowView;
  QPointer<Label> testEnvironmentLabel;
  QPointer<Button> switchTestEnvironmentButton;
  QPointer<Switch> tempSwitch;
  QPointer<TextView> tempView;
  bool isShow = false;
  QStringList dataArr;
  QVariantMap dataDict;

  void selectOptions(Button* sender);
  void hideShadowView(TapGestureRecognizer* recognizer);
  void valueChange(Switch* sender);
  // Chooses the endpoint of that row of the drop-down, as a tap does.
  void chooseEndpointAtRow(int row);
  // The name of the endpoint whose address is the one in use, or "".
  QString nameOfSelectedEndpoint() const;
  // A touch that began at a point of the tool's view: outside the box closes it.
  void touchBeganAt(const QPoint& point);

  qint64 numberOfRowsInSection(TableView* table, qint64) override;
  TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& path) override;
  qreal heightForRowAtIndexPath(TableView* table, const IndexPath& path) override;
  void willDisplayCell(TableView* table, TableViewCell* cell, const IndexPath& path) override;
  void didSelectRowAtIndexPath(TableView* table, const IndexPath& path) override;

 protected:
  void loadView() override;
  void viewWillAppear(bool animated) override;

 private:
  void close();
};
