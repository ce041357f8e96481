// The built program in a process of its own, started as a family starts it:
// its own home, a screen (a virtual X server), a session bus, nothing of the
// test's environment. It reaches each library of its own that it loads with
// the first use the way a person does, and what comes of it is seen from
// outside: the desktop's player controls see the file play, the page's
// picture is asked of its server, the stand-in server is asked for the book
// whose code the scanner's camera saw.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <thread>

#include "BuiltProgramRun.h"
#include "SandboxServer.h"
#include "TestHome.h"
#include "ToneWav.h"
#include "platform/UserDefaults.h"
#include "platform/camera/BarcodeReader.h"
#include "store/QivConfigUtil.h"

namespace {

// A process of the test's, ended with it.
class Child : public QProcess {
 public:
  ~Child() override {
    if (state() == NotRunning) return;
    terminate();
    if (!waitForFinished(15000)) {
      kill();
      waitForFinished(5000);
    }
  }
  // The first line it writes on its standard output.
  QByteArray firstLine() {
    waitUntil([this] { return canReadLine() || waitForReadyRead(50); }, 15000);
    return readLine().trimmed();
  }
};

// One page whose picture its server counts: only an engine that loaded the
// page and laid it out asks for the picture.
class PageServer {
 public:
  PageServer() {
    http_.Get("/page.html", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body><h1>故事会</h1><img src=\"/picture.png\" width=\"64\" height=\"64\"></body></html>",
                      "text/html; charset=utf-8");
    });
    http_.Get("/picture.png", [this](const httplib::Request&, httplib::Response& res) {
      ++pictureRequests;
      res.status = 404;
    });
    http_.set_keep_alive_max_count(1);
    port_ = http_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { http_.listen_after_bind(); });
  }
  ~PageServer() {
    http_.stop();
    thread_.join();
  }
  QString pageUrl() const { return QStringLiteral("http://127.0.0.1:%1/page.html").arg(port_); }

  std::atomic<int> pictureRequests{0};

 private:
  httplib::Server http_;
  int port_ = 0;
  std::thread thread_;
};

QString run(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, args);
  if (!p.waitForFinished(10000)) return QStringLiteral("<timeout>");
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The back of a children's book of the stand-in server's study room, its
// EAN-13 code on a white label in the middle, as the camera sees it.
bool writeBookBack(const QString& path, const QString& isbn) {
  const QImage code = BarcodeReader::render(QStringLiteral("EAN-13"), isbn, QSize(340, 150));
  if (code.isNull()) return false;
  QImage frame(1280, 720, QImage::Format_RGB32);
  frame.fill(QColor(255, 214, 120));
  QPainter p(&frame);
  p.fillRect(QRect(440, 300, 400, 230), Qt::white);
  p.drawImage(QPoint(640 - code.width() / 2, 318), code);
  p.end();
  return frame.save(path);
}

// What the window shows at scale 1, in its own coordinates.
const QPoint kSquareTab(696, 30);
// The square's last tile, the children's book room; in the room itself the
// same point lies between two cards, so a tap repeated there does nothing.
const QPoint kBookRoomTile(716, 385);
// The book room's scan card.
const QPoint kScanCard(430, 385);

