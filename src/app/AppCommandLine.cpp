/*
 * Turns the command line into options and carries a second start's request to the running instance
 * as compact JSON. parse() collects the options and reads the push file, then builds the hand-over
 * message once to check its size; handOverMessage() writes the "open" and "push" keys that
 * readMessage() takes apart on the receiving side. missingDisplay() and prepareProcess() work on
 * the raw argc and argv because they run before the application object exists. Nothing is kept
 * between calls; failures travel as text in Options::error.
 */
#include "app/AppCommandLine.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "platform/DisplayServer.h"
#include "platform/MemoryUse.h"
#include "platform/Paths.h"
#include "platform/services/PushClient.h"
#include "platform/services/SingleInstance.h"
#include "platform/ui/Window.h"

namespace {
// "--name value" or "--name=value"; answers whether the option was present.
bool takeOption(const QStringList& args, const QString& name, QString* value, QString* error) {
  // The first occurrence wins. True means the option was found, even when its value is missing, so
  // callers must look at the error too.
  const QString eq = name + QLatin1Char('=');
  for (qsizetype i = 1; i < args.size(); ++i) {
    if (args[i] == name) {
      // A following "--" word counts as the next option, not as a value; the "=" form can still
      // pass such a text.
      if (i + 1 >= args.size() || args[i + 1].startsWith(QLatin1String("--"))) {
        *error = QStringLiteral("%1 needs a value").arg(name);
        return true;
      }
      *value = args[i + 1];
      return true;
    }
    if (args[i].startsWith(eq)) {
      *value = args[i].mid(eq.size());
      if (value->isEmpty()) *error = QStringLiteral("%1 needs a value").arg(name);
      return true;
    }
  }
  return false;
}
}  // namespace

AppCommandLine::Options AppCommandLine::parse(const QStringList& arguments) {
  Options o;
  takeOption(arguments, QStringLiteral("--api"), &o.api, &o.error);
  takeOption(arguments, QStringLiteral("--open"), &o.openUrl, &o.error);
  // An error from any earlier option also keeps the push file from being read.
  if (takeOption(arguments, QStringLiteral("--push"), &o.pushFile, &o.error) && o.error.isEmpty()) {
    QString why;
    o.pushPayload = PushClient::payloadFromFile(o.pushFile, SingleInstance::kMaxMessageBytes, &why);
    if (o.pushPayload.isEmpty())
      o.error = why.isEmpty() ? QStringLiteral("push payload %1 is empty").arg(o.pushFile)
                              : QStringLiteral("push payload %1 %2").arg(o.pushFile, why);
  }
  // What a second start sends must fit the running instance's limit: measured
  // as sent, and the same for a first start, which would take it.
  if (o.error.isEmpty()) {
    // The JSON wrapper counts as well: {"push":...} adds 9 bytes to the payload's compact form, so
    // a payload just under the limit can still be refused.
    if (const auto message = handOverMessage(o); message && message->size() > SingleInstance::kMaxMessageBytes)
      o.error = QStringLiteral("%1 is too large to hand over to a running instance (%2 bytes as sent, at most %3)")
                    .arg(o.pushFile.isEmpty() ? QStringLiteral("--open URL") : QStringLiteral("push payload ") + o.pushFile)
                    .arg(message->size())
                    .arg(SingleInstance::kMaxMessageBytes);
  }
  return o;
}

std::optional<QByteArray> AppCommandLine::handOverMessage(const Options& options) {
  QJsonObject message;
  if (!options.openUrl.isEmpty()) message.insert(QStringLiteral("open"), options.openUrl);
  if (!options.pushPayload.isEmpty())
    message.insert(QStringLiteral("push"), QJsonObject::fromVariantMap(options.pushPayload));
  // The API address is not part of the message, so a start with only --api has nothing to hand
  // over.
  if (message.isEmpty()) return std::nullopt;
  return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

AppCommandLine::Message AppCommandLine::readMessage(const QByteArray& bytes) {
  Message m;
  const QJsonDocument doc = QJsonDocument::fromJson(bytes);
  // Malformed JSON yields a null document and ends here too, with both fields empty.
  if (!doc.isObject()) return m;
  const QJsonObject o = doc.object();
  if (o.value(QStringLiteral("push")).isObject())
    m.payload = o.value(QStringLiteral("push")).toObject().toVariantMap();
  if (o.value(QStringLiteral("open")).isString()) m.url = o.value(QStringLiteral("open")).toString();
  return m;
}

QString AppCommandLine::missingDisplay(int argc, char** argv) {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return QString();
  for (int i = 1; i < argc; ++i) {
    const QByteArray arg(argv[i]);
    if (arg == "-platform" || arg == "--platform" || arg.startsWith("-platform=") || arg.startsWith("--platform="))
      return QString();
  }
  const QByteArray x = qgetenv("DISPLAY"), wayland = qgetenv("WAYLAND_DISPLAY");
  QString what;
  if (x.isEmpty() && wayland.isEmpty()) {
    what = QStringLiteral("no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set).");
  } else {
    // One answering display is enough; Wayland is tried only when X is unset or silent.
    if (!x.isEmpty() && DisplayServer::xAnswers(x)) return QString();
    if (!wayland.isEmpty() && DisplayServer::waylandAnswers(wayland)) return QString();
    QStringList names;
    if (!x.isEmpty()) names << QStringLiteral("DISPLAY=%1 names no running X server").arg(QString::fromLocal8Bit(x));
    if (!wayland.isEmpty())
      names << QStringLiteral("WAYLAND_DISPLAY=%1 names no running Wayland compositor").arg(QString::fromLocal8Bit(wayland));
    what = QStringLiteral("no display to show the window on (%1).").arg(names.join(QStringLiteral("; ")));
  }
  // arg() binds to the literal before the "+", so a "%1" inside a display name in the first part
  // stays untouched.
  return what + QStringLiteral(
                    "\n"
                    "Start it in a desktop session, or under a virtual X server:\n"
                    "  Xvfb :99 -screen 0 1280x900x24 &\n"
                    "  DISPLAY=:99 %1\n"
                    "(QT_QPA_PLATFORM=offscreen runs it without showing anything.)")
                    .arg(QString::fromLocal8Bit(argc > 0 ? argv[0] : "wenlo"));
}

void AppCommandLine::prepareProcess(int argc, char** argv) {
  Paths::keepNewFilesPrivate();
  MemoryUse::setUpHeaps();
  Window::applyScaleFactor(argc, argv);
}
