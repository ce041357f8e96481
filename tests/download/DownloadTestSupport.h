#pragma once
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QList>
#include <QRandomGenerator>
#include <QStringList>
#include <QWidget>

#include "LoopbackFileServer.h"
#include "SandboxServer.h"
#include "TestHome.h"
#include "catalogue/CatalogueService.h"
#include "app/AppDelegate.h"
#include "download/Downloader.h"
#include "download/QivAlertUtil.h"
#include "model/Chapter.h"
#include "model/Song.h"
#include "platform/DeviceInfo.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/Reachability.h"
#include "platform/ScreenSaverInhibitor.h"
#include "platform/UserDefaults.h"
#include "platform/net/DownloadQueue.h"
#include "platform/net/DownloadQueueRequest.h"
#include "platform/services/Analytics.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NotificationBar.h"
#include "platform/ui/ProgressHUD.h"
#include "store/QivDBUtil.h"
#include "store/QivFileUtil.h"
#include "store/WLDBManager.h"

inline QByteArray randomBytes(int size) {
  QByteArray body(size, Qt::Uninitialized);
  auto* gen = QRandomGenerator::global();
  for (int i = 0; i < size; ++i) body[i] = char(gen->bounded(256));
  return body;
}

inline QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A fresh home, database, hub and download queue for each test, with the
// network up, plenty of disk space and no session bus; the files come from a
// loopback server.
class DownloadEngineTest : public HomeTest {
 protected:
  static constexpr qint64 kPlentyOfSpace = qint64(20) * 1024 * 1024 * 1024;

