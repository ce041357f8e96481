#pragma once
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "platform/services/SharePanel.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class StackedViewController;
class Switch;
class WebView;

// The settings tab of the personal centre: the greeting-jingle switch,
// clearing the cache with its current size, the version, the FAQ page, rating,
// the about list and sharing the app (the FAQ and share rows only while the
// server's feature switch is on). What a row opens is pushed on the personal
// centre's pane stack.
class UserSettingViewController : public ViewController,
                                  public TableViewDataSource,
                                  public TableViewDelegate,
                                  public SharePanelDelegate {
  Q_OBJECT
 public:
  explicit UserSettingViewController(QObject* parent = nullptr);
  ~UserSettingViewController() override;

  // Row kinds (there is no kind 3).
  enum Kind { kJingle = 0, kClearCache = 1, kVersion = 2, kFAQ = 4, kRate = 5, kAbout = 6, kShare = 7 };

  TableView* settingTable() const { return settingTable_; }
  // Sections of rows; a row is (kind, title, detail, action name).
  QList<QList<QVariantList>> settingArray;
  QString sizeStr;
  QPointer<WebView> FAQWebView;
  // The stack its panes go on (the personal centre's); the app's pane stack
  // when none is given.
  QPointer<StackedViewController> psstackedVC;
  QPointer<Switch> brevinSwitch;
  QPointer<SharePanel> sharePanel;

  // The rows for the feature switch's value.
  static QList<QList<QVariantList>> buildSettingArray(bool moreSwitch);

  void performSelectorWithName(const QString& name);
  void clearCache();
  void showFAQWebView();
  void markApp();
  void showAboutView();
  void shareApp();
  void switchAction(Switch* sender);
  void pushPSSViewController(ViewController* pane);
  StackedViewController* stack() const;

  // The clearing itself (a worker thread): empties the image loader's disk
  // store and the lyrics folder, then waits until neither folder holds a file
  // that was there when the clearing began (files written meanwhile are not
  // waited for), at most timeoutMs. Answers false when the time ran out.
  static bool clearCachesAndWait(int timeoutMs = 10000);
  // The task of the clearing overlay (a worker thread): clears, recomputes
  // the size and shows it in the clear-cache row of the pane, if it is still there.
  static void myProgressTask(QPointer<UserSettingViewController> pane);

  // The share texts.
  static QString shareText();
  static QString productPageAddress();
  static QString faqPageAddress();
  // An address of the maker's web site.
  static QString siteAddress(const QString& path);

  // TableViewDataSource / TableViewDelegate
  qint64 numberOfSectionsInTableView(TableView*) override;
  qint64 numberOfRowsInSection(TableView*, qint64 section) override;
  TableViewCell* cellForRowAtIndexPath(TableView*, const IndexPath&) override;
  qreal heightForRowAtIndexPath(TableView*, const IndexPath&) override { return 75; }
  qreal heightForHeaderInSection(TableView*, qint64) override { return 0.01; }
  qreal heightForFooterInSection(TableView*, qint64) override { return 18; }
  void willDisplayCell(TableView*, TableViewCell* cell, const IndexPath& path) override;
  void didSelectRowAtIndexPath(TableView*, const IndexPath&) override;

  // SharePanelDelegate
  void didSelectSnsPlatform(const QString& platform, ShareData& data) override;
  void didCloseSharePanel() override;

  // The last clearing ran into the time limit (tests).
  bool lastClearingTimedOut = false;

 protected:
  void loadView() override;

 private:
  TableView* settingTable_ = nullptr;
  void showSizeInRow();
};
