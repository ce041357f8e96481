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
#include <QTemporaryDir>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "TestHome.h"
#include "platform/Paths.h"
#include "platform/services/SingleInstance.h"

namespace {
class SingleInstanceTest : public HomeTest {
 protected:
  void SetUp() override {
    hadRuntime_ = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    runtime_ = qgetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(runtimeDir.isValid());
    ::chmod(QFile::encodeName(runtimeDir.path()).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
    QObject::connect(&running, &SingleInstance::messageReceived, [this](const QByteArray& m) { got << m; });
  }
  void TearDown() override {
    SingleInstance::setPeerUidForTesting({});
    if (hadRuntime_) qputenv("XDG_RUNTIME_DIR", runtime_);
    else qunsetenv("XDG_RUNTIME_DIR");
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
  // A plain listening socket at the instance's path, for a sender to meet.
  static int listenRaw() {
    const QByteArray path = QFile::encodeName(SingleInstance::serverName());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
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
  static bool send(const QByteArray& message) {
    std::atomic<bool> sent{false}, done{false};
    std::thread t([&] {
      sent = SingleInstance::sendToRunning(message);
      done = true;
    });
    waitUntil([&] { return done.load(); }, 10000);
    t.join();
    return sent.load();
  }

  QTemporaryDir runtimeDir;
  SingleInstance running;
  QList<QByteArray> got;

 private:
  bool hadRuntime_ = false;
  QByteArray runtime_;
};
}  // namespace

TEST_F(SingleInstanceTest, SocketLivesInTheUsersOwnerOnlyRuntimeFolder) {
  const QString name = SingleInstance::serverName();
  EXPECT_EQ(QFileInfo(name).absolutePath(), QDir(runtimeDir.path()).absolutePath()) << name.toStdString();
  // The socket file is the user's alone whatever the umask.
  const mode_t umask = ::umask(0);
  const bool listening = running.listen();
  ::umask(umask);
  ASSERT_TRUE(listening);
  EXPECT_TRUE(QFileInfo::exists(name));
  EXPECT_EQ(modeOf(QFileInfo(name).absolutePath()) & 077, 0);
  EXPECT_EQ(modeOf(name) & 077, 0);
  EXPECT_TRUE(send("hello"));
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

// The socket file a crashed run left behind answers nobody: the next start
// takes it over. A running instance answers: a second start does not listen.
TEST_F(SingleInstanceTest, AStaleSocketIsTakenOverAndARunningInstanceIsNot) {
  const QByteArray path = QFile::encodeName(SingleInstance::serverName());
  const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(stale, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
  ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(stale);  // bound, never listened: what a crash leaves
  ASSERT_TRUE(QFileInfo::exists(QString::fromLocal8Bit(path)));
  ASSERT_TRUE(running.listen());
  EXPECT_TRUE(send("after a crash"));
  EXPECT_EQ(got.value(0), QByteArray("after a crash"));

  SingleInstance second;
  EXPECT_FALSE(second.listen());
  EXPECT_TRUE(send("still the first"));
  EXPECT_EQ(got.value(1), QByteArray("still the first"));
}

// An instance removes its socket file when it ends, but not a file another
// instance has put in its place.
TEST_F(SingleInstanceTest, AnEndingInstanceRemovesItsOwnSocketFileOnly) {
  const QString name = SingleInstance::serverName();
  auto first = std::make_unique<SingleInstance>();
  ASSERT_TRUE(first->listen());
  ASSERT_TRUE(QFile::remove(name));
  ASSERT_TRUE(running.listen());
  first.reset();
  EXPECT_TRUE(QFileInfo::exists(name));
  EXPECT_TRUE(send("to the second"));
  EXPECT_EQ(got, QList<QByteArray>{"to the second"});

  {
    SingleInstance last;
    QFile::remove(name);
    ASSERT_TRUE(last.listen());
  }
  EXPECT_FALSE(QFileInfo::exists(name));
}

// A socket path longer than a unix address holds is neither listened at nor
// sent to.
TEST_F(SingleInstanceTest, APathTooLongForASocketIsRefused) {
  QDir deep(runtimeDir.path());
  const QString part(60, QLatin1Char('d'));
  ASSERT_TRUE(deep.mkpath(part + "/" + part));
  const QString folder = deep.filePath(part + "/" + part);
  ::chmod(QFile::encodeName(folder).constData(), 0700);
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
  ASSERT_GT(QFile::encodeName(SingleInstance::serverName()).size(), 108);
  EXPECT_FALSE(running.listen());
  EXPECT_FALSE(SingleInstance::sendToRunning("x", 200));
}

TEST_F(SingleInstanceTest, PeerOfAnotherUserIsNeitherTrustedNorSentTo) {
  ASSERT_TRUE(running.listen());
  const uid_t stranger = ::getuid() + 1;
  SingleInstance::setPeerUidForTesting([stranger](qintptr) { return std::optional<uid_t>(stranger); });

  // The sender does not hand a log-in code to a listener of another user.
  EXPECT_FALSE(send("open\nwx123://oauth?code=secret"));

  // The running app drops what another user's process sends.
  QLocalSocket raw;
  connectRaw(raw);
  raw.write("5\nhello");
  raw.flush();
  EXPECT_TRUE(waitUntil([&] { return raw.state() == QLocalSocket::UnconnectedState; }, 5000));
  EXPECT_TRUE(got.isEmpty());

  // Undecidable peers are not trusted either; the same user is.
  SingleInstance::setPeerUidForTesting([](qintptr) { return std::optional<uid_t>(); });
  EXPECT_FALSE(send("x"));
  SingleInstance::setPeerUidForTesting({});
  EXPECT_TRUE(send("ours"));
  EXPECT_EQ(got, QList<QByteArray>{"ours"});
}

TEST_F(SingleInstanceTest, EndlessOrOversizedInputIsCutOff) {
  ASSERT_TRUE(running.listen());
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
  EXPECT_TRUE(send("after"));
  EXPECT_EQ(got, QList<QByteArray>{"after"});
}

// A sender that goes before its message is in leaves nothing behind: no
// message, no open connection.
TEST_F(SingleInstanceTest, AConnectionClosedMidMessageIsLetGo) {
  ASSERT_TRUE(running.listen());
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
  ASSERT_TRUE(running.listen());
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
    bool sent;
  };
  const Case cases[] = {
      {"reads, never answers", "hello", true, true},
      {"closes unread", QByteArray(SingleInstance::kMaxMessageBytes, 'x'), false, false},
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
