// The archive of the family's own study room ("BookRoom"), read back for the
// account that saved it; what was read can be written and read again.
#include <cstdlib>

#include "FuzzSupport.h"
#include "study/MyStudyViewController.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSupport::start();
  FuzzSupport::writeFile(MyStudyViewController::archivePath(), FuzzSupport::bytes(data, size));
  const auto room = MyStudyViewController::readArchive(QStringLiteral("10001"));
  if (!room) return 0;
  if (!MyStudyViewController::writeArchive(*room)) return 0;
  const auto again = MyStudyViewController::readArchive(QStringLiteral("10001"));
  if (!again || again->books.size() != room->books.size() || again->bookNumber != room->bookNumber) abort();
  return 0;
}
