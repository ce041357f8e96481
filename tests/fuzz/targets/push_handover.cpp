// A push payload and the hand-over of a second start. With the first byte
// even, the rest is a payload file given with "--push FILE": read from the
// command line, routed as a launch from a tapped notification (the pop-up
// of its "custom" part and the screen it names), and turned into the message
// a second start hands over. With it odd, the rest is what arrives on the
// single-instance socket (a length line and a JSON message, as a second
// start sends it, or anything else a local process writes), read by the
// running instance and routed by the hub.
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>

#include "FuzzApp.h"
#include "FuzzSupport.h"
#include "app/AppCommandLine.h"
#include "app/AppDelegate.h"
#include "platform/services/SingleInstance.h"

namespace {
SingleInstance* runningInstance() {
  static SingleInstance* const instance = [] {
    auto* s = new SingleInstance();
    if (s->start() != SingleInstance::Start::Listening) abort();
    QObject::connect(s, &SingleInstance::messageReceived, FuzzApp::hub(), &AppDelegate::handOverMessageReceived);
    return s;
  }();
  return instance;
}

void launchWithPayloadFile(const QByteArray& content) {
  const QString path = FuzzSupport::home() + QStringLiteral("/push.json");
  FuzzSupport::writeFile(path, content);
  const AppCommandLine::Options options =
      AppCommandLine::parse({QStringLiteral("wenlo"), QStringLiteral("--push"), path});
  if (!options.pushPayload.isEmpty()) {
    AppDelegate* hub = FuzzApp::hub();
    hub->receiveRemoteNotification(options.pushPayload);
    hub->pushWithNotification(options.pushPayload);
  }
  if (const auto message = AppCommandLine::handOverMessage(options)) {
    const AppCommandLine::Message back = AppCommandLine::readMessage(*message);
    if (back.payload != options.pushPayload && !options.pushPayload.isEmpty()) {
      // What one start hands over, the running one reads back whole (numbers
      // keep their value, not always their type).
      if (QJsonDocument::fromVariant(back.payload) != QJsonDocument::fromVariant(options.pushPayload)) abort();
    }
  }
}

void writeToSocket(const QByteArray& stream) {
  QLocalServer* server = runningInstance()->findChild<QLocalServer*>();
  QLocalSocket socket;
  socket.connectToServer(SingleInstance::serverName());
  if (!socket.waitForConnected(2000)) abort();
  // The running instance reads as the bytes come.
  socket.write(stream);
  FuzzApp::waitFor([&] { return socket.bytesToWrite() == 0; });
  socket.disconnectFromServer();
  // Until the instance has let go of the connection.
  FuzzApp::waitFor([&] { return server->findChildren<QLocalSocket*>().isEmpty(); });
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSupport::start();
  if (size < 1) return 0;
  FuzzApp::hub();
  runningInstance();
  const QByteArray rest = FuzzSupport::bytes(data + 1, size - 1);
  if (data[0] & 1)
    writeToSocket(rest);
  else
    launchWithPayloadFile(rest);
  FuzzApp::tidy();
  return 0;
}
