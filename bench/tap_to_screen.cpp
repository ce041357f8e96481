// From a tap to a filled screen, offscreen, in the app's own containers
// against the stand-in server on loopback (in this process, on a thread of
// its own). The app starts as it does for a person (launch screen, root
// screen, store front), and each figure taps the real widget:
//  - BM_StoryList: 最新故事 on the store front -> the story list pane;
//  - BM_DetailPopup: a row of that list -> the story's detail popup;
//  - BM_SearchResults: a word typed in the search tab, then the return key;
//  - BM_Scene: the first scene on the mine tab's shelf -> the scene pane, its
//    stories stored at its first opening; BM_SceneFromServer: the same, the
//    scene marked as never opened, so its stories are asked of the server.
// Beside them, in the same run, BM_BareTable: a bare QWidget that, on a click,
// shows a table of 20 rows with prepared pictures and texts.
//
// Counters (milliseconds from the tap, averaged over the iterations):
//  - first_ms: the first frame painted with the new pane or popup showing
//    something of its own (its head, or the search's overlay);
//  - settled_ms: the first frame painted with the answer's rows laid out
//    and every picture shown in them loaded (the manual time);
//  - still_ms: the first frame after settled_ms painted when no animation
//    runs any more (the slide or fade of the pane, the overlay's fade-out).
// The pictures' memory and disk caches are emptied before each tap of a list,
// so the covers come from the stand-in server each time (it keeps them
// drawn); the popup opens over a row whose cover has arrived.
//
//   cmake -S . -B build -DWENLO_BUILD_BENCH=ON && cmake --build build --target bench_tap_to_screen
//   build/bench/bench_tap_to_screen
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "app/AppCommandLine.h"
#include "app/AppDelegate.h"
#include "app/BodyViewController.h"
#include "app/HeadViewController.h"
#include "app/HomeViewController.h"
#include "app/NewFeatureViewController.h"
#include "catalog/MoreStoriesViewController.h"
#include "catalog/SongInfoViewController.h"
#include "catalog/SongListViewController.h"
#include "catalog/StoreController.h"
#include "catalog/StoreViewController.h"
#include "lists/SceneViewController.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "SandboxServer.h"

namespace {

// Calls onFrame after every paint of a window (the widgets' repaint manager
// paints on an update request to the top-level widget, or on an expose).
class FrameApp : public QApplication {
 public:
  using QApplication::QApplication;
  std::function<void()> onFrame;
  bool notify(QObject* receiver, QEvent* e) override {
    const bool frame = e->type() == QEvent::UpdateRequest || e->type() == QEvent::Expose;
    const bool result = QApplication::notify(receiver, e);
    if (frame && onFrame) onFrame();
    return result;
  }
};

FrameApp* g_app = nullptr;
AppDelegate* g_hub = nullptr;
QString g_word = QStringLiteral("兔子");

// Runs the event loop until done() holds or ms have passed.
bool runUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

void settle(int ms) {
  QElapsedTimer t;
  t.start();
  runUntil([&] { return t.elapsed() >= ms; }, ms + 1000);
}

void click(QWidget* w, QPoint at = QPoint(-1, -1)) {
  if (at.x() < 0) at = w->rect().center();
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
}

template <typename T>
T* shownChild(QWidget* root, const QString& name) {
  if (!root) return nullptr;
  for (T* w : root->findChildren<T*>(name))
    if (w->isVisible()) return w;
  return nullptr;
}

// True when w shows on the window: visible, inside the window, not covered
// by being moved past its parent's edge, and not fully transparent.
bool onScreen(QWidget* w) {
  if (!w || !w->isVisible()) return false;
  if (w->visibleRegion().isEmpty()) return false;
  for (QWidget* p = w; p; p = p->parentWidget())
    if (View::alphaOf(p) <= 0.0) return false;
  return true;
}

// Every picture with an address in root that shows is loaded.
bool picturesLoaded(QWidget* root) {
  for (ImageView* iv : root->findChildren<ImageView*>()) {
    if (iv->imageURL().trimmed().isEmpty() || !iv->isVisible() || iv->visibleRegion().isEmpty()) continue;
    if (!iv->showsImageOfURL()) return false;
  }
  return true;
}

// A loading overlay shows (one fading out after the answer does not count).
bool overlayShows(QWidget* root) {
  for (ProgressHUD* hud : root->findChildren<ProgressHUD*>())
    if (hud->isVisible() && ProgressHUD::HUDForView(hud->parentWidget()) == hud) return true;
  return false;
}

struct Screen {
  std::function<void()> prepare;      // before the tap, not measured
  std::function<void()> tap;          // the tap itself
  std::function<bool()> firstChange;  // the new screen shows something of its own
  std::function<bool()> settled;      // the answer shows, pictures and all
  std::function<void()> reset;        // back to where the tap was made, not measured
  bool coldPictures = true;           // the pictures' caches are emptied before the tap
};

struct Marks {
  double first = -1, settled = -1, still = -1;
};

Marks measureOnce(const Screen& s) {
  if (s.coldPictures) {
    ImageLoader::shared()->clearMemory();
    ImageLoader::shared()->clearDisk();
  }
  Marks m;
  QElapsedTimer clock;
  QEventLoop loop;
  double lastFrame = -1;
  g_app->onFrame = [&] {
    const double now = clock.nsecsElapsed() / 1e6;
    lastFrame = now;
    if (m.first < 0 && s.firstChange()) m.first = now;
    if (m.first >= 0 && m.settled < 0 && s.settled()) m.settled = now;
    if (m.settled >= 0 && m.still < 0 && Animator::runningCount() == 0) {
      m.still = now;
      loop.quit();
    }
  };
  // An animation may end on a value already painted: then no frame follows.
  QTimer idle;
  idle.setInterval(20);
  QObject::connect(&idle, &QTimer::timeout, [&] {
    if (m.settled >= 0 && m.still < 0 && Animator::runningCount() == 0) {
      m.still = qMax(lastFrame, m.settled);
      loop.quit();
    }
  });
  QTimer::singleShot(15000, &loop, &QEventLoop::quit);
  clock.start();
  s.tap();
  if (m.still < 0) {
    idle.start();
    loop.exec();
  }
  idle.stop();
  g_app->onFrame = nullptr;
  return m;
}

void run(benchmark::State& state, const Screen& s) {
  double first = 0, settled = 0, still = 0, worstSettled = 0;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (s.prepare) s.prepare();
    state.ResumeTiming();
    const Marks m = measureOnce(s);
    state.PauseTiming();
    if (m.first < 0 || m.settled < 0) {
      state.SkipWithError("the screen did not fill within 15 s");
      if (s.reset) s.reset();
      break;
    }
    state.SetIterationTime(m.settled / 1000.0);
    first += m.first;
    settled += m.settled;
    still += m.still < 0 ? m.settled : m.still;
    worstSettled = qMax(worstSettled, m.settled);
    ++n;
    if (s.reset) s.reset();
    state.ResumeTiming();
  }
  if (n == 0) return;
  state.counters["first_ms"] = first / n;
  state.counters["settled_ms"] = settled / n;
  state.counters["still_ms"] = still / n;
  state.counters["worst_settled_ms"] = worstSettled;
}

