#pragma once
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class BadgeView;
class Label;
class StackedViewController;

// The message centre of the personal centre: announcements (with the first
// one's subject), system notices (while the extra-features switch is on) and
// the feedback chat, each with its unread count as a badge.
class UserMessageViewController : public ViewController,
                                  public XmlRpcConnectionDelegate,
                                  public TableViewDataSource,
                                  public TableViewDelegate {
  Q_OBJECT
 public:
  explicit UserMessageViewController(QObject* parent = nullptr);

  // Each row: kind, title, "", operation name.
  QList<QVariantList> userMessageDataArray;
  QVariantList messageListArray;
  TableView* userMessageTable = nullptr;
  QPointer<BadgeView> badgeViewForFeedback;
  QPointer<BadgeView> badgeViewForSystem;
  QPointer<Label> myDetailLabel;
  // The stack its panes go on (the personal centre's); the app's pane stack
  // when none is given.
  QPointer<StackedViewController> psstackedVC;

  void freshDatas();
  void performSelectorWithName(const QString& name);
  void showPublicMessageView();
  void showSystemMessageInfo();
  void showFeedback();
  void pushPSSViewController(ViewController* pane);
  StackedViewController* stack() const;
  // The address of the system notices page.
  static QString notifyPageAddress();
  // The unread count stored under a key (0 when absent or not a number).
  static qint64 storedCount(const char* key);

  qint64 numberOfRowsInSection(TableView*, qint64) override;
  TableViewCell* cellForRowAtIndexPath(TableView*, const IndexPath&) override;
  qreal heightForHeaderInSection(TableView*, qint64) override { return 0.01; }
  qreal heightForFooterInSection(TableView*, qint64) override { return 18; }
  void didSelectRowAtIndexPath(TableView*, const IndexPath&) override;

  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;

 protected:
  void loadView() override;
};
