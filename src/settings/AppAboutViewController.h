#pragma once
#include <QList>
#include <QVariantList>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

// The about list ("关于我们"): the about-us page of the maker's site, the
// service agreement and the legal notice, each pushed on the pane stack that
// holds the list.
class AppAboutViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
  Q_OBJECT
 public:
  explicit AppAboutViewController(QObject* parent = nullptr);

  TableView* appAboutTable();
  // Rows: (number, title, "", action name).
  QList<QVariantList> appAboutDataArray;

  static QString aboutPageAddress();

  void performSelectorWithName(const QString& name);
  void showAboutWenlo();
  void showAgrerment();
  void showRignt();
  void pushPSSViewController(ViewController* pane);

  qint64 numberOfRowsInSection(TableView*, qint64) override { return appAboutDataArray.size(); }
  TableViewCell* cellForRowAtIndexPath(TableView*, const IndexPath&) override;
  qreal heightForRowAtIndexPath(TableView*, const IndexPath&) override { return 75; }
  void didSelectRowAtIndexPath(TableView*, const IndexPath&) override;

 protected:
  void loadView() override;

 private:
  TableView* table_ = nullptr;
};
