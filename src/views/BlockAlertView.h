#pragma once
#include <QPointer>
#include <QStringList>
#include <functional>

class AlertView;

// Shows an alert and answers through a callback with the pressed button's
// index (the cancel button 0, the others from 1 in the order given). The
// alert keeps a copy of the callback until it is answered, so the object that
// asked may go away meanwhile.
class BlockAlertView {
 public:
  using Callback = std::function<void(qint64 buttonIndex)>;

  // Without a callback nothing is shown.
  void showAlertWithTitle(const QString& title, const QString& msg, Callback callbackBlock,
                          const QString& cancelButtonTitle, const QStringList& otherButtonTitles);
  // The answer of the alert: runs the callback once and releases it.
  static void alertViewClickedButtonAtIndex(AlertView* alertView, qint64 buttonIndex, Callback& callback);

  Callback callbackBlock;
  QPointer<AlertView> alertView;  // the alert shown last (null once it has closed)
};
