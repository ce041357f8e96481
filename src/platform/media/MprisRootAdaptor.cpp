/*
 * Answers the root interface's property reads from the application's names and two fixed lists,
 * worked out anew at each read.
 */
#include "platform/media/MprisRootAdaptor.h"

#include <QGuiApplication>

MprisRootAdaptor::MprisRootAdaptor(QObject* parent) : QDBusAbstractAdaptor(parent) {}

QString MprisRootAdaptor::identity() const {
  const QString name = QGuiApplication::applicationDisplayName();
  return name.isEmpty() ? QCoreApplication::applicationName() : name;
}

// MprisService builds its bus name from the same applicationName(), so changing one changes both.
QString MprisRootAdaptor::desktopEntry() const { return QCoreApplication::applicationName(); }

QStringList MprisRootAdaptor::supportedUriSchemes() const { return {"file", "http", "https"}; }

QStringList MprisRootAdaptor::supportedMimeTypes() const { return {"audio/mpeg", "audio/wav"}; }
