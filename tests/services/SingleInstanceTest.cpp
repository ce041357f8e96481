// The single-instance socket against local processes of other users and
// against local processes that send without end.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSysInfo>
#include <QTemporaryDir>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <linux/capability.h>
#include <memory>
#include <optional>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <grp.h>
#include <set>
#include <thread>
#include <vector>

#include "TestHome.h"
#include "platform/Paths.h"
#include "platform/services/SingleInstance.h"

namespace {
using Sent = SingleInstance::Sent;
using Start = SingleInstance::Start;

class SingleInstanceTest : public HomeTest {
 protected:
  void SetUp() override {
    saved_ = {{"XDG_RUNTIME_DIR", {}}, {"TMPDIR", {}}};
    for (auto& [name, value] : saved_) value = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    ASSERT_TRUE(runtimeDir.isValid() && tmpDir.isValid());
    ::chmod(QFile::encodeName(runtimeDir.path()).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
    qputenv("TMPDIR", QFile::encodeName(tmpDir.path()));
    QObject::connect(&running, &SingleInstance::messageReceived, [this](const QByteArray& m) { got << m; });
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) qputenv(name, *value);
      else qunsetenv(name);
    }
  }
  static int modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 0777);
  }
  // Descriptors this process holds: a connection the running instance has
  // let go of holds none.
  static int openDescriptors() {
    return int(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
  }
  static sockaddr_un addressOf(const QString& name) {
    const QByteArray path = QFile::encodeName(name);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(qMin<qsizetype>(path.size(), sizeof address.sun_path - 1)));
    return address;
  }
  // A plain listening socket at the instance's path, for a sender to meet.
  static int listenRaw() {
    const sockaddr_un address = addressOf(SingleInstance::serverName());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0)
      return -1;
    return fd;
  }
  // Connects as a plain local process would, without the sender's checks.
  static void connectRaw(QLocalSocket& s) {
    s.connectToServer(SingleInstance::serverName());
    ASSERT_TRUE(s.waitForConnected(2000));
  }
  // Sends from a thread of its own: the sender waits for the answer.
  static Sent send(const QByteArray& message, int timeoutMs = 2000) {
    std::atomic<Sent> sent{Sent::NoAnswer};
    std::atomic<bool> done{false};
    std::thread t([&] {
      sent = SingleInstance::sendToRunning(message, timeoutMs);
      done = true;
    });
    waitUntil([&] { return done.load(); }, 10000);
    t.join();
    return sent.load();
  }
  // In a forked child: becomes the user nobody, keeping only the right to pass
  // file permissions (as another user's process that got at the socket some
  // other way), then runs what and ends with its answer.
  static int asNobody(const std::function<int()>& what) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
      ::alarm(20);
      __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
      __user_cap_data_struct caps[2]{};
      caps[0].effective = caps[0].permitted = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
      if (::prctl(PR_SET_KEEPCAPS, 1) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 ||
          ::setuid(65534) != 0 || ::syscall(SYS_capset, &header, caps) != 0)
        ::_exit(99);
      ::_exit(what());
    }
    return pid;
  }
  static int exitCodeOf(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  QTemporaryDir runtimeDir;
  QTemporaryDir tmpDir;
  SingleInstance running;
  QList<QByteArray> got;

 private:
  std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};
}  // namespace

TEST_F(SingleInstanceTest, SocketLivesInTheUsersOwnerOnlyRuntimeFolder) {
  const QString name = SingleInstance::serverName();
  EXPECT_EQ(QFileInfo(name).absolutePath(), QDir(runtimeDir.path()).absolutePath()) << name.toStdString();
  // The socket file is the user's alone whatever the umask.
  const mode_t umask = ::umask(0);
  const Start started = running.start();
  ::umask(umask);
  ASSERT_EQ(started, Start::Listening);
  EXPECT_TRUE(QFileInfo::exists(name));
  EXPECT_EQ(modeOf(QFileInfo(name).absolutePath()) & 077, 0);
  EXPECT_EQ(modeOf(name) & 077, 0);
  EXPECT_EQ(send("hello"), Sent::Sent);
  EXPECT_EQ(got.value(0), QByteArray("hello"));

  // A runtime folder others may enter is not used: the app's private data folder is.
  QTemporaryDir open;
  ::chmod(QFile::encodeName(open.path()).constData(), 0777);
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(open.path()));
  EXPECT_EQ(QFileInfo(SingleInstance::serverName()).absolutePath(), QDir(Paths::dataFolder()).absolutePath());
  qunsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(QFileInfo(SingleInstance::serverName()).absolutePath(), QDir(Paths::dataFolder()).absolutePath());
  EXPECT_EQ(modeOf(Paths::dataFolder()), 0700);
}

