// Where the app's own libraries (loaded with their first use) are looked for.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>

#include "platform/OwnLibrary.h"

namespace {

// A real shared library to plant: a copy of zlib under another name.
QString zlibFile() {
  Dl_info info{};
  if (!::dladdr(reinterpret_cast<void*>(&zlibVersion), &info) || !info.dli_fname) return {};
  return QString::fromLocal8Bit(info.dli_fname);
}

// A library put in the build folder (where a build under /tmp could be
// remade by another user once it is gone), or one folder above the program,
// is not loaded; one beside the program is.
TEST(OwnLibrary, OnlyTheProgramsFolderAndTheInstallFolderAreLookedIn) {
  const QString zlib = zlibFile();
  ASSERT_FALSE(zlib.isEmpty());
  const QString name = QStringLiteral("libwenlo_planted_%1.so").arg(QCoreApplication::applicationPid());
  const QString programDir = QCoreApplication::applicationDirPath();
  struct Place {
    const char* what;
    QString folder;
    bool loads;
  };
  const Place places[] = {
      {"the build folder", QStringLiteral(WENLO_BUILD_DIR), false},
      {"the folder above the program", QDir(programDir).filePath(".."), false},
      {"the folder beside the program", programDir, true},
  };
  for (const Place& p : places) {
    const QString planted = QDir(p.folder).filePath(name);
    QFile::remove(planted);
    ASSERT_TRUE(QFile::copy(zlib, planted)) << p.what;
    QLibrary library;
    EXPECT_EQ(loadOwnLibrary(library, name, "WENLO_PLANTED_TEST_LIBRARY"), p.loads) << p.what;
    if (library.isLoaded())
      EXPECT_EQ(QFileInfo(library.fileName()).canonicalFilePath(), QFileInfo(planted).canonicalFilePath());
    QFile::remove(planted);
  }
  for (const QString& candidate : ownLibraryCandidates(name, "WENLO_PLANTED_TEST_LIBRARY")) {
    const QString folder = QFileInfo(candidate).absolutePath();
    EXPECT_TRUE(folder == QDir(programDir).absolutePath() || folder.endsWith("/lib/wenlo")) << candidate.toStdString();
  }
}

}  // namespace