  void SetUp() override {
    WLDBManager::resetShareInstance();
    AppDelegate::resetShared();
    Reachability::setStatusOverride(Reachability::Status::ReachableViaWiFi);
    setFreeBytes(kPlentyOfSpace);
    ScreenSaverInhibitor::useBusAddress(QStringLiteral("unix:path=/nonexistent/wenlo-test-bus"));
    Analytics::reset();
    QivAlertUtil::resetForTesting();
    DownloadQueueRequest::setDefaultTimeOutSeconds(10);
    NotificationCenter::defaultCenter().addObserverOfEveryName(&observer, [this](const Notification& n) {
      posted << n.name;
      if (n.name == QStringLiteral("ChangeMineButtonBadgeNumber"))
        badgeCounts << n.userInfo.value(QStringLiteral("count")).toLongLong();
    });
    view.resize(1024, 768);
    // Overlays and toasts of an earlier case go.
    qDeleteAll(view.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
  }

  void TearDown() override {
    NotificationCenter::defaultCenter().removeObserver(&observer);
    for (AlertView* alert : AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    AppDelegate::resetShared();
    Dispatch::waitForGlobal();  // list saves into this home
    ScreenSaverInhibitor::shared().setIdleTimerDisabled(false);
    ScreenSaverInhibitor::shared().applyNow();
    ScreenSaverInhibitor::useBusAddress(QString());
    Reachability::setStatusOverride(std::nullopt);
    DeviceInfo::setFreeDiskBytesHook({});
    DownloadQueueRequest::setDefaultTimeOutSeconds(10);
    WLDBManager::resetShareInstance();
    Analytics::reset();
  }

  // Usable bytes as the app sees them (the 50 MiB reserve is added here).
  static void setFreeBytes(qint64 usable) {
    DeviceInfo::setFreeDiskBytesHook(
        [usable](const QString&) -> std::optional<qint64> { return usable + 50 * 1024 * 1024; });
  }

  SongPtr story(qint64 id, const QString& url, const QByteArray& body = {}) {
    auto s = std::make_shared<Song>();
    s->sid = id;
    s->songId = QString::number(id);
    s->name = QStringLiteral("故事%1").arg(id);
    s->downUrl = url;
    s->filesize = body.size();
    return s;
  }

  ChapterPtr chapter(const SongPtr& parent, qint64 id, qint64 index, const QString& url) {
    auto c = std::make_shared<Chapter>();
    c->sid = id;
    c->audioId = parent->songId;
    c->songId = Chapter::chapterSongId(parent->songId, id);
    c->name = QStringLiteral("第%1集").arg(index);
    c->audioIndex = index;
    c->isChapter = true;
    c->basedSong = parent;
    c->downUrl = url;
    parent->isMultichapter = true;
    parent->chapterSongs.append(c);
    parent->chapterNumber = QString::number(parent->chapterSongs.size());
    return c;
  }

  AppDelegate* app() { return AppDelegate::shared(); }
  DownloaderPtr task(const AudioPtr& item) { return app()->downloaders().value(item->songId); }

  // Usage events recorded so far, "id" or "id:label".
  static QStringList events() {
    QStringList out;
    for (const QVariantMap& r : Analytics::pendingRecords()) {
      if (r.value("type") != QStringLiteral("event")) continue;
      out << (r.contains("label") ? r.value("id").toString() + ":" + r.value("label").toString()
                                  : r.value("id").toString());
    }
    return out;
  }

  // The texts of the overlay, the toast and the alert now showing in/over view.
  QString overlayText() {
    ProgressHUD* hud = ProgressHUD::HUDForView(&view);
    return hud ? hud->labelText() : QString();
  }
  QString toastText() {
    const auto bars = view.findChildren<NotificationBar*>();
    return bars.isEmpty() ? QString() : bars.last()->text();
  }
  static QString alertTitle() {
    const auto alerts = AlertView::visibleAlerts();
    return alerts.isEmpty() ? QString() : alerts.last()->title();
  }

  bool waitForState(const AudioPtr& item, quint64 state, int ms = 10000) {
    return waitUntil([&] { return task(item) && task(item)->state() == state; }, ms);
  }
  bool waitUntilUnregistered(const AudioPtr& item, int ms = 10000) {
    return waitUntil([&] { return !app()->downloaders().contains(item->songId); }, ms);
  }
  // Done (and so let go) or failed.
  bool waitUntilEnded(const AudioPtr& item, int ms = 10000) {
    return waitUntil([&] { return !task(item) || task(item)->state() == Downloader::StateError; }, ms);
  }

  QObject observer;
  QStringList posted;
  QList<qint64> badgeCounts;
  QWidget view;
};

// The download engine against the stand-in server: its stories, with their
// real download addresses and MD5s, and its generated audio files.
class StandInDownloadTest : public DownloadEngineTest {
 protected:
  void SetUp() override {
    DownloadEngineTest::SetUp();
    ASSERT_TRUE(CatalogueService::instance().error().isEmpty())
        << CatalogueService::instance().error().toStdString();
    ASSERT_TRUE(sandbox.start());
    app()->selectedAPIURL = sandbox.apiUrl();
  }
  void TearDown() override {
    DownloadEngineTest::TearDown();  // the queue goes first, and its connections with it
    sandbox.stop();
  }

  // The story as the server's story-info answer describes it.
  SongPtr catalogueStory(qint64 id) {
    const QJsonObject answer = CatalogueService::instance().methods().call(
        QStringLiteral("wenlo.getAudioInfo"), QJsonObject{{"audio_id", QString::number(id)}}, sandbox.baseUrl());
    return Song::buildSongObjectForDict(answer.value("audio").toObject().toVariantMap(),
                                        answer.value("audio_domain").toString());
  }
  // The bytes the server serves for an item.
  static QByteArray serverBytes(const QString& songId) {
    const SoundFile* f = CatalogueService::instance().sounds().file(songId);
    return f ? fileBytes(f->path) : QByteArray();
  }
  static QString audioPath(const AudioPtr& item) { return QUrl(item->downUrl).path(); }
  // The requests the server had for an item's file.
  QList<SandboxFileRequest> requestsFor(const AudioPtr& item) const {
    QList<SandboxFileRequest> out;
    for (const SandboxFileRequest& r : sandbox.receivedFileRequests())
      if (r.path == audioPath(item)) out << r;
    return out;
  }

  SandboxServer sandbox;
};
