// Frames through the capture session and ZXing: codes drawn by ZXing's
// writer are read back inside the rectangle of interest, nothing else.
#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include "StudyFixture.h"
#include "TestHome.h"
#include "WithoutOwnLibrary.h"
#include "platform/camera/BarcodeReader.h"
#include "platform/camera/CaptureSession.h"
#include "platform/camera/FrameSource.h"

namespace {
struct Harness {
  CaptureSession session;
  ManualFrameSource* source = new ManualFrameSource();
  QList<QList<MetadataObject>> batches;
  Harness() {
    session.setSource(source);
    session.onMetadataObjects = [this](const QList<MetadataObject>& b) { batches << b; };
  }
  // Pushes a frame and waits until it has been read.
  void read(const QImage& frame) {
    const int before = session.framesRead();
    source->push(frame);
    waitUntil([&] { return session.framesRead() > before; }, 10000);
  }
};

// An EAN-8 drawn here module by module, not by ZXing's writer, in the middle
// of a camera frame.
QImage frameWithHandDrawnEan8(const QString& digits) {
  static const char* const kLeftCodes[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                             "0110001", "0101111", "0111011", "0110111", "0001011"};
  QString modules = QStringLiteral("101");
  for (int i = 0; i < 8; ++i) {
    if (i == 4) modules += QStringLiteral("01010");
    QString code = QString::fromLatin1(kLeftCodes[digits.at(i).digitValue()]);
    // The right half's codes are the left's, dark and light swapped.
    if (i >= 4)
      for (QChar& c : code) c = c == u'0' ? u'1' : u'0';
    modules += code;
  }
  modules += QStringLiteral("101");
  QImage frame(1280, 720, QImage::Format_RGB32);
  frame.fill(QColor(120, 110, 100));
  QPainter p(&frame);
  const int module = 4, left = 640 - int(modules.size()) * module / 2;
  p.fillRect(QRect(left - 60, 240, int(modules.size()) * module + 120, 240), Qt::white);
  for (qsizetype i = 0; i < modules.size(); ++i)
    if (modules.at(i) == u'1') p.fillRect(QRect(left + int(i) * module, 280, module, 160), Qt::black);
  return frame;
}
}  // namespace

// A code its writer did not draw is read too; and a build that made the
// bar-code library loads it.
TEST(CaptureSession, ReadsACodeDrawnElsewhere) {
  if (!QFile::exists(QStringLiteral(WENLO_BUILD_DIR "/libwenlo_barcode.so"))) GTEST_SKIP() << "built without ZXing";
  ASSERT_TRUE(BarcodeReader::isAvailable()) << "the bar-code library was built but does not load";
  const QList<MetadataObject> found =
      BarcodeReader::read(frameWithHandDrawnEan8("23010390"), QRectF(0, 0, 1, 1), MetadataObjectType::all());
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found[0].type, MetadataObjectType::EAN8);
  EXPECT_EQ(found[0].stringValue, "23010390");
}

// A broken installation without the bar-code library: a frame with a code
// gives nothing, directly or through a capture session that goes on taking
// frames, and nothing is drawn.
TEST(BarcodeLibraryDeathTest, WithoutTheLibraryNoCodeIsReadOrDrawn) {
  const QImage frame = frameWithHandDrawnEan8("23010390");
  expectWithoutOwnLibrary(
      "WENLO_BARCODE_LIBRARY",
      [&] {
        const qsizetype codes = BarcodeReader::read(frame, QRectF(0, 0, 1, 1), MetadataObjectType::all()).size();
        const bool drawn = !BarcodeReader::render(MetadataObjectType::EAN8, "23010390", QSize(300, 120)).isNull();
        Harness h;
        h.session.startRunning();
        h.read(frame);
        h.read(frame);
        return QString::asprintf("available %d, codes %d, drawn %d, frames read %d, batches %d",
                                 int(BarcodeReader::isAvailable()), int(codes), int(drawn), h.session.framesRead(),
                                 int(h.batches.size()))
            .toStdString();
      },
      "available 0, codes 0, drawn 0, frames read 2, batches 0");
}

