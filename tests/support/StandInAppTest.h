#pragma once
#include "SandboxServer.h"
#include "TestHome.h"

class SongViewController;
class ViewController;
class Window;

// A fresh home, database and hub with a playback engine (scripted player),
// the stand-in server on loopback (Wi-Fi, a fixed device id) and a shown
// window whose root controller holds the screens under test.
class StandInAppTest : public HomeTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Lets the answers the server holds go and waits until the app has taken
  // them in all the way: the calls open now have ended, the work they gave
  // the workers is done and what that work posted to the main thread has
  // run. False when that did not happen within timeoutMs.
  bool releaseHeldAndSettle(int timeoutMs = 15000);

  SandboxServer server;
  SongViewController* engine = nullptr;
  Window* window = nullptr;
  ViewController* root = nullptr;
};
