/*
 * Finds bar codes in a picture and draws them, translating between the app's type names and the
 * symbology bits of the separately loaded library. read() cuts out the area of interest, turns it
 * to grey and passes it on with a sink, whose callbacks run during the call; typeOf() then decides
 * which of the wanted types a result goes by. Without the library, read() answers an empty list
 * and render() a null image.
 */
#include "platform/camera/BarcodeReader.h"

#include <atomic>

#include "platform/Log.h"
#include "platform/camera/BarcodeLibrary.h"

QStringList MetadataObjectType::all() {
  return {UPCE, Code39, Code39Mod43, EAN13, EAN8, Code93, Code128, PDF417, QR, Aztec};
}

namespace {

unsigned symbologyOf(const QString& type) {
  if (type == MetadataObjectType::UPCE) return BarcodeUPCE;
  // Both types share one bit, as the decoder does not tell them apart; typeOf() does so afterwards
  // from the text.
  if (type == MetadataObjectType::Code39 || type == MetadataObjectType::Code39Mod43) return BarcodeCode39;
  if (type == MetadataObjectType::EAN13) return BarcodeEAN13;
  if (type == MetadataObjectType::EAN8) return BarcodeEAN8;
  if (type == MetadataObjectType::Code93) return BarcodeCode93;
  if (type == MetadataObjectType::Code128) return BarcodeCode128;
  if (type == MetadataObjectType::PDF417) return BarcodePDF417;
  if (type == MetadataObjectType::QR) return BarcodeQR;
  if (type == MetadataObjectType::Aztec) return BarcodeAztec;
  return 0;
}

// A Code 39 symbol whose last character is its mod-43 check character.
bool hasMod43Check(const QString& text) {
  // A character's position is its value, 0 to 42, so the order must not change. In "1AB" the sum
  // is 1 + 10 = 11, and B stands at 11: the check holds.
  static const QString kChars = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%");
  if (text.size() < 2) return false;
  int sum = 0;
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    const qsizetype v = kChars.indexOf(text.at(i));
    if (v < 0) return false;
    sum += int(v);
  }
  // A last character outside the set gives -1, which equals no remainder.
  return kChars.indexOf(text.back()) == sum % 43;
}

// The type a code read as one symbology goes by among the types looked for;
// empty when none of them.
QString typeOf(unsigned symbology, const QString& text, const QStringList& types) {
  QString type;
  switch (symbology) {
    case BarcodeUPCE: type = MetadataObjectType::UPCE; break;
    case BarcodeCode39:
      // With both types wanted, "1AB" goes by Code39Mod43 and "1AC", whose check fails, by Code39.
      // With only Code39Mod43 wanted, "1AC" answers empty and is dropped.
      type = types.contains(MetadataObjectType::Code39Mod43) && hasMod43Check(text) ? MetadataObjectType::Code39Mod43
                                                                                    : MetadataObjectType::Code39;
      if (!types.contains(type)) type = types.contains(MetadataObjectType::Code39) ? MetadataObjectType::Code39 : QString();
      break;
    case BarcodeEAN13: type = MetadataObjectType::EAN13; break;
    case BarcodeEAN8: type = MetadataObjectType::EAN8; break;
    case BarcodeCode93: type = MetadataObjectType::Code93; break;
    case BarcodeCode128: type = MetadataObjectType::Code128; break;
    case BarcodePDF417: type = MetadataObjectType::PDF417; break;
    case BarcodeQR: type = MetadataObjectType::QR; break;
    case BarcodeAztec: type = MetadataObjectType::Aztec; break;
    default: break;
  }
  return types.contains(type) ? type : QString();
}

// A camera that looks at the same thing hands the reader the same trouble
// ten times a second: say it once, not for every frame.
void noteFailedFrame(const char* what) {
  // exchange() lets one caller through even when several threads fail together.
  static std::atomic<bool> said{false};
  if (!said.exchange(true))
    qCWarning(lcPlatform) << "bar-code reader failed on a frame (such frames count as frames without a code):" << what;
}

}  // namespace

bool BarcodeReader::isAvailable() { return BarcodeLibrary::functions() != nullptr; }

QList<MetadataObject> BarcodeReader::read(const QImage& frame, const QRectF& rectOfInterest, const QStringList& types) {
  QList<MetadataObject> found;
  if (frame.isNull() || types.isEmpty()) return found;
  const QRectF unit = rectOfInterest.intersected(QRectF(0, 0, 1, 1));
  if (unit.isEmpty()) return found;
  // The fractions become pixels: 0.25, 0.25, 0.5, 0.5 of a 640 by 480 frame is 320 by 240 at 160,
  // 120. Position and width are rounded separately and can overshoot: the right half of 641 pixels
  // gives 321 + 321, hence the second clipping.
  const QRect area = QRect(qRound(unit.x() * frame.width()), qRound(unit.y() * frame.height()),
                           qRound(unit.width() * frame.width()), qRound(unit.height() * frame.height()))
                         .intersected(frame.rect());
  if (area.width() < 8 || area.height() < 8) return found;
  unsigned symbologies = 0;
  for (const QString& t : types) symbologies |= symbologyOf(t);
  if (!symbologies) return found;
  // Asked for after the checks above, since the first call loads the library.
  const BarcodeFunctions* zxing = BarcodeLibrary::functions();
  if (!zxing) return found;
  // QImage pads rows to four bytes, so 321 pixels take 324; the stride is therefore passed along
  // with the width.
  const QImage grey = frame.copy(area).convertToFormat(QImage::Format_Grayscale8);
  // Plain function pointers cannot capture, so the callbacks reach these locals through the
  // context pointer. That holds because the library calls the sink before read() returns and does
  // not keep it.
  struct Read {
    const QStringList& types;
    QList<MetadataObject>& found;
  } context{types, found};
  const BarcodeReadSink sink{
      &context,
      [](void* c, unsigned symbology, const char* utf8, size_t size) {
        auto* r = static_cast<Read*>(c);
        const QString text = QString::fromUtf8(utf8, qsizetype(size));
        const QString type = typeOf(symbology, text, r->types);
        if (!type.isEmpty()) r->found.append({type, text});
      },
      [](void*, const char* what) { noteFailedFrame(what); },
  };
  zxing->read(grey.constBits(), grey.width(), grey.height(), int(grey.bytesPerLine()), symbologies, &sink);
  return found;
}

QImage BarcodeReader::render(const QString& type, const QString& text, const QSize& size) {
  const unsigned symbology = symbologyOf(type);
  if (!symbology || text.isEmpty() || size.isEmpty()) return {};
  const BarcodeFunctions* zxing = BarcodeLibrary::functions();
  if (!zxing) return {};
  const QByteArray utf8 = text.toUtf8();
  // Stays null when the text does not suit the symbology, as the callback is not called then.
  QImage out;
  zxing->render(symbology, utf8.constData(), size_t(utf8.size()), size.width(), size.height(), &out,
                [](void* c, const unsigned char* dark, int width, int height) {
                  QImage& image = *static_cast<QImage*>(c);
                  // The size is the one the library hands over, which may differ from the size
                  // asked for. The pixels are copied because their buffer lasts only for this
                  // callback.
                  image = QImage(width, height, QImage::Format_RGB32);
                  image.fill(Qt::white);
                  for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                      if (dark[qsizetype(y) * width + x]) image.setPixel(x, y, qRgb(0, 0, 0));
                });
  return out;
}
