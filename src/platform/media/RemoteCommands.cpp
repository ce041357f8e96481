/*
 * Passes desktop media commands on as one Qt signal, with a receiving flag that gates them and is
 * switched together with the MPRIS service.
 */
#include "platform/media/RemoteCommands.h"

#include <QCoreApplication>

#include "platform/media/MprisService.h"

RemoteCommands* RemoteCommands::shared() {
  // The first call needs an existing application object, which becomes the parent that deletes
  // this one.
  static RemoteCommands* commands = new RemoteCommands(QCoreApplication::instance());
  return commands;
}

RemoteCommands::RemoteCommands(QObject* parent) : QObject(parent) {}

void RemoteCommands::beginReceivingRemoteControlEvents() {
  receiving_ = true;
  MprisService::instance()->publish();
}

void RemoteCommands::endReceivingRemoteControlEvents() {
  receiving_ = false;
  MprisService::instance()->unpublish();
}

bool RemoteCommands::isPublished() const { return MprisService::instance()->isPublished(); }

QString RemoteCommands::serviceName() const { return MprisService::instance()->serviceName(); }

void RemoteCommands::send(Command command) {
  // Only the flag counts here, not isPublished(), so events pass even when no bus was found.
  if (!receiving_) return;
  emit remoteControlReceived(int(command));
}
