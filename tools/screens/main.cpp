// screens: renders the app's screens and views to PNG files under the
// offscreen platform.
//   screens --list
//   screens NAME [NAME...] --out DIR [--scale F]
//   screens --all --out DIR [--scale F]
//   screens NAME --show        (keeps the screen open to be used, on the
//                               platform of QT_QPA_PLATFORM, e.g. xcb)
#include <QApplication>
#include <QDir>
#include <QScroller>
#include <QTemporaryDir>
#include <QTextStream>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "ScreenRegistry.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Window.h"

namespace {
int usage() {
  std::fprintf(stderr,
               "usage: screens --list\n"
               "       screens NAME [NAME...] --out DIR [--scale F]\n"
               "       screens --all --out DIR [--scale F]\n"
               "       screens NAME --show\n");
  return 2;
}

// The web engine's flags, as scripts/run sets them: Chromium refuses to start
// as root with its sandbox on, and the screens draw without a GPU. Flags
// given in the environment stay; as root the sandbox switch is added to them.
void setWebEngineFlags() {
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (flags.trimmed().isEmpty()) flags = "--no-sandbox --disable-gpu";
  else if (geteuid() == 0 && !flags.contains("--no-sandbox")) flags += " --no-sandbox";
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

bool render(const ScreenSpec& screen, const QString& outDir) {
  Window window;
  window.setAttribute(Qt::WA_DontShowOnScreen, false);
  window.show();
  QWidget* target = nullptr;
  {
    ScreenContext ctx(&window);
    target = screen.make(ctx);
    // Let loads, layouts and animations finish.
    ctx.settle(150);
    for (int i = 0; i < 100 && (Animator::runningCount() > 0 || !QScroller::activeScrollers().isEmpty()); ++i)
      ctx.settle(20);
    QWidget* shot = target ? target : window.rootView();
    const QPixmap pm = shot->grab();
    const QString path = QDir(outDir).filePath(screen.name + ".png");
    if (!pm.save(path)) {
      std::fprintf(stderr, "screens: cannot write %s\n", qPrintable(path));
      return false;
    }
    std::printf("%s\n", qPrintable(path));
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  setWebEngineFlags();
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--scale") == 0) qputenv("QT_SCALE_FACTOR", argv[i + 1]);
  QApplication app(argc, argv);
  QApplication::setApplicationName("wenlo-screens");

  // The screens render against an empty home of their own.
  QTemporaryDir home;
  Paths::setHome(home.path());
  UserDefaults::resetStandard();

  const QStringList args = app.arguments().mid(1);
  if (args.isEmpty()) return usage();
  if (args.contains("--list")) {
    for (const ScreenSpec& s : ScreenRegistry::all())
      std::printf("%-36s %s\n", qPrintable(s.name), qPrintable(s.description));
    return 0;
  }
  QString out;
  QStringList names;
  bool all = false;
  const bool showOnly = args.contains("--show");
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == "--out" && i + 1 < args.size()) out = args[++i];
    else if (args[i] == "--scale" && i + 1 < args.size()) ++i;
    else if (args[i] == "--all") all = true;
    else if (args[i] == "--show") continue;
    else if (args[i].startsWith("--")) return usage();
    else names << args[i];
  }
  if (showOnly && names.size() == 1) {
    // One screen in a window of its own, to be used until it is closed.
    const ScreenSpec* s = ScreenRegistry::find(names.first());
    if (!s) return usage();
    Window window;
    window.setAttribute(Qt::WA_DontShowOnScreen, false);
    window.show();
    ScreenContext ctx(&window);
    s->make(ctx);
    window.show();
    return app.exec();
  }
  if (out.isEmpty() || (!all && names.isEmpty())) return usage();
  QDir().mkpath(out);
  QList<ScreenSpec> todo;
  if (all) {
    todo = ScreenRegistry::all();
  } else {
    for (const QString& n : names) {
      const ScreenSpec* s = ScreenRegistry::find(n);
      if (!s) {
        std::fprintf(stderr, "screens: no screen named %s (see --list)\n", qPrintable(n));
        return 1;
      }
      todo << *s;
    }
  }
  int failures = 0;
  for (const ScreenSpec& s : todo)
    if (!render(s, out)) ++failures;
  return failures ? 1 : 0;
}