// What a crashed run leaves (its socket file, its lock naming a process that
// has ended) is taken over by the next start. A running instance holds the
// lock: a second start hands over to it, and once it ends the next start runs.
TEST_F(SingleInstanceTest, WhatACrashLeftIsTakenOverAndARunningInstanceIsNot) {
  const sockaddr_un address = addressOf(SingleInstance::serverName());
  const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(stale, 0);
  ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(stale);  // bound, never listened: what a crash leaves
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_EQ(exitCodeOf(ended), 0);
  QFile lock(Paths::dataFolder() + "/instance.lock");
  ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
  lock.write(QByteArray::number(ended) + "\n" + QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() +
             "\n" + QSysInfo::machineHostName().toUtf8() + "\n");
  lock.close();

  auto first = std::make_unique<SingleInstance>();
  QObject::connect(first.get(), &SingleInstance::messageReceived, [this](const QByteArray& m) { got << m; });
  ASSERT_EQ(first->start(), Start::Listening);
  EXPECT_EQ(send("after a crash"), Sent::Sent);
  EXPECT_EQ(got.value(0), QByteArray("after a crash"));

  auto second = std::make_unique<SingleInstance>();
  EXPECT_EQ(second->start(), Start::AnotherRuns);
  EXPECT_EQ(send("still the first"), Sent::Sent);
  EXPECT_EQ(got.value(1), QByteArray("still the first"));

  // The first ends: its socket goes with it, and a later start runs.
  first.reset();
  EXPECT_FALSE(QFileInfo::exists(SingleInstance::serverName()));
  EXPECT_EQ(send("nobody", 200), Sent::NoAnswer);
  second = std::make_unique<SingleInstance>();
  EXPECT_EQ(second->start(), Start::Listening);
}

// Of two starts at once, one runs and listens, the other hands over to it.
TEST_F(SingleInstanceTest, OfTwoStartsAtOnceOneListens) {
  for (int round = 0; round < 20; ++round) {
    std::unique_ptr<SingleInstance> a, b;
    std::atomic<int> ready{0};
    Start sa{}, sb{};
    // Each made and started on a thread of its own, then handed to this one.
    auto startOne = [&](std::unique_ptr<SingleInstance>& s, Start& out) {
      s = std::make_unique<SingleInstance>();
      ++ready;
      while (ready.load() < 2) {
      }
      out = s->start();
      s->moveToThread(QCoreApplication::instance()->thread());
    };
    std::thread ta([&] { startOne(a, sa); }), tb([&] { startOne(b, sb); });
    ta.join();
    tb.join();
    ASSERT_EQ(std::set<Start>({sa, sb}), std::set<Start>({Start::Listening, Start::AnotherRuns})) << round;
  }
}

// No place where the socket fits must not keep the app from starting: a
// runtime folder whose path leaves no room is passed over; a long data folder
// with the temporary folder's name taken by another user leaves the app
// running without the hand-over, and a second start says why it cannot hand
// over.
TEST_F(SingleInstanceTest, NoRoomForTheSocketNeverKeepsTheAppFromStarting) {
  // A runtime folder of 113 bytes: the socket's path would not fit.
  QString deep = runtimeDir.path();
  while (QFile::encodeName(deep).size() < 113) deep += QLatin1Char('/') + QString(qMin<qsizetype>(40, 113 - QFile::encodeName(deep).size() - 1), QLatin1Char('r'));
  ASSERT_TRUE(QDir().mkpath(deep));
  ASSERT_EQ(QFile::encodeName(deep).size(), 113);
  ::chmod(QFile::encodeName(deep).constData(), 0700);
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(deep));
  EXPECT_EQ(QFileInfo(SingleInstance::serverName()).absolutePath(), QDir(Paths::dataFolder()).absolutePath());
  ASSERT_EQ(running.start(), Start::Listening);
  EXPECT_EQ(send("through the data folder"), Sent::Sent);
  EXPECT_EQ(got.value(0), QByteArray("through the data folder"));
}

