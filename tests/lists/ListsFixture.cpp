/*
 * Builds song records, stores them into a folder with link times one second apart, and puts a
 * controller's view on screen for the list tests. story() only makes a record in memory; fill()
 * writes it to the store and moves the fixed clock as it goes.
 */
#include "ListsFixture.h"

#include <QTest>
#include <QThread>

#include "ScriptedMoviePlayer.h"
#include "app/AppDelegate.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/Reachability.h"
#include "platform/UserDefaults.h"
#include "platform/media/MoviePlayer.h"
#include "platform/net/HttpClient.h"
#include "platform/services/Analytics.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "player/SongViewController.h"
#include "store/QivDBUtil.h"
#include "store/WLDBManager.h"

SongPtr ListsTest::story(qint64 id, const QString& name, const QString& nameIndex, const QString& taxonomy) {
  auto s = std::make_shared<Song>();
  s->sid = id;
  s->songId = QString::number(id);
  s->audioId = s->songId;
  s->name = name;
  s->nameIndex = nameIndex;
  s->taxonomy = taxonomy;
  s->ageLabel = QStringLiteral("3-5岁");
  s->url = QStringLiteral("http://127.0.0.1:1/%1.mp3").arg(id);
  return s;
}

void ListsTest::fill(qint64 folderId, const QList<SongPtr>& songs) {
  // Links keep whole seconds: each story is linked a second after the last.
  if (!Clock::isFixed()) Clock::setNow(QDateTime::currentDateTime());
  for (const SongPtr& s : songs) {
    QivDBUtil::addSong(s, folderId);
    // Three stories filled from time T advance the clock to T+3 s, so a second fill() continues
    // after the first one's links.
    Clock::advance(1000);
  }
}

void ListsTest::show(ViewController* vc) {
  root->addChildViewController(vc);
  QWidget* v = vc->view();
  v->setParent(root->view());
  v->move(204, 0);
  vc->beginAppearanceTransition(true, false);
  // setParent() hides a widget, so show() has to come after it.
  v->show();
  vc->endAppearanceTransition();
}

void ListsTest::settle(int ms) { QTest::qWait(ms); }
