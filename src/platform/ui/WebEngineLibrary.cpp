#include "platform/ui/WebEngineLibrary.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLibrary>
#include <QOpenGLContext>
#include <QTimer>
#include <QWidget>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "platform/Log.h"
#include "platform/OwnLibrary.h"
#include "platform/ui/WebPageSurface.h"

// Qt's context that every other context shares with (QtGui exports it).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

struct Engine {
  QLibrary library;
  bool tried = false;
  WenloCreateWebPageFn create = nullptr;
  WenloWebPageCountFn count = nullptr;
  WenloReleaseWebEngineFn release = nullptr;
  WenloWebUserAgentFn userAgent = nullptr;
  WenloStartNewWebSessionFn newSession = nullptr;
  int delayMs = 60000;
  QTimer* releaseTimer = nullptr;
};

Engine& engine() {
  static Engine e;
  return e;
}

// The engine draws with contexts shared with the window's. Qt makes the
// shared context at start when asked to before the application exists, but
// making one loads the graphics driver (tens of megabytes under a software
// driver) into every start, also those that never show a web page. It is
// made here instead, before the engine's library is loaded, the way Qt makes
// its own; it goes after the engine, as the application ends.
void shareGraphicsContexts() {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  if (QOpenGLContext::globalShareContext()) return;
  auto* context = new QOpenGLContext();
  context->setFormat(QSurfaceFormat::defaultFormat());
  context->create();
  qt_gl_set_global_share_context(context);
  // Post routines run last added first: the engine's own, added when its first
  // page is made, runs before this one.
  qAddPostRoutine([] {
    QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    qt_gl_set_global_share_context(nullptr);
    delete shared;
  });
}

// The engine starts its page processes from zygotes, kept for as long as the
// app runs, so that a sandbox can be set up around each page. With the
// sandbox turned off (by its flag or its variable, as a run as root must)
// they serve nothing: the pages are started straight from the app then, and
// once the last page has closed and the profile was let go none of the
// engine's processes stays.
void startPagesWithoutZygotesWhenUnsandboxed() {
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  const bool sandboxOffByEnvironment = qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX");
  const QList<QByteArray> words = flags.simplified().split(' ');
  const bool sandboxOffByFlag = words.contains("--no-sandbox");
  if ((!sandboxOffByFlag && !sandboxOffByEnvironment) || words.contains("--no-zygote")) return;
  // The engine takes the flag only beside its own flag that turns the sandbox off.
  if (!sandboxOffByFlag) flags += " --no-sandbox";
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed() + " --no-zygote");
}

void releaseWhenIdle() {
  Engine& e = engine();
  if (!e.releaseTimer) {
    e.releaseTimer = new QTimer();
    e.releaseTimer->setSingleShot(true);
    QObject::connect(e.releaseTimer, &QTimer::timeout, [] {
      Engine& en = engine();
      if (en.count() > 0) return;
      if (!en.release()) return;
      qCInfo(lcPlatform) << "web engine: the last page closed; its processes are let go";
#ifdef __GLIBC__
      // What the engine's side in the app freed goes back to the system
      // (the allocator keeps freed memory of a large heap otherwise).
      malloc_trim(0);
#endif
    });
  }
  e.releaseTimer->start(e.delayMs);
}

}  // namespace

bool WebEngineLibrary::load() {
  Engine& e = engine();
  if (e.tried) return e.create != nullptr;
  e.tried = true;
  shareGraphicsContexts();
  startPagesWithoutZygotesWhenUnsandboxed();
  if (!loadOwnLibrary(e.library, QStringLiteral("libwenlo_webengine.so"), "WENLO_WEBENGINE_LIBRARY")) {
    qCWarning(lcPlatform) << "web pages stay empty";
    return false;
  }
  e.create = reinterpret_cast<WenloCreateWebPageFn>(e.library.resolve("wenloCreateWebPage"));
  e.count = reinterpret_cast<WenloWebPageCountFn>(e.library.resolve("wenloWebPageCount"));
  e.release = reinterpret_cast<WenloReleaseWebEngineFn>(e.library.resolve("wenloReleaseWebEngine"));
  e.userAgent = reinterpret_cast<WenloWebUserAgentFn>(e.library.resolve("wenloWebUserAgent"));
  e.newSession = reinterpret_cast<WenloStartNewWebSessionFn>(e.library.resolve("wenloStartNewWebSession"));
  if (!e.create || !e.count || !e.release || !e.userAgent || !e.newSession) {
    qCWarning(lcPlatform) << "web engine library lacks its entry points";
    e.create = nullptr;
    return false;
  }
  return true;
}

bool WebEngineLibrary::isLoaded() { return engine().create != nullptr; }

WebPageSurface* WebEngineLibrary::createPage(QWidget* parent) {
  if (!load()) return nullptr;
  Engine& e = engine();
  if (e.releaseTimer) e.releaseTimer->stop();
  WebPageSurface* page = e.create(parent);
  QObject::connect(page->widget(), &QObject::destroyed, [] {
    // The page itself goes a moment after its view: counted when the timer ends.
    if (engine().count() <= 1) releaseWhenIdle();
  });
  return page;
}

int WebEngineLibrary::pageCount() { return isLoaded() ? engine().count() : 0; }

void WebEngineLibrary::setReleaseDelay(int ms) { engine().delayMs = qMax(0, ms); }

void WebEngineLibrary::startNewSession() {
  if (isLoaded()) engine().newSession();
}

QString WebEngineLibrary::userAgent() {
  QString agent;
  if (load()) engine().userAgent(&agent);
  return agent;
}
