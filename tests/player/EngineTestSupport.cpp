/*
 * Builds and takes down the surroundings of one song engine for each test. The shared pieces the
 * engine leans on (database, analytics, network status, player factory, app delegate) are set
 * before it is made and reset after it is deleted. What the engine starts, says or alerts is
 * copied into string lists, so a test drives the scripted player and then compares the lists.
 * Songs and chapters are made in memory, with their ids, names and URLs derived from one number.
 */
#include "EngineTestSupport.h"

#include "app/AppDelegate.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/Reachability.h"
#include "platform/services/Analytics.h"
#include "store/WLDBManager.h"

void EngineTest::SetUp() {
  WLDBManager::resetShareInstance();
  Analytics::reset();
  Reachability::setStatusOverride(Reachability::Status::ReachableViaWiFi);
  // Set before the engine exists, so a player made through the factory at the first load is
  // already the scripted one.
  MoviePlayer::setFactory([](QObject* parent) { return new ScriptedMoviePlayer(parent); });
  AppDelegate::resetShared();
  engine = new SongViewController();
  AppDelegate::shared()->songVC = engine;
  engine->view();  // builds the panel, restores nothing (no playlist.tmp)
  NotificationCenter::defaultCenter().addObserver(engine, Notifications::ChangeToSongPlaying, [this](const Notification&) {
    // A start without a current song is logged as an empty name, so the list still has one entry
    // per notification.
    started << (engine->currentSong ? engine->currentSong->name : QString());
  });
  QObject::connect(engine, &SongViewController::messageShown, engine, [this](const QString& t) { messages << t; });
  QObject::connect(engine, &SongViewController::alertShown, engine,
                   [this](const QString& title, const QString&) { alerts << title; });
}

void EngineTest::TearDown() {
  delete engine;
  engine = nullptr;
  AppDelegate::resetShared();
  MoviePlayer::setFactory({});
  Reachability::setStatusOverride(std::nullopt);
  // Waited for before the database instance is reset, so that background work does not run across
  // the reset.
  Dispatch::waitForGlobal();
  WLDBManager::resetShareInstance();
  Analytics::reset();
}

// Null before the first load, and also for a player of another type; ready() then does nothing.
ScriptedMoviePlayer* EngineTest::player() const { return qobject_cast<ScriptedMoviePlayer*>(engine->player); }

SongPtr EngineTest::story(qint64 id, const QString& name) {
  auto s = std::make_shared<Song>();
  s->sid = id;
  s->songId = QString::number(id);
  s->name = name.isEmpty() ? QStringLiteral("S%1").arg(id) : name;
  s->url = QStringLiteral("http://127.0.0.1:9/audio/%1.mp3").arg(id);
  s->author = QStringLiteral("narrator");
  return s;
}

SongPtr EngineTest::book(qint64 id, int chapters) {
  SongPtr s = story(id, QStringLiteral("B%1").arg(id));
  s->isMultichapter = true;
  s->chapterNumber = QString::number(chapters);
  for (int i = 1; i <= chapters; ++i) {
    auto c = std::make_shared<Chapter>();
    // Chapter 2 of book 7 gets 702. Ids of neighbouring books stay apart up to 100 chapters;
    // chapter 101 of book 7 would be 801, the first id of book 8.
    c->sid = id * 100 + i;
    c->audioId = s->songId;
    c->audioIndex = i;
    c->songId = Chapter::chapterSongId(s->songId, c->sid);
    c->name = QStringLiteral("B%1-%2").arg(id).arg(i);
    c->url = QStringLiteral("http://127.0.0.1:9/audio/%1.mp3").arg(c->songId);
    c->isChapter = true;
    c->basedSong = s;
    s->chapterSongs << c;
  }
  return s;
}

void EngineTest::ready(double seconds) {
  ScriptedMoviePlayer* p = player();
  if (p) p->becomeReady(seconds);
}

QStringList EngineTest::analyticsLabels(const QString& eventId) {
  QStringList labels;
  for (const QVariantMap& r : Analytics::pendingRecords()) {
    // A record matches by either key, and the labels keep the order of the pending records.
    if (r.value("event").toString() == eventId || r.value("id").toString() == eventId)
      labels << r.value("label").toString();
  }
  return labels;
}
