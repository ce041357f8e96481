/*
 * Shows an alert and passes the pressed button's index to a callback kept alive by the alert's
 * click handler.
 */
#include "views/BlockAlertView.h"

#include <memory>

#include "platform/ui/AlertView.h"

void BlockAlertView::showAlertWithTitle(const QString& title, const QString& msg, Callback callback,
                                        const QString& cancelButtonTitle, const QStringList& otherButtonTitles) {
  if (!callback) return;
  callbackBlock = callback;
  auto* alert = new AlertView(title, msg, cancelButtonTitle, otherButtonTitles);
  // Shared, so copies of the handler see the same callback and its release.
  auto kept = std::make_shared<Callback>(std::move(callback));
  alert->setOnClicked([kept](AlertView* a, int index) { alertViewClickedButtonAtIndex(a, index, *kept); });
  alertView = alert;
  alert->show();
}

void BlockAlertView::alertViewClickedButtonAtIndex(AlertView*, qint64 buttonIndex, Callback& callback) {
  // Emptied before the call, so a repeated click finds nothing to run.
  Callback cb = std::move(callback);
  callback = nullptr;
  if (cb) cb(buttonIndex);
}
