/*
 * Turns the arguments after "--play" into songs and hands them to the shared playback engine as
 * one queue. The engine is kept in the hub, so an existing one is reused. Its view is placed
 * before the item list is checked, so the panel appears even when there is nothing to play.
 */
#include "player/PlayCommandLine.h"

#include <QFileInfo>
#include <QUrl>
#include <QWidget>

#include "app/AppDelegate.h"
#include "model/Song.h"
#include "platform/Log.h"
#include "platform/ui/Window.h"
#include "player/SongViewController.h"

QList<AudioPtr> PlayCommandLine::itemsFromArguments(const QStringList& arguments) {
  QList<AudioPtr> items;
  const qsizetype at = arguments.indexOf(QStringLiteral("--play"));
  if (at < 0) return items;
  for (qsizetype i = at + 1; i < arguments.size() && !arguments.at(i).startsWith(QStringLiteral("--")); ++i) {
    const QString arg = arguments.at(i);
    // An existing file wins over an address of the same spelling; its path is made absolute
    // because a relative one depends on the working directory.
    const QUrl url = QFileInfo::exists(arg) ? QUrl::fromLocalFile(QFileInfo(arg).absoluteFilePath())
                                            : QUrl::fromUserInput(arg);
    if (!url.isValid()) continue;
    auto song = std::make_shared<Song>();
    // The first argument gets -1, the second -2; a skipped argument leaves its number unused.
    song->sid = -(i - at);  // ids of their own, never the catalogue's
    song->songId = QStringLiteral("play-%1").arg(i - at);
    song->name = QFileInfo(url.path()).completeBaseName();
    // An address with no file name in its path, such as one ending in "/", is named by the
    // argument itself.
    if (song->name.isEmpty()) song->name = arg;
    song->author = url.isLocalFile() ? QStringLiteral("local file") : url.host();
    song->url = url.toString();
    items << song;
  }
  return items;
}

bool PlayCommandLine::apply(const QStringList& arguments, QWidget* window) {
  if (!arguments.contains(QStringLiteral("--play"))) return false;
  const QList<AudioPtr> items = itemsFromArguments(arguments);
  AppDelegate* hub = AppDelegate::shared();
  if (!hub->songVC) hub->songVC = new SongViewController(hub);
  SongViewController* engine = hub->songVC;
  // The root screen holds the panel once the shell has built it; otherwise
  // it goes to the foot of the given window.
  if (window && !engine->view()->parentWidget()) {
    QWidget* v = engine->view();
    v->setParent(window);
    v->move(0, window->height() - v->height());
    // setParent hides a widget, so it has to be shown again.
    v->show();
  }
  if (items.isEmpty()) {
    qCWarning(lcPlayer) << "--play: nothing to play";
    // Still true, as the option was given; returning here also keeps items.first() off an empty
    // list.
    return true;
  }
  engine->allowLocalFiles(items);
  engine->loadSceneAllSongs(items, items.first(), -4);
  return true;
}
