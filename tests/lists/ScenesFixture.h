#pragma once
// The app's hub with its root screens against a stand-in server on loopback,
// a fresh home and the real store: what the scene screens need.
#include <QCoreApplication>
#include <QElapsedTimer>

#include "SandboxServer.h"
#include "TestHome.h"
#include "model/Scene.h"
#include "model/Song.h"

class ScenesTest : public HomeTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  static void settle(int ms = 200);
  // A scene record stored on the shelf (not local, standard unless custom).
  static ScenePtr storeScene(const QString& id, const QString& name, bool custom = false);
  // A story of the stand-in catalogue as the server sends it (chapters included).
  SongPtr catalogueStory(qint64 id);
  // Calls of one method the server has received.
  QList<SandboxCall> calls(const QString& xmlMethod) const;
  QList<QVariantMap> statEvents(const QString& event) const;
  static QStringList ids(const QList<SongPtr>& songs);
  // The labels of one usage event recorded on the device.
  static QStringList analyticsLabels(const QString& eventId);

  SandboxServer server;
};
