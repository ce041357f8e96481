#pragma once
#include <QList>
#include <QString>

#include "ScriptedMoviePlayer.h"
#include "TestHome.h"
#include "model/Chapter.h"
#include "model/Song.h"
#include "player/SongViewController.h"

// A fresh home, database and hub with one engine whose player is scripted;
// Wi-Fi unless a test says otherwise.
class EngineTest : public HomeTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The engine's player (made at the first load).
  ScriptedMoviePlayer* player() const;

  static SongPtr story(qint64 id, const QString& name = {});
  // A multi-chapter story with n chapters (ids id*100+1 ...), linked both ways.
  static SongPtr book(qint64 id, int chapters);
  static QList<AudioPtr> listOf(std::initializer_list<AudioPtr> items) { return QList<AudioPtr>(items); }

  // Lets the current item become ready with the duration and play.
  void ready(double seconds = 100);
  // The events recorded for an analytics id, as labels.
  static QStringList analyticsLabels(const QString& eventId);
  // Names of the items started, in order (ChangeToSongPlaying).
  QStringList started;
  QStringList messages;
  QStringList alerts;

  SongViewController* engine = nullptr;
};
