// The stand-in server program:
//   sandbox-server [--port N] [--host ADDR] [--encipher] [--check-clock SECONDS]
//                  [--redirect-api URL [--redirect-status 307|308|...]]
//                  [--audio-file SONGID=PATH ...]
// Port 0 picks a free port. Prints "listening on http://HOST:PORT/api.php"
// once it accepts calls, then serves until SIGTERM or SIGINT.
#include <QGuiApplication>
#include <QCommandLineParser>
#include <cstdio>

#include "SandboxServer.h"
#include "catalogue/CatalogueService.h"
#include "api/ApiDeployment.h"
#include "platform/UnixSignals.h"

// Runs one SandboxServer inside a Qt event loop, set up from the command line. Options are checked
// before anything listens: a bad port, audio file or redirect status ends the program with 2, and
// a failure to listen with 1, each with a message on stderr. Audio files go to the shared
// CatalogueService, while a redirect is installed on the server as a misbehaviour under "*". Once
// the address is printed, the event loop runs until it is told to quit; then the server is stopped
// and the loop's code returned.
int main(int argc, char** argv) {
  // A GUI application (that opens no window) for the fonts of the names
  // written on the catalogue's pictures.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QCoreApplication::setApplicationName("sandbox-server");
  QCommandLineParser parser;
  parser.setApplicationDescription("Stand-in of the story server for development and tests.");
  parser.addHelpOption();
  QCommandLineOption portOption("port", "Port to listen on (0 = any free port).", "port",
                                QString::number(ApiDeployment::defaultServerPort()));
  QCommandLineOption hostOption("host", "Address to listen on.", "host", "127.0.0.1");
  QCommandLineOption encipherOption("encipher", "Answer with enciphered bodies.");
  QCommandLineOption clockOption("check-clock",
                                 "Reject calls whose time stamp is off by more than this many seconds.",
                                 "seconds", "0");
  QCommandLineOption redirectOption("redirect-api",
                                    "Be a front: answer every API call with a redirect to URL.", "url");
  QCommandLineOption redirectStatusOption("redirect-status", "The status of those redirects.", "status",
                                          "307");
  QCommandLineOption audioFileOption("audio-file",
                                     "Serve the file PATH as the audio of the story or chapter SONGID.",
                                     "songid=path");
  parser.addOptions({portOption, hostOption, encipherOption, clockOption, redirectOption, redirectStatusOption,
                     audioFileOption});
  // Ends the program by itself for --help and for unknown options, so the code below sees only
  // known ones.
  parser.process(app);

  bool ok = false;
  const uint port = parser.value(portOption).toUInt(&ok);
  // The upper bound keeps the quint16 cast below exact: 65536 would turn into 0, which means any
  // free port.
  if (!ok || port > 65535) {
    std::fprintf(stderr, "sandbox-server: bad port %s\n", qPrintable(parser.value(portOption)));
    return 2;
  }
  for (const QString& pair : parser.values(audioFileOption)) {
    // Splits at the first "=" only, so the path may contain more of them: "s1=/tmp/a=b.mp3" gives
    // "s1" and "/tmp/a=b.mp3".
    const QString songId = pair.section(QLatin1Char('='), 0, 0);
    const QString path = pair.section(QLatin1Char('='), 1);
    if (songId.isEmpty() || !CatalogueService::instance().useAudioFile(songId, path)) {
      std::fprintf(stderr, "sandbox-server: cannot serve %s\n", qPrintable(pair));
      return 2;
    }
  }
  SandboxServer server;
  server.setEnciphered(parser.isSet(encipherOption));
  server.setClockSkewLimit(parser.value(clockOption).toInt());
  if (parser.isSet(redirectOption)) {
    const int status = parser.value(redirectStatusOption).toInt();
    // Text that is no number becomes 0 and is caught by the same range test.
    if (status < 300 || status > 399) {
      std::fprintf(stderr, "sandbox-server: bad redirect status %s\n",
                   qPrintable(parser.value(redirectStatusOption)));
      return 2;
    }
    // Installed before start, so even the first call is redirected.
    Misbehaviour front;
    front.httpStatus = status;
    front.location = parser.value(redirectOption).toUtf8();
    server.setMisbehaviour(QStringLiteral("*"), front);
  }
  if (!server.start(quint16(port), parser.value(hostOption))) {
    std::fprintf(stderr, "sandbox-server: cannot listen on %s:%u\n",
                 qPrintable(parser.value(hostOption)), port);
    return 1;
  }
  std::printf("listening on %s\n", qPrintable(server.apiUrl()));
  // Output to a pipe is buffered in blocks; without the flush, a script waiting for this line
  // might not see it while the server runs.
  std::fflush(stdout);
  UnixSignals::quitOnTerminate();
  const int rc = app.exec();
  server.stop();
  return rc;
}
