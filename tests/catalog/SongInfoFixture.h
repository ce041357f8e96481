#pragma once
#include <QList>
#include <QPair>
#include <QString>

#include "StandInAppTest.h"
#include "catalog/SongInfoViewController.h"
#include "model/Song.h"
#include "platform/Reachability.h"

// The detail popup over the stand-in app; the root controller presents the
// popups. Wi-Fi unless a test says otherwise.
class SongInfoTest : public StandInAppTest {
 protected:
  void setNetwork(Reachability::Status status);
  // Presents the popup over the root controller, without animation.
  SongInfoViewController* present(SongInfoViewController* popup);
  // A popup opened by id whose answer has arrived.
  SongInfoViewController* openById(const QString& id);
  // A story as a list hands it over: a copy of the server's record.
  SongPtr storyFromServer(const QString& id);
  int callsOf(const QString& method) const;
  static QStringList analyticsLabels(const QString& eventId);
  // Click statistics the server received for an event.
  QStringList serverEvents(const QString& event) const;
  // Texts of the progress overlays and toasts over a view.
  static QStringList overlayTexts(QWidget* view);
  static SongPtr book(qint64 id, int chapters);

};

// A list that plays what the popup hands it.
class RecordingDelegate : public SongInfoViewDelegate {
 public:
  void playSong(const AudioPtr& song, qint64 cellType) override { played << qMakePair(song, cellType); }
  QList<QPair<AudioPtr, qint64>> played;
};
