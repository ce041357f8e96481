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

  SandboxServer server;
  SongViewController* engine = nullptr;
  Window* window = nullptr;
  ViewController* root = nullptr;
};