TEST(BuiltProgram, PlaysShowsAPageAndReadsABarCodeThroughItsOwnLibraries) {
  const QString wenlo = BuiltProgramRun::path();
  for (const char* tool : {"Xvfb", "xdotool", "dbus-daemon", "playerctl"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
      GTEST_SKIP() << "needs " << tool << " (scripts/setup-deps installs it)";
  ASSERT_TRUE(QFile::exists(wenlo));

  SandboxServer server;
  ASSERT_TRUE(server.start());
  PageServer pages;

  // A family that has started the app before and is signed in (the scanner
  // asks for it), without the jingle and the parental gate.
  TestHome home;
  QivConfigUtil::setToken(QStringLiteral("sandbox-demo-token"));
  QivConfigUtil::setUserId(QStringLiteral("10001"));
  UserDefaults& defaults = UserDefaults::standard();
  defaults.setBool(true, QString::fromLatin1(QivConfigUtil::kEverLaunched));
  defaults.setBool(false, QString::fromLatin1(QivConfigUtil::kFirstLaunch));
  defaults.setString(QStringLiteral("0"), QString::fromLatin1(QivConfigUtil::kChangeBrevinMusic));
  QivConfigUtil::updateChangeSureParents(false);
  // Written out and let go: the program owns the file from now on.
  UserDefaults::resetStandard();

  const QDir dir(home.path());
  const QString story = dir.filePath("bedtime-story.wav");
  {
    QFile f(story);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(toneWavBytes(60.0)) > 0);
  }
  const QString isbn = QStringLiteral("9787530100004");
  const QString bookBack = dir.filePath("book-back.png");
  ASSERT_TRUE(writeBookBack(bookBack, isbn));
  const QString push = dir.filePath("push.json");
  {
    QFile f(push);
    const QJsonObject payload{{"objtype", "atvweb"}, {"objname", QStringLiteral("故事会")}, {"url", pages.pageUrl()}};
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(QJsonDocument(payload).toJson()) > 0);
  }

  QProcessEnvironment bare;
  bare.insert("PATH", qEnvironmentVariable("PATH"));
  bare.insert("HOME", home.path());
  Child screen;
  screen.setProcessEnvironment(bare);
  screen.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x900x24", "-nolisten", "tcp"});
  const QString display = QStringLiteral(":") + QString::fromLatin1(screen.firstLine());
  ASSERT_NE(display, ":");
  Child bus;
  bus.setProcessEnvironment(bare);
  bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
  const QString busAddress = QString::fromLatin1(bus.firstLine());
  ASSERT_FALSE(busAddress.isEmpty());

  QProcessEnvironment env = bare;
  env.insert("DISPLAY", display);
  env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
  env.insert("WENLO_HOME", home.path());
  env.insert("LANG", "zh_CN.UTF-8");
  // The web engine's sandbox cannot be had as root (the tests' own setting).
  if (qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
    env.insert("QTWEBENGINE_CHROMIUM_FLAGS", qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS"));
  else if (::geteuid() == 0)
    env.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
  Child app;
  app.setProcessEnvironment(env);
  app.setProcessChannelMode(QProcess::MergedChannels);
  app.start(wenlo, {"--api", server.apiUrl(), "--scale", "1", "--camera-image", bookBack, "--push", push, "--play",
                    story});
  ASSERT_TRUE(app.waitForStarted(10000));
  QByteArray output;
  // The end of what it said, from a line's start.
  auto said = [&] {
    output += app.readAll();
    const QByteArray end = output.right(4000);
    return end.mid(output.size() > end.size() ? end.indexOf('\n') + 1 : 0).toStdString();
  };

  auto playerctl = [&](const QStringList& args) { return run("playerctl", QStringList{"--player=wenlo"} + args, env); };
  auto xdotool = [&](const QStringList& args) { return run("xdotool", args, env); };
  QString window;
  auto tapUntilAsked = [&](const QList<QPoint>& taps, const QString& method) {
    if (!waitUntil([&] {
          window = xdotool({"search", "--onlyvisible", "--classname", "^wenlo$"}).section('\n', 0, 0);
          return !window.isEmpty();
        }, 60000))
      return false;
    // Taps that come before the screen they are meant for (while the launch
    // screen shows) are lost: they are repeated until the server is asked.
    QDeadlineTimer deadline(90000);
    while (!deadline.hasExpired()) {
      for (const QPoint& at : taps)
        xdotool({"mousemove", "--window", window, QString::number(at.x()), QString::number(at.y()), "click", "1"});
      if (waitUntil([&] { return server.lastCall(method).has_value(); }, 5000)) return true;
    }
    return false;
  };

  struct Library {
    const char* file;
    const char* what;
    std::function<bool()> reached;
  };
  const Library libraries[] = {
      // The player says it plays as soon as it is asked to: only a position
      // that moves on tells that it does.
      {"libwenlo_multimedia.so", "plays the file given with --play",
       [&] {
         return waitUntil([&] {
           return playerctl({"metadata", "xesam:title"}) == "bedtime-story" && playerctl({"status"}) == "Playing" &&
                  playerctl({"position"}).toDouble() >= 1.0;
         }, 60000);
       }},
      {"libwenlo_webengine.so", "shows the activity page a push opens",
       [&] { return waitUntil([&] { return pages.pictureRequests > 0; }, 60000); }},
      {"libwenlo_barcode.so", "reads the book's code in the study room's scanner",
       [&] {
         return tapUntilAsked({kSquareTab, kBookRoomTile}, "book.getBookRoomsOfScan") &&
                tapUntilAsked({kScanCard}, "book.getBookByIsbn") &&
                server.lastCall("book.getBookByIsbn")->param("isbn") == isbn;
       }},
  };
  for (const Library& library : libraries)
    EXPECT_TRUE(library.reached()) << library.file << ": the program never " << library.what << "\n" << said();
}

}  // namespace

// SQLite and libcrypto are linked as any library: an installation whose copy
// of one is broken does not start, and the system's loader names the library
// (no program that runs on without its store or with empty digests).
TEST(BuiltProgram, DoesNotStartWithoutTheStoresOrTheCiphersLibrary) {
  ASSERT_TRUE(QFile::exists(BuiltProgramRun::path()));
  for (const char* library : {"libsqlite3.so.0", "libcrypto.so.3"}) {
    SCOPED_TRACE(library);
    QTemporaryDir broken;
    ASSERT_TRUE(broken.isValid());
    {
      QFile f(broken.filePath(QString::fromLatin1(library)));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));  // empty: not a library
    }
    TestHome home;
    QProcessEnvironment env;
    env.insert("PATH", qEnvironmentVariable("PATH"));
    env.insert("HOME", home.path());
    env.insert("LD_LIBRARY_PATH", broken.path());
    // No screen: a program that did start would end at once and say so.
    const BuiltProgramRun run = BuiltProgramRun::start(env, 60000);
    ASSERT_TRUE(run.ended);
    const std::string said = run.errors.toStdString();
    EXPECT_EQ(run.exitCode, 127) << said;
    EXPECT_TRUE(run.errors.contains(QLatin1String("error while loading shared libraries")) &&
                run.errors.contains(QLatin1String(library)))
        << said;
  }
}
