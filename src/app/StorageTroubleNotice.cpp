#include "app/StorageTroubleNotice.h"

#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/StorageTrouble.h"
#include "platform/ui/Toast.h"
#include "platform/ui/Window.h"
#include "store/WLDBManager.h"

void StorageTroubleNotice::watch(QObject* owner) {
  if (!owner || owner->findChild<StorageTroubleNotice*>(QString(), Qt::FindDirectChildrenOnly)) return;
  new StorageTroubleNotice(owner);
}

StorageTroubleNotice::StorageTroubleNotice(QObject* owner) : QObject(owner) {
  for (NotificationName name : {Notifications::StorageNotWritable, Notifications::StoreSalvageWaitsForRoom})
    NotificationCenter::defaultCenter().addObserver(this, name, [this](const Notification&) { tell(); });
  if (StorageTrouble::reported() || WLDBManager::salvageWaitsForRoom()) {
    QPointer<StorageTroubleNotice> self(this);
    Dispatch::main([self] {
      if (self) self->tell();
    });
  }
}

void StorageTroubleNotice::tell() {
  // The store's message says more than the other: it is given even when the
  // other was, and the other is not given after it.
  QString text;
  if (WLDBManager::salvageWaitsForRoom()) {
    if (toldOfStore_) return;
    toldOfStore_ = told_ = true;
    text = kStoreText;
  } else {
    if (told_) return;
    told_ = true;
    text = kText;
  }
  // Trouble met while the store opens comes before the window shows: the
  // message waits for its first frame.
  if (Window* window = Window::current(); window && !window->isVisible())
    window->afterFirstFrame([text] { AlertCenter::postAlertWithMessage(text); });
  else
    AlertCenter::postAlertWithMessage(text);
}
