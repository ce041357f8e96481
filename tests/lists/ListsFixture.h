#pragma once
#include <QList>
#include <QString>

#include "StandInAppTest.h"
#include "model/Song.h"

// The lists' screens over the stand-in app, with stored stories at hand.
class ListsTest : public StandInAppTest {
 protected:
  // A story record as the store keeps it.
  static SongPtr story(qint64 id, const QString& name, const QString& nameIndex = QString(),
                       const QString& taxonomy = QString());
  // Stores stories into a folder, the first one oldest (so the last is newest).
  static void fill(qint64 folderId, const QList<SongPtr>& songs);
  // Shows a controller's view in the root and tells it that it appears.
  void show(ViewController* vc);
  static void settle(int ms = 300);

};
