#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <optional>
#include <vector>

#include "app/AppCommandLine.h"

namespace {

// Sets or clears environment variables for the life of the object.
class EnvironmentPatch {
 public:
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
    saved_.push_back({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
  }
  std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved_;
};

TEST(NoDisplayTest, AStartWithoutAnyDisplayIsToldWhy) {
  struct Case {
    const char* display;
    const char* wayland;
    const char* platform;
    std::vector<const char*> args;
    bool refused;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, {"wenlo"}, true},
      {"", "", "", {"wenlo", "--api", "http://127.0.0.1:9/api.php"}, true},
      {":0", nullptr, nullptr, {"wenlo"}, false},
      {nullptr, "wayland-0", nullptr, {"wenlo"}, false},
      {nullptr, nullptr, "offscreen", {"wenlo"}, false},
      {nullptr, nullptr, nullptr, {"wenlo", "-platform", "offscreen"}, false},
      {nullptr, nullptr, nullptr, {"wenlo", "-platform=vnc"}, false},
  };
  for (const Case& c : cases) {
    EnvironmentPatch env;
    env.set("DISPLAY", c.display);
    env.set("WAYLAND_DISPLAY", c.wayland);
    env.set("QT_QPA_PLATFORM", c.platform);
    std::vector<char*> argv;
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    const QString why = AppCommandLine::missingDisplay(int(argv.size()), argv.data());
    EXPECT_EQ(!why.isEmpty(), c.refused) << c.args.size() << " " << (c.display ? c.display : "-") << " "
                                         << (c.platform ? c.platform : "-");
  }
}

// The real program started the way a shell without a desktop starts it:
// it says what is missing and ends with its own code, instead of Qt's abort.
TEST(NoDisplayTest, TheProgramEndsWithAClearMessage) {
  const QString program = QStringLiteral(WENLO_BUILD_DIR) + "/wenlo";
  ASSERT_TRUE(QFile::exists(program));
  QTemporaryDir home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
  env.insert("WENLO_HOME", home.path());
  QProcess app;
  app.setProcessEnvironment(env);
  app.start(program, {"--api", "http://127.0.0.1:9/api.php"});
  ASSERT_TRUE(app.waitForFinished(30000));
  const QString err = QString::fromLocal8Bit(app.readAllStandardError());
  EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << err.toStdString();
  EXPECT_EQ(app.exitCode(), AppCommandLine::kNoDisplayExitCode) << err.toStdString();
  EXPECT_TRUE(err.contains("desktop session")) << err.toStdString();
  EXPECT_TRUE(err.contains("Xvfb")) << err.toStdString();
  EXPECT_FALSE(err.contains("Reinstalling")) << err.toStdString();
}

}  // namespace
