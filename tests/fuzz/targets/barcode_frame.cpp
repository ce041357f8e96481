// Camera frames through the bar-code reader and what the scanner does with a
// text it reads. The first byte picks the form of the frame: an encoded
// picture (PNG and the other formats Qt reads), or raw grey pixels whose
// width is the second byte. Every text read goes through the book-number
// test and the device's list of added books.
#include <QImage>
#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.h"
#include "platform/camera/BarcodeReader.h"
#include "study/BarCodeViewController.h"
#include "study/ScannedBookList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSupport::start();
#ifdef WENLO_FUZZ_BARCODE_LIBRARY
  // Built with the bar-code library: a program that cannot load it would read
  // nothing of any input, a fault of the build rather than a finding.
  static const bool reader = [] {
    if (BarcodeReader::isAvailable()) return true;
    std::fprintf(stderr, "barcode_frame: the bar-code library (libwenlo_barcode.so) is not loaded\n");
    std::abort();
  }();
  (void)reader;
#endif
  if (size < 2) return 0;
  QImage frame;
  if (data[0] & 1) {
    const int width = qMax(8, int(data[1]));
    const QByteArray pixels = FuzzSupport::bytes(data + 2, size - 2);
    const int height = int(pixels.size() / width);
    if (height < 8) return 0;
    frame = QImage(reinterpret_cast<const uchar*>(pixels.constData()), width, height, width, QImage::Format_Grayscale8)
                .copy();
  } else {
    const QByteArray encoded = FuzzSupport::bytes(data + 1, size - 1);
    if (!frame.loadFromData(encoded)) return 0;
    // A camera frame is never larger than this.
    if (qint64(frame.width()) * frame.height() > 4000 * 3000) return 0;
  }
  const QRectF rect = (data[0] & 2) ? QRectF(0.3, 0.3, 0.8, 0.8) : QRectF(0, 0, 1, 1);
  QVariantList list;
  for (const MetadataObject& o : BarcodeReader::read(frame, rect, MetadataObjectType::all())) {
    BarCodeViewController::checkBookWithBarcode(o.stringValue);
    if (ScannedBookList::decide(list, o.stringValue) == ScannedBookList::Decision::Add)
      list = ScannedBookList::afterAdd(list, o.stringValue);
    if (const auto removed = ScannedBookList::afterRemoval(list, o.stringValue)) list = *removed;
  }
  return 0;
}
