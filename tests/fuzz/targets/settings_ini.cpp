// The settings file of earlier versions ("UserDefaults.ini", Qt's INI form
// with "@Variant", "@DateTime" and "@ByteArray" values) carried over by the
// first start without the settings file of this version: every key through
// each typed reader, then the next start, which must read the values as the
// first held them. The earlier file is left as it was. The input is the file.
#include <QFile>
#include <cstdlib>

#include "FuzzSupport.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSupport::start();
  FuzzSupport::freshHome();
  const QByteArray input = FuzzSupport::bytes(data, size);
  const QString legacy = Paths::dataFolder() + QStringLiteral("/UserDefaults.ini");
  FuzzSupport::writeFile(legacy, input);

  const QVariantMap carried = FuzzSupport::readEveryDefault();
  UserDefaults::resetStandard();
  if (FuzzSupport::readEveryDefault() != carried) std::abort();
  UserDefaults::resetStandard();
  QFile f(legacy);
  if (!f.open(QIODevice::ReadOnly) || f.readAll() != input) std::abort();
  return 0;
}
