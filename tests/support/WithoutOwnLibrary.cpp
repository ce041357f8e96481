#include "WithoutOwnLibrary.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

void expectWithoutOwnLibrary(const char* overrideVariable, const std::function<std::string()>& what,
                             const std::string& expected) {
  // The child runs the test anew in a process of its own, not a fork of this
  // one, in which the library may be loaded already.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  QTemporaryDir dir;
  EXPECT_EXIT(
      {
        qputenv(overrideVariable, QFile::encodeName(dir.filePath(QStringLiteral("absent"))));
        fprintf(stderr, "%s\n", what().c_str());
        _exit(0);
      },
      ::testing::ExitedWithCode(0), expected);
}
