#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>

#include "platform/Paths.h"

namespace {
QTemporaryDir* g_home = nullptr;

void quiet(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg) {
    fprintf(stderr, "fatal: %s\n", qPrintable(message));
    abort();
  }
  if (qEnvironmentVariableIsSet("WENLO_FUZZ_VERBOSE")) fprintf(stderr, "%s\n", qPrintable(message));
}
}  // namespace

namespace FuzzSupport {
void start() {
  if (g_home) return;
  static int argc = 1;
  static char name[] = "wenlo-fuzz";
  static char* argv[] = {name, nullptr};
  qInstallMessageHandler(quiet);
  g_home = new QTemporaryDir();
  qputenv("WENLO_HOME", g_home->path().toUtf8());
  Paths::setHome(g_home->path());
  new QCoreApplication(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("wenlo-fuzz"));
  // The folder goes when the process ends normally; a crash leaves it for a look.
  std::atexit([] { delete g_home; });
}

QString home() { return g_home ? g_home->path() : QString(); }

QByteArray bytes(const uint8_t* data, size_t size) {
  return QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
}

void writeFile(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(data);
}
}  // namespace FuzzSupport
