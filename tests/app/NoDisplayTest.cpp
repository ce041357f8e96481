/*
 * Checks that a start with no display to draw on is refused with the reason. One test runs
 * AppCommandLine::missingDisplay over a table of environments and arguments, against an X socket
 * and a Wayland socket that the test itself listens on. The other starts the built program without
 * a display and reads its exit code and error text. EnvironmentPatch restores the variables after
 * each table row, so no row sees the values of the one before.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <optional>
#include <vector>

#include "BuiltProgramRun.h"
#include "app/AppCommandLine.h"
#include "platform/DisplayServer.h"

namespace {

// Sets or clears environment variables for the life of the object.
class EnvironmentPatch {
 public:
  // A null value removes the variable, while an empty string sets it to empty; the table below
  // needs both.
  void set(const char* name, const char* value) {
    keep(name);
    if (value)
      qputenv(name, value);
    else
      qunsetenv(name);
  }
  ~EnvironmentPatch() {
    for (const auto& [name, value] : saved_) {
      if (value)
        qputenv(name.constData(), *value);
      else
        qunsetenv(name.constData());
    }
  }

 private:
  void keep(const char* name) {
    for (const auto& entry : saved_)
      if (entry.first == name) return;
    // Only the state before the first change of a name is stored, so setting DISPLAY twice still
    // restores the value from before the object. nullopt marks a variable that was not set, which
    // the destructor removes again.
    saved_.push_back({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
  }
  std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved_;
};

// A display number that no X server of this machine serves.
int freeDisplayNumber() {
  for (int n = 917; n < 999; ++n)
    if (!DisplayServer::xAnswers(":" + QByteArray::number(n))) return n;
  // Reached when each number from 917 to 998 has a server that answers.
  return -1;
}

TEST(NoDisplayTest, AStartWithoutADisplayThatAnswersIsToldWhy) {
  // An X server as Xvfb listens (in the abstract namespace), and a Wayland
  // compositor's socket.
  const int served = freeDisplayNumber();
  ASSERT_GE(served, 0);
  QLocalServer x;
  // Has to come before listen(), which creates the socket by the options set until then.
  x.setSocketOptions(QLocalServer::AbstractNamespaceOption);
  ASSERT_TRUE(x.listen(QStringLiteral("/tmp/.X11-unix/X%1").arg(served)));
  // Searched again once x listens, so the served number is passed over: with 917 served, this
  // gives 918 or higher.
  const int unserved = freeDisplayNumber();
  ASSERT_GE(unserved, 0);
  QTemporaryDir runtime;
  QLocalServer wayland;
  ASSERT_TRUE(wayland.listen(runtime.filePath(QStringLiteral("wayland-7"))));
  const QByteArray xServed = ":" + QByteArray::number(served), xUnserved = ":" + QByteArray::number(unserved);
  const QByteArray waylandPath = runtime.filePath(QStringLiteral("wayland-7")).toLocal8Bit();
  struct Case {
    QByteArray display;
    QByteArray wayland;
    const char* platform;
    std::vector<const char*> args;
    QByteArray refusal;  // what the refusal names; null: not refused
  };
  // {} leaves a null QByteArray, so the variable is unset; "" sets it empty, and the refusal is
  // the same. One display that answers is enough: a dead X number with wayland-7 passes, but with
  // wayland-8 the text names both, joined by "; ". A display on another host or a platform named
  // by variable or argument is not refused either.
  const Case cases[] = {
      {{}, {}, nullptr, {"wenlo"}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {"", "", "", {"wenlo", "--api", "http://127.0.0.1:9/api.php"}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {xServed, {}, nullptr, {"wenlo"}, {}},
      {xServed + ".0", {}, nullptr, {"wenlo"}, {}},
      {"unix" + xServed, {}, nullptr, {"wenlo"}, {}},
      {xUnserved, {}, nullptr, {"wenlo"}, "DISPLAY=" + xUnserved + " names no running X server"},
      {xUnserved + ".0", {}, nullptr, {"wenlo"}, "names no running X server"},
      {{}, waylandPath, nullptr, {"wenlo"}, {}},
      {{}, "wayland-7", nullptr, {"wenlo"}, {}},
      {{}, "wayland-8", nullptr, {"wenlo"}, "WAYLAND_DISPLAY=wayland-8 names no running Wayland compositor"},
      {xUnserved, "wayland-7", nullptr, {"wenlo"}, {}},
      {xUnserved, "wayland-8", nullptr, {"wenlo"}, "names no running X server; WAYLAND_DISPLAY=wayland-8"},
      {"elsewhere.example:0", {}, nullptr, {"wenlo"}, {}},
      {{}, {}, "offscreen", {"wenlo"}, {}},
      {xUnserved, {}, nullptr, {"wenlo", "-platform", "offscreen"}, {}},
      {{}, {}, nullptr, {"wenlo", "-platform=vnc"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(("DISPLAY=" + c.display + " WAYLAND_DISPLAY=" + c.wayland).toStdString());
    EnvironmentPatch env;
    env.set("DISPLAY", c.display.isNull() ? nullptr : c.display.constData());
    env.set("WAYLAND_DISPLAY", c.wayland.isNull() ? nullptr : c.wayland.constData());
    // The bare name wayland-7 can only be found through this directory, where the socket above
    // listens.
    env.set("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData());
    env.set("QT_QPA_PLATFORM", c.platform);
    std::vector<char*> argv;
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    const QString why = AppCommandLine::missingDisplay(int(argv.size()), argv.data());
    if (!c.refusal.isNull()) {
      EXPECT_TRUE(why.contains(QString::fromUtf8(c.refusal))) << why.toStdString();
      EXPECT_TRUE(why.contains(QLatin1String("Xvfb"))) << why.toStdString();
    } else {
      EXPECT_TRUE(why.isEmpty()) << why.toStdString();
    }
  }
}

// The real program started the way a shell without a desktop starts it:
// it says what is missing and ends with its own code, instead of Qt's abort.
TEST(NoDisplayTest, TheProgramEndsWithAClearMessage) {
  ASSERT_TRUE(QFile::exists(BuiltProgramRun::path()));
  const QString unserved = QStringLiteral(":%1").arg(freeDisplayNumber());
  QTemporaryDir runtime;
  // Names and values by turns; the empty list is a start with no display variable at all.
  const QList<QStringList> environments = {
      {},
      {"DISPLAY", unserved},
      {"WAYLAND_DISPLAY", "wayland-8", "XDG_RUNTIME_DIR", runtime.path()},
  };
  for (const QStringList& set : environments) {
    SCOPED_TRACE(set.join(' ').toStdString());
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Values inherited from the tester's own session could give the program a display or a
    // platform that needs none, and it would then start normally.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
    for (qsizetype i = 0; i + 1 < set.size(); i += 2) env.insert(set[i], set[i + 1]);
    env.insert("WENLO_HOME", home.path());
    const BuiltProgramRun run = BuiltProgramRun::start(env, 30000);
    ASSERT_TRUE(run.ended);
    const std::string err = run.errors.toStdString();
    // An abort ends the process by a signal, which QProcess reports as CrashExit.
    EXPECT_EQ(run.status, QProcess::NormalExit) << err;
    EXPECT_EQ(run.exitCode, AppCommandLine::kNoDisplayExitCode) << err;
    EXPECT_TRUE(run.errors.contains("desktop session")) << err;
    EXPECT_TRUE(run.errors.contains("Xvfb")) << err;
    // The word belongs to Qt's own message about a platform plugin that could not be initialized.
    EXPECT_FALSE(run.errors.contains("Reinstalling")) << err;
  }
}

}  // namespace
