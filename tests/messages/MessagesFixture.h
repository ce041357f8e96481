#pragma once
#include "SandboxServer.h"
#include "TestHome.h"

// A fresh home and store, the stand-in server on loopback as the API
// endpoint, and the network reported reachable.
class MessagesTest : public HomeTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  SandboxServer server;
  // URLs the app asked to open outside.
  QStringList openedUrls;
};
