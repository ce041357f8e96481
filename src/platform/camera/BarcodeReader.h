#pragma once
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

// One code found in a camera frame: its type and its text.
struct MetadataObject {
  QString type;
  QString stringValue;
};

// The bar-code types the camera layer knows, by the names the screens compare.
namespace MetadataObjectType {
inline const QString UPCE = QStringLiteral("UPC-E");
inline const QString Code39 = QStringLiteral("Code39");
inline const QString Code39Mod43 = QStringLiteral("Code39Mod43");
inline const QString EAN13 = QStringLiteral("EAN-13");
inline const QString EAN8 = QStringLiteral("EAN-8");
inline const QString Code93 = QStringLiteral("Code93");
inline const QString Code128 = QStringLiteral("Code128");
inline const QString PDF417 = QStringLiteral("PDF417");
inline const QString QR = QStringLiteral("QR");
inline const QString Aztec = QStringLiteral("Aztec");
// Every type the reader can look for.
QStringList all();
}  // namespace MetadataObjectType

// Finds bar codes in pictures (ZXing-cpp) and draws them (its writer),
// through the bar-code library loaded with the first call (BarcodeLibrary):
// without it nothing is read or drawn.
class BarcodeReader {
 public:
  // Whether codes can be read at all: the bar-code library is there (this
  // loads it).
  static bool isAvailable();
  // The codes of the given types inside the rectangle of interest, given in
  // the frame's normalised coordinates (0..1; the part outside the frame is
  // dropped). An empty type list reads nothing; a null frame or an empty
  // rectangle gives nothing. Safe on any thread.
  static QList<MetadataObject> read(const QImage& frame, const QRectF& rectOfInterest, const QStringList& types);
  // The code as a black-on-white picture of about the given size (a quiet
  // zone included); null for a type the writer cannot draw or a text it
  // refuses (an EAN-13 with a wrong check digit, for one).
  static QImage render(const QString& type, const QString& text, const QSize& size);
};