// --- the app's screens -----------------------------------------------------------------

MoreStoriesViewController* storeFront() { return g_hub->headVC ? g_hub->headVC->moreStoriesViewController : nullptr; }

StackedViewController* storeStack() {
  MoreStoriesViewController* front = storeFront();
  return front ? front->psstackedVC.data() : nullptr;
}

SongListViewController* shownList() {
  StackedViewController* stack = storeStack();
  return stack ? qobject_cast<SongListViewController*>(stack->topViewController()) : nullptr;
}

void popStores() {
  if (StackedViewController* stack = storeStack()) stack->popToRootViewControllerAnimated(false);
  if (g_hub->psstackedVC) g_hub->psstackedVC->popToRootViewControllerAnimated(false);
  settle(150);
}

void showTab(QPointer<Button> HeadViewController::*button) {
  HeadViewController* head = g_hub->headVC;
  click(head->*button);
  settle(400);
}

bool rowsShown(TableView* table, int rows) {
  if (!onScreen(table) || table->numberOfRowsInSection(0) < rows) return false;
  TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath::forRow(0));
  return cell && onScreen(cell);
}

// A list pane whose rows show with their pictures, with no overlay.
bool listFilled(QWidget* pane, TableView* table, bool loading) {
  return pane && !loading && rowsShown(table, 1) && !overlayShows(pane) && picturesLoaded(pane);
}

Screen storyList() {
  Screen s;
  s.prepare = [] {
    showTab(&HeadViewController::moreStoriesBtn);
    popStores();
  };
  s.tap = [] {
    Button* latest = storeFront()->view()->findChild<Button*>(QStringLiteral("latestBtn"));
    click(latest);
  };
  s.firstChange = [] {
    SongListViewController* pane = shownList();
    return pane && pane->headView && onScreen(pane->headView);
  };
  s.settled = [] {
    SongListViewController* pane = shownList();
    return pane && listFilled(pane->view(), pane->songListTable, pane->isLoading);
  };
  s.reset = popStores;
  return s;
}

SongInfoViewController* shownPopup() {
  SongListViewController* pane = shownList();
  return pane ? qobject_cast<SongInfoViewController*>(pane->presentedViewController()) : nullptr;
}

