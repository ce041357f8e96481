#pragma once
#include <QString>

#include "SandboxServer.h"
#include "TestHome.h"

// A fresh home and store, the stand-in server on loopback as the API
// endpoint, the network reported reachable; logIn() signs the demo family in.
class CentreTest : public HomeTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  void logIn();
  // The calls of a method the server received.
  int callsOf(const QString& method) const;
  SandboxServer server;
};