TEST_F(SingleInstanceTest, ALongDataFolderAndATakenTemporaryNameStartWithoutTheHandOver) {
  qunsetenv("XDG_RUNTIME_DIR");
  QTemporaryDir longHome;
  const QString longPath = longHome.path() + "/" + QString(90, QLatin1Char('h'));
  ASSERT_TRUE(QDir().mkpath(longPath));
  Paths::setHome(longPath);
  ASSERT_GT(QFile::encodeName(Paths::dataFolder()).size(), 100);
  // Free, the temporary folder's private name serves.
  const QString tmpName = tmpDir.path() + QStringLiteral("/wenlo-%1").arg(::getuid());
  EXPECT_EQ(QFileInfo(SingleInstance::serverName()).absolutePath(), tmpName);
  // Made first by another user, it is not used.
  ASSERT_TRUE(QDir(tmpName).removeRecursively());
  ASSERT_TRUE(QDir().mkpath(tmpName));
  ASSERT_EQ(::chown(QFile::encodeName(tmpName).constData(), 65534, 65534), 0);
  ::chmod(QFile::encodeName(tmpName).constData(), 0777);
  EXPECT_EQ(SingleInstance::serverName(), QString());

  SingleInstance first;
  EXPECT_EQ(first.start(), Start::NoHandOver);
  SingleInstance second;
  EXPECT_EQ(second.start(), Start::AnotherRuns);
  EXPECT_EQ(send("x", 200), Sent::NoPlace);
  EXPECT_NE(QString::fromLatin1(SingleInstance::describe(Sent::NoPlace)), QString::fromLatin1(SingleInstance::describe(Sent::NoAnswer)));
}

// Another user's process is neither trusted nor sent to, also when it got at
// the socket (here: a child that became the user nobody and kept the right to
// pass file permissions).
TEST_F(SingleInstanceTest, PeerOfAnotherUserIsNeitherTrustedNorSentTo) {
  ASSERT_EQ(::getuid(), 0u) << "needs root to become another user";
  const QString name = SingleInstance::serverName();

  // The sender does not hand a log-in code to a listener of another user.
  {
    const pid_t listener = asNobody([name] {
      const sockaddr_un address = addressOf(name);
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0)
        return 2;
      const int c = ::accept(fd, nullptr, nullptr);
      char chunk[256];
      ssize_t n = 0, total = 0;
      while ((n = ::read(c, chunk, sizeof chunk)) > 0) total += n;
      return total > 0 ? 3 : 0;
    });
    ASSERT_GT(listener, 0);
    EXPECT_EQ(send("open\nwx123://oauth?code=secret", 5000), Sent::NotSameUser);
    EXPECT_EQ(exitCodeOf(listener), 0);  // and it got nothing
    QFile::remove(name);
  }

  // The running app drops what another user's process sends.
  ASSERT_EQ(running.start(), Start::Listening);
  const pid_t sender = asNobody([name] {
    const sockaddr_un address = addressOf(name);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return 2;
    if (::write(fd, "5\nhello", 7) != 7) return 3;
    char answer[4];
    // Dropped: the connection ends (closed or reset) without an answer.
    return ::read(fd, answer, sizeof answer) <= 0 ? 0 : 4;
  });
  ASSERT_GT(sender, 0);
  std::atomic<int> code{-1};
  std::thread waiter([&] { code = exitCodeOf(sender); });
  EXPECT_TRUE(waitUntil([&] { return code.load() != -1; }, 10000));
  waiter.join();
  EXPECT_EQ(code.load(), 0);
  EXPECT_TRUE(got.isEmpty());

  // The same user is.
  EXPECT_EQ(send("ours"), Sent::Sent);
  EXPECT_EQ(got, QList<QByteArray>{"ours"});
}