TEST(CaptureSession, ReadsRenderedCodesOfTheBookTypes) {
  if (!BarcodeReader::isAvailable()) GTEST_SKIP() << "built without ZXing";
  const struct {
    QString type;
    QString text;
  } cases[] = {{MetadataObjectType::EAN13, "9787530100004"},
               {MetadataObjectType::EAN8, "23010390"},
               {MetadataObjectType::QR, QStringLiteral("书房 https://example.invalid/room?id=7")},
               {MetadataObjectType::Code128, "BOOK-2026-07"}};
  Harness h;
  h.session.startRunning();
  for (const auto& c : cases) {
    h.batches.clear();
    h.read(StudyTest::frameWithCode(c.type, c.text));
    ASSERT_EQ(h.batches.size(), 1) << c.type.toStdString();
    ASSERT_EQ(h.batches[0].size(), 1);
    EXPECT_EQ(h.batches[0][0].type, c.type);
    EXPECT_EQ(h.batches[0][0].stringValue, c.text);
  }
}

TEST(CaptureSession, FramesWithoutACodeInTheRectangleGiveNothing) {
  if (!BarcodeReader::isAvailable()) GTEST_SKIP() << "built without ZXing";
  Harness h;
  h.session.setRectOfInterest(QRectF(0.3, 0.3, 0.8, 0.8));
  h.session.startRunning();
  QImage blank(1280, 720, QImage::Format_RGB32);
  blank.fill(QColor(200, 190, 180));
  h.read(blank);
  // A code in the top-left corner lies outside the rectangle of interest.
  h.read(StudyTest::frameWithCode(MetadataObjectType::EAN13, "9787530100004", QPoint(230, 130)));
  EXPECT_TRUE(h.batches.isEmpty());
  // The same code in the middle is read.
  h.read(StudyTest::frameWithCode(MetadataObjectType::EAN13, "9787530100004"));
  ASSERT_EQ(h.batches.size(), 1);
  EXPECT_EQ(h.batches[0][0].stringValue, "9787530100004");
}

TEST(CaptureSession, OnlyTheChosenTypesAreRead) {
  if (!BarcodeReader::isAvailable()) GTEST_SKIP() << "built without ZXing";
  Harness h;
  h.session.setMetadataObjectTypes({MetadataObjectType::EAN13});
  h.session.startRunning();
  h.read(StudyTest::frameWithCode(MetadataObjectType::QR, "not a book"));
  EXPECT_TRUE(h.batches.isEmpty());
}

// Grey noise on which ZXing's Aztec detector reads past the end of its own
// array and throws (std::out_of_range) instead of answering "no code".
static QImage frameThatTripsTheAztecDetector() {
  static const uchar pixels[64] = {
      0x7d, 0x2f, 0xd3, 0x39, 0xa1, 0xf9, 0xef, 0xf5, 0x24, 0xc9, 0xcf, 0x67, 0xb1, 0x41, 0x0b, 0x2e,
      0x2f, 0x43, 0x7d, 0xce, 0xb0, 0x00, 0x88, 0x2a, 0x45, 0x40, 0x24, 0x7b, 0xbe, 0xf7, 0x34, 0xdb,
      0x44, 0x4c, 0xea, 0x0a, 0x5b, 0x2e, 0x25, 0x23, 0x5b, 0xf6, 0x7a, 0xfc, 0xdb, 0x40, 0xd2, 0xa2,
      0x2f, 0x3d, 0x7c, 0x6d, 0xd0, 0x75, 0x1b, 0xe5, 0x79, 0x6b, 0xf6, 0x00, 0x79, 0xd7, 0x75, 0xc5,
  };
  return QImage(pixels, 8, 8, 8, QImage::Format_Grayscale8).copy();
}

