#pragma once
#include <QList>
#include <QString>

#include "SandboxServer.h"
#include "TestHome.h"
#include "model/Song.h"

class SongViewController;
class ViewController;
class Window;

// A fresh home, database and hub with a playback engine (scripted player),
// the stand-in server on loopback and a window whose root controller holds
// the panes under test.
class ListsTest : public HomeTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A story record as the store keeps it.
  static SongPtr story(qint64 id, const QString& name, const QString& nameIndex = QString(),
                       const QString& taxonomy = QString());
  // Stores stories into a folder, the first one oldest (so the last is newest).
  static void fill(qint64 folderId, const QList<SongPtr>& songs);
  // Shows a controller's view in the root and tells it that it appears.
  void show(ViewController* vc);
  static void settle(int ms = 300);

  SandboxServer server;
  SongViewController* engine = nullptr;
  Window* window = nullptr;
  ViewController* root = nullptr;
};
