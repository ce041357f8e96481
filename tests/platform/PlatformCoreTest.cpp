/*
 * Checks the base services the app runs on: handing work between threads, notifications, folders
 * and settings, archives, digests and ciphers, and a clock that can be set. Several of these are
 * process-wide objects, so a test must undo what it leaves in them: observers go with their owner,
 * and a set clock is reset. The settings tests prove what reached the disk by calling
 * UserDefaults::resetStandard(), after which the next standard() starts from the file. Blocks
 * queued for the main thread run while the test waits in waitUntil, so their results are read
 * after it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QImage>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <type_traits>

#include "TestHome.h"
#include "platform/Archiver.h"
#include "platform/Clock.h"
#include "platform/Crypto.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

// --- Dispatch ---------------------------------------------------------------

TEST(Dispatch, GlobalWorkRunsOffMainAndReturnsToMain) {
  // Atomic because a worker writes it and the main thread reads it; backOnMain is touched on the
  // main thread alone.
  std::atomic<bool> ranOffMain{false};
  bool backOnMain = false;
  Dispatch::global([&] {
    ranOffMain = !Dispatch::isMainThread();
    Dispatch::main([&] { backOnMain = Dispatch::isMainThread(); });
  });
  // The main block is queued after ranOffMain is set, so once it has run both results are settled.
  ASSERT_TRUE(waitUntil([&] { return backOnMain; }));
  EXPECT_TRUE(ranOffMain.load());
}

TEST(Dispatch, MainIsQueuedEvenOnMainThread) {
  // seen tells the cases apart: -1 is not run yet, 0 would be run inside the call to main, 1 is
  // run after the caller went on.
  int order = 0, seen = -1;
  Dispatch::main([&] { seen = order; });
  order = 1;
  ASSERT_TRUE(waitUntil([&] { return seen >= 0; }));
  EXPECT_EQ(seen, 1);
}

// Qt hands large picture conversions and smooth scaling to its own pool's
// threads and waits for them while painting: with every one of the app's
// workers busy (a slow store open, a library load), that work still runs at
// once.
TEST(Dispatch, PaintingWorkDoesNotQueueBehindTheAppsWorkers) {
  QThreadPool* pool = Dispatch::workers();
  const int workers = pool->maxThreadCount();
  QSemaphore running, hold;
  for (int i = 0; i < workers; ++i)
    Dispatch::global([&] {
      running.release();
      // The hold ends by itself after 8 seconds, so picture work stuck behind the workers shows as
      // a time well over the 3 second limit below and not as a hang.
      hold.tryAcquire(1, 8000);
    });
  // All permits are there only when every worker is inside its block; timing earlier could leave a
  // free worker to do the picture work.
  ASSERT_TRUE(running.tryAcquire(workers, 10000));
  QElapsedTimer clock;
  clock.start();
  QImage picture(1536, 1152, QImage::Format_RGB888);
  picture.fill(Qt::darkCyan);
  const QImage converted = picture.convertToFormat(QImage::Format_RGBA64);
  const QImage scaled = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                            .scaled(1024, 768, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const qint64 ms = clock.elapsed();
  // Released before the checks, then waited for: the blocks use both semaphores by reference and
  // must be done before these go out of scope.
  hold.release(workers);
  ASSERT_TRUE(Dispatch::waitForGlobal(10000));
  EXPECT_LT(ms, 3000) << "the picture work waited for the app's workers";
  // An even fill keeps its colour through conversion and scaling, so one inner pixel shows that
  // the work was really done.
  EXPECT_EQ(converted.pixelColor(700, 500), QColor(Qt::darkCyan));
  EXPECT_EQ(scaled.pixelColor(500, 400), QColor(Qt::darkCyan));
}

// --- NotificationCenter ----------------------------------------------------

TEST(NotificationCenter, DeliversByNameAndSenderAndDropsDestroyedOwners) {
  auto& nc = NotificationCenter::defaultCenter();
  // The default center is shared by the whole process, so the count is compared with its start and
  // not with zero.
  const int before = nc.observerCount();
  int a = 0, b = 0;
  QVariantMap got;
  // Only the addresses of these two matter: they stand for two different senders.
  int senderTag = 0, otherTag = 0;
  {
    QObject owner;
    nc.addObserver(&owner, Notifications::songListChanged, [&](const Notification& n) { ++a; got = n.userInfo; });
    nc.addObserver(&owner, Notifications::songListChanged, [&](const Notification&) { ++b; }, &senderTag);
    // The first observer takes any sender, the second only senderTag. This post reaches the first,
    // PlaySong neither, and the last one both, which gives a = 2 and b = 1.
    nc.post(Notifications::songListChanged, &otherTag, {{"k", 7}});
    nc.post(Notifications::PlaySong);
    nc.post(Notifications::songListChanged, &senderTag);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    // The last post carried no userInfo, so the 7 of the first post must not linger.
    EXPECT_EQ(got.value("k"), QVariant());
  }
  // The owner's destruction alone has to remove both observers; nothing here calls removeObserver.
  EXPECT_EQ(nc.observerCount(), before);
  nc.post(Notifications::songListChanged);
  EXPECT_EQ(a, 2);
}

TEST(NotificationCenter, DeliversOnThePostingThreadAndToleratesRemovalDuringPost) {
  auto& nc = NotificationCenter::defaultCenter();
  QObject owner;
  std::atomic<bool> onWorker{false};
  int calls = 0;
  nc.addObserver(&owner, Notifications::hideKeyBoard, [&](const Notification&) {
    onWorker = !Dispatch::isMainThread();
    ++calls;
    // Removes both observers of this owner, the running one included, while the post is still
    // going round. A post that walked a copied list without looking again would still call the
    // second and make calls 2.
    nc.removeObserver(&owner, Notifications::hideKeyBoard);
  });
  nc.addObserver(&owner, Notifications::hideKeyBoard, [&](const Notification&) { ++calls; });
  std::thread t([&] { nc.post(Notifications::hideKeyBoard); });
  // The join also makes the plain int calls readable here, as the worker wrote it without a lock.
  t.join();
  EXPECT_TRUE(onWorker.load());
  EXPECT_EQ(calls, 1);  // the second observer was removed by the first
}

// A notification's name is one of the named constants: a text, a string or a
// name made up on the spot does not build (a misspelt constant does not
// either; the build test "MisspeltNotificationNameDoesNotBuild" shows it).
static_assert(!std::is_constructible_v<NotificationName, const char*>);
static_assert(!std::is_constructible_v<NotificationName, QString>);
static_assert(!std::is_convertible_v<const char*, NotificationName>);
static_assert(!std::is_convertible_v<QString, NotificationName>);
static_assert(!std::is_default_constructible_v<NotificationName>);
// The center is a template parameter so that a call that does not build makes the concept false
// instead of stopping the build. Any other reason not to build, such as a renamed method, makes it
// false too, so keep these calls in step with NotificationCenter.
template <class Center>
concept PostsByText = requires(Center& center) { center.post(QStringLiteral("ChangeMineButtonBadgeNumber")); };
template <class Center>
concept ObservesByText = requires(Center& center, QObject* owner) {
  center.addObserver(owner, "ChangeMineButtonBadgeNumber", typename Center::Handler());
};
static_assert(!PostsByText<NotificationCenter>);
static_assert(!ObservesByText<NotificationCenter>);

// --- Paths and UserDefaults ----------------------------------------------

TEST_F(HomeTest, PathsLiveUnderTheTestHome) {
  EXPECT_TRUE(Paths::documents().startsWith(home.path()));
  EXPECT_TRUE(Paths::caches().startsWith(home.path()));
  EXPECT_TRUE(QDir(Paths::documents()).exists());
  QFile f(Paths::documentPath("x.txt"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  // The mark is read back only where setting it was reported to have worked.
  if (Paths::excludeFromBackup(f.fileName())) {
    EXPECT_TRUE(Paths::isExcludedFromBackup(f.fileName()));
  }
}

TEST_F(HomeTest, UserDefaultsTypedReadersAndPersistence) {
  auto& d = UserDefaults::standard();
  EXPECT_EQ(d.stringForKey("absent"), QString());
  EXPECT_FALSE(d.boolForKey("absent"));
  EXPECT_EQ(d.integerForKey("absent"), 0);
  d.setBool(true, "flag");
  // Needs more than 32 bits, so a reader or file form that narrowed it would show.
  d.setInteger(1234567890123LL, "big");
  d.setString("文乐", "name");
  d.setObject(QVariantMap{{"a", 1}}, "dict");
  d.synchronize();
  UserDefaults::resetStandard();
  auto& e = UserDefaults::standard();
  EXPECT_TRUE(e.boolForKey("flag"));
  EXPECT_EQ(e.integerForKey("big"), 1234567890123LL);
  EXPECT_EQ(e.stringForKey("name"), QString("文乐"));
  EXPECT_EQ(e.dictionaryForKey("dict").value("a").toInt(), 1);
  // A number text of a damaged file never becomes an undefined conversion.
  for (const auto& [text, n] : std::vector<std::pair<const char*, qint64>>{
           {"1e300", std::numeric_limits<qint64>::max()}, {"-inf", std::numeric_limits<qint64>::min()},
           {"nan", 0}, {" 42.9 ", 42}}) {
    // Values out of range stop at the nearest end of qint64, nan reads as 0, and " 42.9 " loses
    // its blanks and its fraction.
    e.setString(text, "n");
    EXPECT_EQ(e.integerForKey("n"), n) << text;
  }
  e.removeObjectForKey("flag");
  EXPECT_FALSE(e.contains("flag"));
}

TEST_F(HomeTest, SettingsAndDocumentsAreForTheOwnerOnly) {
  // The settings hold the log-in token.
  auto othersMayUse = [](const QString& path) {
    return bool(QFile::permissions(path) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                            QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
  };
  UserDefaults::standard().setString("secret-token", "token");
  UserDefaults::standard().synchronize();
  const QString file = UserDefaults::standard().filePath();
  ASSERT_TRUE(QFile::exists(file));
  EXPECT_FALSE(othersMayUse(file));
  EXPECT_FALSE(othersMayUse(Paths::documents()));
  EXPECT_FALSE(othersMayUse(Paths::dataFolder()));

  // A file that an older run left open is closed at the next start, and it
  // stays closed across saves.
  UserDefaults::resetStandard();
  ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
  // Makes sure the file really was opened to others; otherwise the check after the save would
  // prove nothing.
  ASSERT_TRUE(othersMayUse(file));
  UserDefaults::standard().setString("another-token", "token");
  UserDefaults::standard().synchronize();
  EXPECT_FALSE(othersMayUse(file));
  UserDefaults::resetStandard();
  EXPECT_EQ(UserDefaults::standard().stringForKey("token"), "another-token");
}

TEST_F(HomeTest, DamagedUserDefaultsFileGivesDefaults) {
  // Without this, settings already in memory could answer in place of the damaged file.
  UserDefaults::resetStandard();
  QFile f(Paths::dataFolder() + "/UserDefaults.ini");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // A section line without its end, a key of control bytes with a value that is not UTF-8, and
  // stray brackets.
  f.write("[General\n\x01\x02\x03=\xff\xfe\n[[[\n");
  f.close();
  auto& d = UserDefaults::standard();
  EXPECT_EQ(d.stringForKey("app_token"), QString());
  d.setString("t", "app_token");
  EXPECT_EQ(d.stringForKey("app_token"), QString("t"));
}

// --- Archiver ----------------------------------------------------------------

TEST_F(HomeTest, ArchiverRoundTripAndRejectsDamagedFiles) {
  // Nothing in this test makes the iCache folder, so the save has to succeed without that step.
  const QString path = Paths::documentPath("iCache/a.tmp");
  QVariantList list{QVariantMap{{"songId", "12"}, {"name", "小熊"}}, QVariantMap{{"n", 3}}};
  ASSERT_TRUE(Archiver::archiveRootObject(list, path));
  auto back = Archiver::unarchiveObjectWithFile(path);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->toList(), list);

  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray whole = f.readAll();
  f.close();
  // From an empty file to one short by a single byte: a cut archive must give nothing, never the
  // part that could be read.
  for (int cut : {0, 3, 8, int(whole.size()) - 1}) {
    EXPECT_FALSE(Archiver::unarchive(whole.left(cut)).has_value()) << cut;
  }
  EXPECT_FALSE(Archiver::unarchive("<?xml version=\"1.0\"?><plist/>").has_value());
  EXPECT_FALSE(Archiver::unarchiveObjectWithFile(Paths::documentPath("missing.tmp")).has_value());
}

// --- Crypto -----------------------------------------------------------------

TEST(Crypto, Md5KnownAnswers) {
  EXPECT_EQ(Crypto::md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Crypto::md5Hex("The quick brown fox jumps over the lazy dog"),
            "9e107d9d372bb6826bd81d3542a419d6");
}

TEST_F(HomeTest, Md5OfFileMatchesMd5OfBytesAcrossChunks) {
  QByteArray big;
  // 700000 is 32 * 21875, so a reader that takes chunks of 64 bytes or any larger power of two
  // ends on a short one, which must be hashed at its true length.
  for (int i = 0; i < 700000; ++i) big.append(char(i * 31));
  QFile f(Paths::documentPath("big.bin"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(big);
  f.close();
  EXPECT_EQ(Crypto::md5HexOfFile(f.fileName()), Crypto::md5Hex(big));
  // A file that cannot be read gives an empty text, which differs from the digest of empty content
  // tested above.
  EXPECT_EQ(Crypto::md5HexOfFile(Paths::documentPath("none.bin")), QString());
}

TEST(Crypto, AesRoundTripsAndKnownAnswer) {
  const QByteArray key = QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
  const QByteArray iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
  // NIST SP 800-38A F.2.5, first block.
  const QByteArray plain = QByteArray::fromHex("6bc1bee22e409f96e93d7e117393172a");
  bool ok = false;
  // Without padding the input must be whole blocks: 16 bytes go in and exactly 16 come out.
  EXPECT_EQ(Crypto::aesCbcEncrypt(plain, key, iv, Crypto::Padding::None, &ok).toHex(),
            "f58c4c04d6e5f1ba779eabfb5f7bfbd6");
  EXPECT_TRUE(ok);
  // The texts take 1, 16 and 26 bytes. The 16 are the edge case: PKCS7 adds a full block even
  // then, making 32. None ends in a zero byte, which zero padding could not tell from its own
  // filling.
  for (const QByteArray& text : {QByteArray("a"), QByteArray("0123456789abcdef"), QByteArray("{\"retcode\":0,\"x\":\"故事\"}")}) {
    for (auto pad : {Crypto::Padding::Zero, Crypto::Padding::PKCS7}) {
      const QByteArray c = Crypto::aesCbcEncrypt(text, key, iv, pad, &ok);
      ASSERT_TRUE(ok);
      EXPECT_EQ(c.size() % 16, 0);
      EXPECT_EQ(Crypto::aesCbcDecrypt(c, key, iv, pad, &ok), text);
      EXPECT_TRUE(ok);
    }
  }
  // Five bytes cannot be ciphertext, which comes in blocks of 16.
  Crypto::aesCbcDecrypt("short", key, iv, Crypto::Padding::Zero, &ok);
  EXPECT_FALSE(ok);
  // An AES key has 16, 24 or 32 bytes; this one has 6.
  Crypto::aesCbcEncrypt("x", "badkey", iv, Crypto::Padding::Zero, &ok);
  EXPECT_FALSE(ok);
  Crypto::fromBase64("not base64!!", &ok);
  EXPECT_FALSE(ok);
}

// --- Clock -------------------------------------------------------------------

TEST(Clock, FixedAndAdvanced) {
  const QDateTime t(QDate(2020, 2, 29), QTime(23, 59, 0));
  Clock::setNow(t);
  EXPECT_EQ(Clock::now(), t);
  // The step is in milliseconds: 23:59:00 on the leap day plus 60000 is midnight of 1 March.
  Clock::advance(60 * 1000);
  EXPECT_EQ(Clock::now().date(), QDate(2020, 3, 1));
  // The set time holds for the whole process, so later tests would otherwise still see 2020.
  Clock::reset();
  EXPECT_FALSE(Clock::isFixed());
}