TEST(CaptureSession, AFrameTheDecoderThrowsOnCountsAsAFrameWithoutACode) {
  if (!BarcodeReader::isAvailable()) GTEST_SKIP() << "built without ZXing";
  const QImage noise = frameThatTripsTheAztecDetector();
  EXPECT_TRUE(BarcodeReader::read(noise, QRectF(0, 0, 1, 1), MetadataObjectType::all()).isEmpty());
  // On the session's worker: the frame is counted, nothing is reported, and
  // the next frame's code is read as usual.
  Harness h;
  h.session.startRunning();
  h.read(noise);
  EXPECT_TRUE(h.batches.isEmpty());
  EXPECT_TRUE(h.session.isRunning());
  h.read(StudyTest::frameWithCode(MetadataObjectType::EAN13, "9787530100004"));
  ASSERT_EQ(h.batches.size(), 1);
  EXPECT_EQ(h.batches[0][0].stringValue, "9787530100004");
}

TEST(CaptureSession, AStoppedSessionTakesNoFrames) {
  if (!BarcodeReader::isAvailable()) GTEST_SKIP() << "built without ZXing";
  Harness h;
  h.session.startRunning();
  h.source->push(StudyTest::frameWithCode(MetadataObjectType::EAN13, "9787530100004"));
  h.session.stopRunning();  // the frame in flight belongs to the time before
  h.session.waitForIdle();
  h.source->push(StudyTest::frameWithCode(MetadataObjectType::EAN13, "9787530100004"));
  h.session.waitForIdle();
  EXPECT_TRUE(h.batches.isEmpty());
  EXPECT_FALSE(h.source->isRunning());
}

TEST(CaptureSession, PictureFilesStandInForTheCamera) {
  if (!BarcodeReader::isAvailable()) GTEST_SKIP() << "built without ZXing";
  QTemporaryDir dir;
  ASSERT_TRUE(StudyTest::frameWithCode(MetadataObjectType::EAN13, "9787530100004").save(dir.filePath("a.png")));
  ASSERT_TRUE(StudyTest::frameWithCode(MetadataObjectType::EAN8, "23010390").save(dir.filePath("b.png")));
  CaptureDevice::setImagePath(dir.path());
  EXPECT_EQ(CaptureDevice::authorizationStatus(), CaptureDevice::AuthorizationStatus::Authorized);
  CaptureSession session;
  auto* source = static_cast<ImageFrameSource*>(CaptureDevice::defaultSource());
  CaptureDevice::setImagePath(QString());
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->files().size(), 2);
  source->setHoldMs(300);
  session.setSource(source);
  QStringList seen;
  session.onMetadataObjects = [&](const QList<MetadataObject>& b) {
    for (const auto& o : b)
      if (!seen.contains(o.stringValue)) seen << o.stringValue;
  };
  session.startRunning();
  EXPECT_TRUE(waitUntil([&] { return seen.size() == 2; }, 15000));
  EXPECT_EQ(seen, (QStringList{"9787530100004", "23010390"}));
}

TEST(CaptureSession, AFolderWithoutPicturesIsNoCamera) {
  QTemporaryDir dir;
  CaptureDevice::setImagePath(dir.path());
  FrameSource* source = CaptureDevice::defaultSource();
  CaptureDevice::setImagePath(QString());
  EXPECT_EQ(source, nullptr);
}

TEST(CaptureSession, WriterRefusesWhatItsSymbologyCannotCarry) {
  if (!BarcodeReader::isAvailable()) GTEST_SKIP() << "built without ZXing";
  EXPECT_TRUE(BarcodeReader::render(MetadataObjectType::EAN13, "9787530100003", QSize(300, 120)).isNull());
  EXPECT_TRUE(BarcodeReader::render(MetadataObjectType::EAN13, "ISBN", QSize(300, 120)).isNull());
  EXPECT_FALSE(BarcodeReader::render(MetadataObjectType::EAN13, "9787530100004", QSize(300, 120)).isNull());
}
