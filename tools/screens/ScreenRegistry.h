#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <functional>

class QWidget;
class ViewController;
class WebView;
class Window;

// What a screen builder gets: the 1024 x 768 window to show things in, and a
// way to keep objects alive until the picture is taken.
class ScreenContext {
 public:
  explicit ScreenContext(Window* window) : window_(window) {}
  Window* window() const { return window_; }
  // Makes vc the window's root and shows it (appearance included).
  void showRoot(ViewController* vc);
  // Runs the event loop for ms milliseconds (timers, loads, animations).
  void settle(int ms);
  // Runs the event loop until the web view's page has the given title (the
  // page has drawn by then), for ten seconds at most, and a moment more.
  void settleUntilPageTitle(WebView* view, const QString& title);
  // Deletes obj after the picture is taken.
  void keep(QObject* obj) { kept_.append(obj); }
  ~ScreenContext();

 private:
  Window* window_;
  QList<QPointer<QObject>> kept_;
};

// A named screen or view in a given state. make() builds it; the widget it
// answers is photographed (null: the whole window).
struct ScreenSpec {
  QString name;
  QString description;
  std::function<QWidget*(ScreenContext&)> make;
};

class ScreenRegistry {
 public:
  static bool add(const QString& name, const QString& description, std::function<QWidget*(ScreenContext&)> make);
  static QList<ScreenSpec> all();  // sorted by name
  static const ScreenSpec* find(const QString& name);
};

// Registers a screen from any .cpp file of tools/screens:
//   SCREEN(error_page_no_network, "error-page-no-network", "...") { ...; return widget; }
#define SCREEN(ident, name, description)                                                   \
  static QWidget* screen_make_##ident(ScreenContext& ctx);                                 \
  static const bool screen_registered_##ident = ScreenRegistry::add(name, description,     \
                                                                     screen_make_##ident); \
  static QWidget* screen_make_##ident(ScreenContext& ctx)
