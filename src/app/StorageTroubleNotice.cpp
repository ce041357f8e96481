#include "app/StorageTroubleNotice.h"

#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/StorageTrouble.h"
#include "platform/ui/Toast.h"

void StorageTroubleNotice::watch(QObject* owner) {
  if (!owner || owner->findChild<StorageTroubleNotice*>(QString(), Qt::FindDirectChildrenOnly)) return;
  new StorageTroubleNotice(owner);
}

StorageTroubleNotice::StorageTroubleNotice(QObject* owner) : QObject(owner) {
  NotificationCenter::defaultCenter().addObserver(this, Notifications::StorageNotWritable,
                                                  [this](const Notification&) { tell(); });
  if (StorageTrouble::reported()) {
    QPointer<StorageTroubleNotice> self(this);
    Dispatch::main([self] {
      if (self) self->tell();
    });
  }
}

void StorageTroubleNotice::tell() {
  if (told_) return;
  told_ = true;
  AlertCenter::postAlertWithMessage(kText);
}
