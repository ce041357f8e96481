#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// What the program was asked on its command line, and the message a second
// start hands to the running instance:
//   wenlo [--api URL] [--open URL] [--push FILE.json] [--play ...]
// "--open" hands an URL callback over, "--push" a push payload read from a
// JSON file. The message is a small JSON object: {"open": URL} or
// {"push": {...payload...}}.
class AppCommandLine {
 public:
  struct Options {
    QString api;          // --api URL (empty when not given)
    QString openUrl;      // --open URL
    QString pushFile;     // --push FILE.json
    QVariantMap pushPayload;  // its content (empty when unreadable)
    QString error;        // why the command line cannot be used, if it cannot
  };

  static Options parse(const QStringList& arguments);

  // What the program sets before its application object exists: every file
  // it makes is its owner's alone, how the heaps keep memory (MemoryUse) and
  // the window's scale (--scale F or WENLO_SCALE; the root area is shown on a
  // stage that scales it). The one place for the process's settings: the
  // benchmarks run the app's code in a process set up by it too.
  static void prepareProcess(int argc, char** argv);

  // Why the window has nowhere to be shown, before the application object
  // is made (Qt would abort with an advice to reinstall): no platform chosen
  // (QT_QPA_PLATFORM or "-platform NAME") and no X or Wayland display set,
  // or none of those set answering. Empty when there is a place for it.
  static QString missingDisplay(int argc, char** argv);
  // The exit code of a start without a display.
  static constexpr int kNoDisplayExitCode = 3;

  // The hand-over message of a second start; nullopt when there is nothing
  // to hand over.
  static std::optional<QByteArray> handOverMessage(const Options& options);

  // A received hand-over message: an URL to open and/or a push payload
  // (each empty when absent; both empty for a foreign message).
  struct Message {
    QString url;
    QVariantMap payload;
  };
  static Message readMessage(const QByteArray& message);
};
