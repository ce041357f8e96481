// The analytics queue file ("analytics-queue.jsonl": one JSON record a line)
// as a start finds it: its records read, new ones appended, the batch sent to
// the report address (a loopback one) and, when the upload fails, put back in
// front of what was queued meanwhile. The first byte picks whether the upload
// succeeds; the rest is the file.
#include <QFile>

#include "FuzzApp.h"
#include "FuzzSupport.h"
#include "platform/services/Analytics.h"

namespace {
LoopbackHttp& reports() {
  static LoopbackHttp* const r = new LoopbackHttp();
  return *r;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSupport::start();
  if (size < 1) return 0;
  FuzzSupport::freshHome();
  Analytics::reset();
  reports().answer((data[0] & 1) ? 500 : 200, QByteArrayLiteral("{}"));
  FuzzSupport::writeFile(Analytics::queueFilePath(), FuzzSupport::bytes(data + 1, size - 1));
  Analytics::pendingRecords();
  Analytics::startWithAppkey(QStringLiteral("fuzz"), 1, QStringLiteral("App Store"));
  Analytics::beginLogPageView(QStringLiteral("home"));
  Analytics::event(QStringLiteral("play"), QStringLiteral("story"));
  Analytics::endLogPageView(QStringLiteral("home"));
  Analytics::setReportUrl(QUrl(reports().url().toString() + QStringLiteral("/report")));
  const int before = reports().requests();
  Analytics::flush();
  FuzzApp::waitFor([&] { return reports().requests() > before; });
  // The answer handled: the batch is gone, or back in the queue.
  FuzzApp::waitFor([] { return !QFile::exists(Analytics::queueFilePath() + QStringLiteral(".sending")); });
  Analytics::event(QStringLiteral("after"));
  Analytics::pendingRecords();
  Analytics::reset();
  return 0;
}