TEST_F(SingleInstanceTest, EndlessOrOversizedInputIsCutOff) {
  ASSERT_EQ(running.start(), Start::Listening);
  struct Case {
    const char* what;
    QByteArray bytes;
  };
  const Case cases[] = {
      {"no newline", QByteArray(256 * 1024, '7')},
      {"length over the cap", QByteArray::number(SingleInstance::kMaxMessageBytes + 1) + "\n" + QByteArray(64, 'x')},
      {"length line too long", QByteArray(SingleInstance::kMaxLengthDigits + 1, '0') + "5\nhello"},
      {"negative length", "-1\nhello"},
  };
  for (const Case& c : cases) {
    QLocalSocket raw;
    connectRaw(raw);
    raw.write(c.bytes);
    raw.flush();
    EXPECT_TRUE(waitUntil([&] { return raw.state() == QLocalSocket::UnconnectedState; }, 5000)) << c.what;
  }
  EXPECT_TRUE(got.isEmpty());
  // A proper message still comes through.
  EXPECT_EQ(send("after"), Sent::Sent);
  EXPECT_EQ(got, QList<QByteArray>{"after"});
}

// A sender that goes before its message is in leaves nothing behind: no
// message, no open connection.
TEST_F(SingleInstanceTest, AConnectionClosedMidMessageIsLetGo) {
  ASSERT_EQ(running.start(), Start::Listening);
  QCoreApplication::processEvents();
  const int idle = openDescriptors();
  const QByteArray cases[] = {"", "12", "5\n", "5\nhel", QByteArray::number(SingleInstance::kMaxMessageBytes) + "\n" + QByteArray(200 * 1024, 'x')};
  for (const QByteArray& bytes : cases) {
    QLocalSocket raw;
    connectRaw(raw);
    raw.write(bytes);
    EXPECT_TRUE(waitUntil([&] { return raw.bytesToWrite() == 0; })) << bytes.size();
    // Both ends open: the sender's and the accepted one.
    EXPECT_TRUE(waitUntil([&] { return openDescriptors() == idle + 2; })) << bytes.left(8).toStdString();
    raw.abort();
    EXPECT_TRUE(waitUntil([&] { return openDescriptors() == idle; })) << bytes.left(8).toStdString();
  }
  EXPECT_TRUE(got.isEmpty());
}

// Two senders at once each get their own message through and answered; what
// one sends after its answer is let go.
TEST_F(SingleInstanceTest, TwoSendersAtOnceAreReadApart) {
  ASSERT_EQ(running.start(), Start::Listening);
  QLocalSocket a, b;
  connectRaw(a);
  connectRaw(b);
  a.write("5\nhel");
  ASSERT_TRUE(a.waitForBytesWritten(2000));
  b.write("3\nabc");
  ASSERT_TRUE(waitUntil([&] { return got.size() == 1; }));
  EXPECT_EQ(got.value(0), QByteArray("abc"));
  a.write("lo");
  ASSERT_TRUE(waitUntil([&] { return got.size() == 2; }));
  EXPECT_EQ(got.value(1), QByteArray("hello"));
  for (QLocalSocket* s : {&a, &b}) {
    EXPECT_TRUE(waitUntil([&] { return s->bytesAvailable() >= 2; }));
    EXPECT_EQ(s->readAll(), QByteArray("ok"));
  }
  a.write("5\nagain");
  ASSERT_TRUE(a.waitForBytesWritten(2000));
  waitUntil([] { return false; }, 200);
  EXPECT_EQ(a.state(), QLocalSocket::ConnectedState);
  EXPECT_EQ(got.size(), 2);
}

// What the sender makes of a listener that does not answer, or goes before it
// has read the message: written is sent; cut off is not, and no SIGPIPE ends
// the sender.
TEST_F(SingleInstanceTest, SenderFacesAListenerThatIsSilentOrGoes) {
  struct Case {
    const char* what;
    QByteArray message;
    bool readsAll;
    Sent sent;
  };
  const Case cases[] = {
      {"reads, never answers", "hello", true, Sent::Sent},
      {"closes unread", QByteArray(SingleInstance::kMaxMessageBytes, 'x'), false, Sent::NoAnswer},
  };
  for (const Case& c : cases) {
    const int listener = listenRaw();
    ASSERT_GE(listener, 0) << c.what;
    std::thread peer([&] {
      const int fd = ::accept(listener, nullptr, nullptr);
      char chunk[4096];
      if (c.readsAll)
        while (::read(fd, chunk, sizeof chunk) > 0) {
        }
      ::close(fd);
    });
    EXPECT_EQ(SingleInstance::sendToRunning(c.message, 300), c.sent) << c.what;
    peer.join();
    ::close(listener);
    QFile::remove(SingleInstance::serverName());
  }
}