Screen detailPopup() {
  Screen s;
  s.prepare = [] {
    if (!shownList()) {
      showTab(&HeadViewController::moreStoriesBtn);
      click(storeFront()->view()->findChild<Button*>(QStringLiteral("latestBtn")));
      runUntil([] {
        SongListViewController* pane = shownList();
        return pane && listFilled(pane->view(), pane->songListTable, pane->isLoading);
      }, 15000);
      settle(400);
    }
  };
  s.tap = [] {
    TableViewCell* row = shownList()->songListTable->cellForRowAtIndexPath(IndexPath::forRow(1));
    // On the row's texts, away from its buttons.
    click(row, QPoint(400, row->height() / 2));
  };
  s.firstChange = [] {
    SongInfoViewController* popup = shownPopup();
    return popup && popup->isViewLoaded() && onScreen(popup->view()) && popup->nameLabel &&
           onScreen(popup->nameLabel) && !popup->nameLabel->text().isEmpty();
  };
  s.settled = [] {
    SongInfoViewController* popup = shownPopup();
    return popup && popup->isViewLoaded() && onScreen(popup->showView) && !overlayShows(popup->showView) &&
           picturesLoaded(popup->view());
  };
  s.reset = [] {
    if (SongListViewController* pane = shownList()) pane->dismissViewControllerAnimated(false);
    settle(150);
  };
  s.coldPictures = false;
  return s;
}

StoreViewController* searchPage() {
  StoreController* panel = g_hub->headVC ? g_hub->headVC->searchController.data() : nullptr;
  return panel ? panel->storeVC.data() : nullptr;
}

Screen searchResults() {
  Screen s;
  s.prepare = [] {
    showTab(&HeadViewController::searchBtn);
    StoreViewController* page = searchPage();
    if (!page->isTopBarLayout()) {
      click(page->searchText);
      settle(600);
    }
    // A tap on the bar begins a new search: the field is emptied.
    QLineEdit* field = page->searchBar->findChild<QLineEdit*>();
    click(field);
    page->searchBarShouldBeginEditing();
    // Chinese is typed through an input method, which commits the word.
    QInputMethodEvent typed;
    typed.setCommitString(g_word);
    QApplication::sendEvent(field, &typed);
    settle(300);
  };
  s.tap = [] {
    QLineEdit* field = searchPage()->searchBar->findChild<QLineEdit*>();
    QTest::keyClick(field, Qt::Key_Return);
  };
  s.firstChange = [] {
    StoreViewController* page = searchPage();
    return overlayShows(page->view()) || rowsShown(page->searchSongsTableView, 1);
  };
  s.settled = [] {
    StoreViewController* page = searchPage();
    return listFilled(page->view(), page->searchSongsTableView, page->isLoading);
  };
  s.reset = [] {};
  return s;
}

SceneViewController* shownScene() {
  StackedViewController* stack = g_hub->psstackedVC;
  return stack ? qobject_cast<SceneViewController*>(stack->topViewController()) : nullptr;
}

// The shelf's first scene, its stories stored by an earlier opening, or asked
// of the server again (the scene marked as never opened).
Screen scene(bool fromServer) {
  Screen s;
  s.prepare = [fromServer] {
    showTab(&HeadViewController::mineBtn);
    popStores();
    if (fromServer) {
      ScenePtr stored = QivDBUtil::getScene(g_hub->bodyVC->sceneArray.first()->sceneId);
      stored->isLocal = false;
      QivDBUtil::updateScene(stored);
    }
  };
  s.tap = [] {
    BodyViewController* shelf = g_hub->bodyVC;
    click(shelf->view()->findChild<Button*>(QStringLiteral("sceneTile_0")));
  };
  s.firstChange = [] {
    SceneViewController* pane = shownScene();
    return pane && pane->isViewLoaded() && onScreen(pane->view()) && pane->view()->x() < 1024;
  };
  s.settled = [] {
    SceneViewController* pane = shownScene();
    return pane && pane->isViewLoaded() && !pane->resultListArray.isEmpty() &&
           listFilled(pane->view(), pane->songTableView, false);
  };
  s.reset = popStores;
  return s;
}

// --- the baseline ------------------------------------------------------------------------

