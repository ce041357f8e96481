#pragma once

// Turns SIGTERM, SIGINT and SIGHUP into a clean quit of the event loop.
class UnixSignals {
 public:
  static void quitOnTerminate();
};
