#include <gtest/gtest.h>
#include <zlib.h>

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/Crypto.h"
#include "platform/SystemLibrary.h"
#include "platform/sql/SqlDatabase.h"
#include "store/WLDBManager.h"

namespace {
struct ZlibFunctions {
  decltype(&zlibVersion) version = nullptr;
};
}  // namespace

// A library is found by its soname or by the file its variable names; a
// library or a function that is not there fails the load with an error that
// names them, and leaves the table without the function.
TEST(SystemLibrary, LoadsByNameOrVariableAndNamesWhatIsMissing) {
  struct Case {
    const char* soName;
    const char* overrideFile;  // set in the variable when not null
    const char* function;
    bool loads;
    QStringList named;
  };
  const Case cases[] = {
      {"libz.so.1", nullptr, "zlibVersion", true, {}},
      {"libz.so.1", nullptr, "zlibNoSuchFunction", false, {"libz.so.1", "zlibNoSuchFunction"}},
      {"libwenlo-absent.so.7", nullptr, "zlibVersion", false, {"libwenlo-absent.so.7"}},
      {"libz.so.1", "/nonexistent/libz.so.1", "zlibVersion", false, {"libz.so.1", "/nonexistent/libz.so.1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.soName) + " " + (c.overrideFile ? c.overrideFile : "-") + " " + c.function);
    if (c.overrideFile) qputenv("WENLO_TEST_ZLIB", c.overrideFile);
    else qunsetenv("WENLO_TEST_ZLIB");
    const char* function = c.function;
    SystemLibrary library(c.soName, "WENLO_TEST_ZLIB");
    ZlibFunctions table;
    EXPECT_EQ(library.load([&](SystemLibrary& l) { l.resolve(table.version, function); }), c.loads);
    if (c.loads) {
      ASSERT_NE(table.version, nullptr);
      EXPECT_STREQ(table.version(), ZLIB_VERSION);
      EXPECT_TRUE(library.errorString().isEmpty());
    } else {
      EXPECT_EQ(table.version, nullptr);
      for (const QString& name : c.named)
        EXPECT_TRUE(library.errorString().contains(name)) << library.errorString().toStdString();
    }
  }
  qunsetenv("WENLO_TEST_ZLIB");
}

// Callers on many threads at once: the library is opened and the table filled
// once, and no caller is answered before the table is full.
TEST(SystemLibrary, FirstUsesOnManyThreadsLoadOnceAndSeeTheFullTable) {
  SystemFunctions<ZlibFunctions> functions("libz.so.1", nullptr, [](SystemLibrary& library, ZlibFunctions& table) {
    static std::atomic<int> runs{0};
    EXPECT_EQ(++runs, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    library.resolve(table.version, "zlibVersion");
  });
  std::atomic<int> answeredFull{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      const ZlibFunctions* table = functions.load();
      if (table && table->version && table->version() == QByteArray(ZLIB_VERSION)) ++answeredFull;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(answeredFull.load(), 8);
}

// A broken installation without SQLite and libcrypto: the store does not open
// and says why (the manager's error names the library), the digests and
// ciphers fail as on bad input, and nothing crashes. Run in a fresh process:
// each library is looked for once per process.
TEST(SystemLibraryDeathTest, WithoutSqliteAndLibcryptoTheStoreDoesNotOpenAndCryptoFails) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  QTemporaryDir dir;
  EXPECT_EXIT(
      {
        qputenv("WENLO_SQLITE_LIBRARY", QFile::encodeName(dir.filePath("absent/libsqlite3.so.0")));
        qputenv("WENLO_CRYPTO_LIBRARY", QFile::encodeName(dir.filePath("absent/libcrypto.so.3")));
        SqlDatabase db(dir.filePath("plain.db"));
        const bool opened = db.open();
        const bool named = db.lastErrorMessage().contains(QLatin1String("libsqlite3.so.0"));
        WLDBManager::shareInstance();
        bool ok = true;
        const QByteArray cipher =
            Crypto::aesCbcEncrypt("plain", QByteArray(16, 'k'), QByteArray(16, 'i'), Crypto::Padding::PKCS7, &ok);
        fprintf(stderr, "opened %d, code %d, named %d, md5 %d, store open %d, cipher ok %d, size %d\n", opened,
                db.lastErrorCode(), named, int(Crypto::md5("abc").size()),
                int(WLDBManager::shareInstance()->getDatabase() != nullptr), ok, int(cipher.size()));
        _exit(0);
      },
      ::testing::ExitedWithCode(0),
      "Err 14: libsqlite3\\.so\\.0 not loaded.*opened 0, code 14, named 1, md5 0, store open 0, cipher ok 0, size 0");
}