struct BareTable {
  QWidget window;
  QPushButton* button = nullptr;
  QTableWidget* table = nullptr;
  QList<QPixmap> covers;
  BareTable() {
    window.resize(1024, 768);
    button = new QPushButton(QStringLiteral("最新故事"), &window);
    button->setGeometry(10, 10, 200, 60);
    for (int i = 0; i < 20; ++i) {
      QPixmap p(88, 88);
      p.fill(QColor::fromHsv(i * 17 % 360, 120, 230));
      QPainter(&p).drawText(p.rect(), Qt::AlignCenter, QString::number(i));
      covers << p;
    }
    QObject::connect(button, &QPushButton::clicked, [this] {
      delete table;
      table = new QTableWidget(20, 3, &window);
      table->setGeometry(204, 144, 820, 624);
      table->setIconSize(QSize(88, 88));
      table->verticalHeader()->setDefaultSectionSize(114);
      for (int r = 0; r < 20; ++r) {
        table->setItem(r, 0, new QTableWidgetItem(QIcon(covers[r]), QStringLiteral("小兔子乖乖 %1").arg(r)));
        table->setItem(r, 1, new QTableWidgetItem(QStringLiteral("3~6岁")));
        table->setItem(r, 2, new QTableWidgetItem(QStringLiteral("儿歌 · 3分12秒")));
      }
      table->setColumnWidth(0, 400);
      table->show();
    });
  }
};

BareTable* g_bare = nullptr;

void BM_BareTable(benchmark::State& state) {
  Screen s;
  s.prepare = [] {
    g_bare->window.show();
    settle(100);
  };
  s.tap = [] { click(g_bare->button); };
  s.firstChange = [] { return g_bare->table && onScreen(g_bare->table); };
  s.settled = s.firstChange;
  s.reset = [] {
    g_bare->window.hide();
    settle(50);
  };
  QWidget* appWindow = g_hub->window;
  appWindow->hide();
  settle(100);
  // Frames of the bare window only.
  run(state, s);
  appWindow->show();
  settle(300);
}

void BM_StoryList(benchmark::State& state) { run(state, storyList()); }
void BM_DetailPopup(benchmark::State& state) { run(state, detailPopup()); }
void BM_SearchResults(benchmark::State& state) { run(state, searchResults()); }
void BM_Scene(benchmark::State& state) { run(state, scene(false)); }
void BM_SceneFromServer(benchmark::State& state) { run(state, scene(true)); }

BENCHMARK(BM_BareTable)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StoryList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DetailPopup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SearchResults)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Scene)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SceneFromServer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

bool startApp(const QString& api) {
  UserDefaults::standard().setBool(true, QString::fromLatin1(QivConfigUtil::kEverLaunched));
  UserDefaults::standard().setBool(false, QString::fromLatin1(QivConfigUtil::kFirstLaunch));
  UserDefaults::standard().setString("0", QString::fromLatin1(QivConfigUtil::kChangeBrevinMusic));
  UserDefaults::standard().setString("0", QString::fromLatin1(QivConfigUtil::kChangeSureParents));
  NewFeatureViewController::setTimeScale(0.0001);
  g_hub = AppDelegate::shared();
  g_hub->selectedAPIURL = api;
  g_hub->didFinishLaunchingWithOptions();
  const bool up = runUntil([] {
    MoreStoriesViewController* front = storeFront();
    return g_hub->homeVC && g_hub->homeVC->isViewLoaded() && g_hub->homeVC->view()->isVisible() && front &&
           front->isViewLoaded() && front->view()->findChild<Button*>(QStringLiteral("latestBtn"));
  }, 30000);
  if (!up) return false;
  // The shelf gets its scenes as at a first start (which shows the age page
  // first), then the store front's pictures arrive.
  BodyViewController* shelf = g_hub->bodyVC;
  if (!shelf) return false;
  shelf->view();
  shelf->sendGetAudioScenesApi();
  if (!runUntil([shelf] { return shelf->getAudioScenesOK && shelf->getAudioScenesEndBtn; }, 15000)) return false;
  click(shelf->getAudioScenesEndBtn);
  settle(3000);
  return !shelf->sceneArray.isEmpty();
}

// Each screen once, so that the server has drawn its covers.
bool warmUp() {
  for (const Screen& s : {storyList(), detailPopup(), searchResults(), scene(false)}) {
    if (s.prepare) s.prepare();
    const Marks m = measureOnce(s);
    if (s.reset) s.reset();
    if (m.settled < 0) return false;
  }
  popStores();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES")) qputenv("QT_LOGGING_RULES", "*.debug=false;*.info=false");
  QTemporaryDir home;
  qputenv("WENLO_HOME", home.path().toLocal8Bit());
  AppCommandLine::prepareProcess(argc, argv);
  FrameApp app(argc, argv);
  g_app = &app;
  Paths::setHome(home.path());
  UserDefaults::resetStandard();
  SandboxServer server;
  if (!server.start()) return 1;
  if (!startApp(server.apiUrl())) {
    std::fprintf(stderr, "the app did not reach its store front\n");
    return 1;
  }
  if (!warmUp()) {
    std::fprintf(stderr, "a screen did not fill while warming up\n");
    return 1;
  }
  BareTable bare;
  g_bare = &bare;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_bare = nullptr;
  return 0;
}
