#pragma once
#include <QList>
#include <QPointer>
#include <QVariantMap>

#include "SandboxServer.h"
#include "ShellFixture.h"
#include "model/Scene.h"

class AppDelegate;
class BodyViewController;
class Button;

// The root screen built against the stand-in server on loopback, with the
// mine tab's root pane loaded; the store and the usage events start empty.
class MinePaneTest : public ShellTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The root pane, its view loaded (after storing the given scenes).
  BodyViewController* pane(const QList<ScenePtr>& stored = {});
  static ScenePtr standardScene(const QString& id, const QString& name);
  static ScenePtr customScene(const QString& id, const QString& name);
  // Click statistics the server received for one event.
  QList<QVariantMap> statEvents(const QString& event);
  static QStringList analyticsLabels(const QString& eventId);
  static void settle(int ms = 300);
  // A later start (the age screen done) without the jingle and the parents'
  // check, the launch screen's wait compressed.
  static void markLaterStartWithoutJingleOrGate();

  SandboxServer server;
};
