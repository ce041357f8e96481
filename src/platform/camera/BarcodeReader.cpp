#include "platform/camera/BarcodeReader.h"

#include <QPainter>
#include <atomic>
#include <exception>

#include "platform/Log.h"

#ifdef WENLO_HAVE_ZXING
#define ZX_USE_UTF8 1
#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>
#endif

QStringList MetadataObjectType::all() {
  return {UPCE, Code39, Code39Mod43, EAN13, EAN8, Code93, Code128, PDF417, QR, Aztec};
}

#ifdef WENLO_HAVE_ZXING
namespace {

ZXing::BarcodeFormat formatOf(const QString& type) {
  using F = ZXing::BarcodeFormat;
  if (type == MetadataObjectType::UPCE) return F::UPCE;
  if (type == MetadataObjectType::Code39 || type == MetadataObjectType::Code39Mod43) return F::Code39;
  if (type == MetadataObjectType::EAN13) return F::EAN13;
  if (type == MetadataObjectType::EAN8) return F::EAN8;
  if (type == MetadataObjectType::Code93) return F::Code93;
  if (type == MetadataObjectType::Code128) return F::Code128;
  if (type == MetadataObjectType::PDF417) return F::PDF417;
  if (type == MetadataObjectType::QR) return F::QRCode;
  if (type == MetadataObjectType::Aztec) return F::Aztec;
  return F::None;
}

// A Code 39 symbol whose last character is its mod-43 check character.
bool hasMod43Check(const QString& text) {
  static const QString kChars = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%");
  if (text.size() < 2) return false;
  int sum = 0;
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    const qsizetype v = kChars.indexOf(text.at(i));
    if (v < 0) return false;
    sum += int(v);
  }
  return kChars.indexOf(text.back()) == sum % 43;
}

}  // namespace
#endif

bool BarcodeReader::isAvailable() {
#ifdef WENLO_HAVE_ZXING
  return true;
#else
  return false;
#endif
}

namespace {
// A camera that looks at the same thing hands the reader the same trouble
// ten times a second: say it once, not for every frame.
void noteFailedFrame(const char* what) {
  static std::atomic<bool> said{false};
  if (!said.exchange(true))
    qCWarning(lcPlatform) << "bar-code reader failed on a frame (such frames count as frames without a code):" << what;
}
}  // namespace

QList<MetadataObject> BarcodeReader::read(const QImage& frame, const QRectF& rectOfInterest, const QStringList& types) {
  QList<MetadataObject> found;
#ifdef WENLO_HAVE_ZXING
  if (frame.isNull() || types.isEmpty()) return found;
  const QRectF unit = rectOfInterest.intersected(QRectF(0, 0, 1, 1));
  if (unit.isEmpty()) return found;
  const QRect area = QRect(qRound(unit.x() * frame.width()), qRound(unit.y() * frame.height()),
                           qRound(unit.width() * frame.width()), qRound(unit.height() * frame.height()))
                         .intersected(frame.rect());
  if (area.width() < 8 || area.height() < 8) return found;
  ZXing::BarcodeFormats formats;
  for (const QString& t : types) {
    const ZXing::BarcodeFormat f = formatOf(t);
    if (f != ZXing::BarcodeFormat::None) formats |= f;
  }
  if (formats.empty()) return found;
  const QImage grey = frame.copy(area).convertToFormat(QImage::Format_Grayscale8);
  ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                        int(grey.bytesPerLine()));
  ZXing::DecodeHints hints;
  hints.setFormats(formats);
  hints.setTryHarder(true);
  hints.setTryRotate(true);
  // One symbol a frame: the multi-symbol search of this ZXing version trips
  // over linear codes seen on several rows.
  // ZXing throws on some frames (its Aztec detector reads past its own
  // arrays on certain noise, for one): such a frame holds no code we can use.
  ZXing::Result result;
  try {
    result = ZXing::ReadBarcode(view, hints);
  } catch (const std::exception& e) {
    noteFailedFrame(e.what());
    return found;
  } catch (...) {
    noteFailedFrame("unknown exception");
    return found;
  }
  for (const ZXing::Result& r : {result}) {
    if (!r.isValid()) continue;
    const QString text = QString::fromStdString(r.text());
    QString type;
    switch (r.format()) {
      case ZXing::BarcodeFormat::UPCE: type = MetadataObjectType::UPCE; break;
      case ZXing::BarcodeFormat::Code39:
        type = types.contains(MetadataObjectType::Code39Mod43) && hasMod43Check(text)
                   ? MetadataObjectType::Code39Mod43
                   : MetadataObjectType::Code39;
        if (!types.contains(type)) type = types.contains(MetadataObjectType::Code39) ? MetadataObjectType::Code39 : QString();
        break;
      case ZXing::BarcodeFormat::EAN13: type = MetadataObjectType::EAN13; break;
      case ZXing::BarcodeFormat::EAN8: type = MetadataObjectType::EAN8; break;
      case ZXing::BarcodeFormat::Code93: type = MetadataObjectType::Code93; break;
      case ZXing::BarcodeFormat::Code128: type = MetadataObjectType::Code128; break;
      case ZXing::BarcodeFormat::PDF417: type = MetadataObjectType::PDF417; break;
      case ZXing::BarcodeFormat::QRCode: type = MetadataObjectType::QR; break;
      case ZXing::BarcodeFormat::Aztec: type = MetadataObjectType::Aztec; break;
      default: break;
    }
    if (!type.isEmpty() && types.contains(type)) found.append({type, text});
  }
#else
  Q_UNUSED(frame);
  Q_UNUSED(rectOfInterest);
  Q_UNUSED(types);
#endif
  return found;
}

QImage BarcodeReader::render(const QString& type, const QString& text, const QSize& size) {
#ifdef WENLO_HAVE_ZXING
  const ZXing::BarcodeFormat f = formatOf(type);
  if (f == ZXing::BarcodeFormat::None || text.isEmpty() || size.isEmpty()) return {};
  try {
    ZXing::MultiFormatWriter writer(f);
    writer.setMargin(10);
    // Matrix codes carry any text as UTF-8.
    if (f == ZXing::BarcodeFormat::QRCode || f == ZXing::BarcodeFormat::Aztec || f == ZXing::BarcodeFormat::PDF417)
      writer.setEncoding(ZXing::CharacterSet::UTF8);
    const ZXing::BitMatrix m = writer.encode(text.toStdWString(), size.width(), size.height());
    QImage out(m.width(), m.height(), QImage::Format_RGB32);
    out.fill(Qt::white);
    for (int y = 0; y < m.height(); ++y)
      for (int x = 0; x < m.width(); ++x)
        if (m.get(x, y)) out.setPixel(x, y, qRgb(0, 0, 0));
    return out;
  } catch (...) {
    // The writer throws on a text its symbology cannot carry.
    return {};
  }
#else
  Q_UNUSED(type);
  Q_UNUSED(text);
  Q_UNUSED(size);
  return {};
#endif
}
