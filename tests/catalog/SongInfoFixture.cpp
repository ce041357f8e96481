#include "SongInfoFixture.h"

#include <QTest>

#include "app/AppDelegate.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "platform/media/MoviePlayer.h"
#include "platform/net/HttpClient.h"
#include "platform/services/Analytics.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Toast.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "ScriptedMoviePlayer.h"
#include "player/SongViewController.h"
#include "store/WLDBManager.h"

void SongInfoTest::setNetwork(Reachability::Status status) {
  // Two separate overrides have to agree. The mobile network still counts as reachable for
  // HttpClient; only NotReachable blocks it.
  Reachability::setStatusOverride(status);
  HttpClient::setReachableOverride(status != Reachability::Status::NotReachable);
}

SongInfoViewController* SongInfoTest::present(SongInfoViewController* popup) {
  root->presentViewController(popup, false);
  return popup;
}

SongInfoViewController* SongInfoTest::openById(const QString& id) {
  auto* popup = present(new SongInfoViewController(id, -11));
  // The panel is built on the answer, so both conditions together mean the record is in. After a
  // timeout the test is marked failed but goes on with the popup.
  EXPECT_TRUE(waitUntil([&] { return popup->songBtnsPanel != nullptr && popup->currentSong->sid > 0; }, 15000));
  return popup;
}

SongPtr SongInfoTest::storyFromServer(const QString& id) {
  SongInfoViewController* popup = openById(id);
  SongPtr copy = popup->currentSong->copySong();
  root->dismissViewControllerAnimated(false);
  // The load itself called the server; clearing here lets callsOf count from zero.
  server.clearReceivedCalls();
  return copy;
}

int SongInfoTest::callsOf(const QString& method) const {
  int n = 0;
  for (const SandboxCall& call : server.receivedCalls())
    if (call.method == method) ++n;
  return n;
}

QStringList SongInfoTest::analyticsLabels(const QString& eventId) {
  QStringList labels;
  // A record matches by either key, and labels keep the order of the records, repeats included.
  for (const QVariantMap& r : Analytics::pendingRecords())
    if (r.value("event").toString() == eventId || r.value("id").toString() == eventId)
      labels << r.value("label").toString();
  return labels;
}

QStringList SongInfoTest::serverEvents(const QString& event) const {
  QStringList tags;
  for (const QVariantMap& e : server.events())
    if (e.value("event").toString() == event) tags << e.value("tag").toString() + "/" + e.value("obj_id").toString();
  return tags;
}

QStringList SongInfoTest::overlayTexts(QWidget* view) {
  QStringList texts;
  for (ProgressHUD* hud : view->findChildren<ProgressHUD*>())
    if (!hud->labelText().isEmpty()) texts << hud->labelText();
  const QString toast = Toast::currentText(view);
  if (!toast.isEmpty()) texts << toast;
  return texts;
}

SongPtr SongInfoTest::book(qint64 id, int chapters) {
  auto s = std::make_shared<Song>();
  s->sid = id;
  s->songId = QString::number(id);
  s->name = QStringLiteral("B%1").arg(id);
  s->url = QStringLiteral("/files/audio/%1_1.mp3").arg(id);
  s->htmlUrl = QStringLiteral("http://127.0.0.1:9/pages/audio/%1.html").arg(id);
  s->isMultichapter = true;
  s->chapterNumber = QString::number(chapters);
  for (int i = 1; i <= chapters; ++i) {
    auto c = std::make_shared<Chapter>();
    // Chapter ids derive from the book's: book(400, 2) gives 40001 and 40002, which stay distinct
    // between books up to 99 chapters.
    c->sid = id * 100 + i;
    c->audioId = s->songId;
    c->audioIndex = i;
    c->songId = Chapter::chapterSongId(s->songId, c->sid);
    c->name = QStringLiteral("B%1-%2").arg(id).arg(i);
    c->url = QStringLiteral("/files/audio/%1.mp3").arg(c->songId);
    c->time = QStringLiteral("03:1%1").arg(i);
    c->isChapter = true;
    c->basedSong = s;
    s->chapterSongs << c;
  }
  return s;
}
