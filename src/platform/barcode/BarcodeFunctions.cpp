// The entry point of the bar-code library: ZXing-cpp behind the plain
// functions the programs call once it is loaded (see BarcodeLibrary).
#define ZX_USE_UTF8 1
#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>
#include <ZXing/TextUtfEncoding.h>

#include <exception>
#include <string>
#include <vector>

#include "platform/camera/BarcodeLibrary.h"

namespace {

using ZXing::BarcodeFormat;

const struct {
  unsigned symbology;
  BarcodeFormat format;
} kFormats[] = {
    {BarcodeUPCE, BarcodeFormat::UPCE},       {BarcodeCode39, BarcodeFormat::Code39},
    {BarcodeEAN13, BarcodeFormat::EAN13},     {BarcodeEAN8, BarcodeFormat::EAN8},
    {BarcodeCode93, BarcodeFormat::Code93},   {BarcodeCode128, BarcodeFormat::Code128},
    {BarcodePDF417, BarcodeFormat::PDF417},   {BarcodeQR, BarcodeFormat::QRCode},
    {BarcodeAztec, BarcodeFormat::Aztec},
};

BarcodeFormat formatOf(unsigned symbology) {
  for (const auto& f : kFormats)
    if (f.symbology == symbology) return f.format;
  return BarcodeFormat::None;
}

unsigned symbologyOf(BarcodeFormat format) {
  for (const auto& f : kFormats)
    if (f.format == format) return f.symbology;
  return 0;
}

void read(const unsigned char* grey, int width, int height, int stride, unsigned symbologies,
          const BarcodeReadSink* sink) {
  ZXing::BarcodeFormats formats;
  for (const auto& f : kFormats)
    if (symbologies & f.symbology) formats |= f.format;
  if (formats.empty()) return;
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
    result = ZXing::ReadBarcode(ZXing::ImageView(grey, width, height, ZXing::ImageFormat::Lum, stride), hints);
  } catch (const std::exception& e) {
    sink->failed(sink->context, e.what());
    return;
  } catch (...) {
    sink->failed(sink->context, "unknown exception");
    return;
  }
  const unsigned symbology = symbologyOf(result.format());
  if (!result.isValid() || !symbology) return;
  const std::string text = result.text();
  sink->found(sink->context, symbology, text.data(), text.size());
}

bool render(unsigned symbology, const char* utf8, size_t size, int width, int height, void* context,
            void (*drawn)(void* context, const unsigned char* dark, int width, int height)) {
  const BarcodeFormat f = formatOf(symbology);
  if (f == BarcodeFormat::None) return false;
  std::vector<unsigned char> dark;
  int w = 0, h = 0;
  try {
    ZXing::MultiFormatWriter writer(f);
    writer.setMargin(10);
    // Matrix codes carry any text as UTF-8.
    if (f == BarcodeFormat::QRCode || f == BarcodeFormat::Aztec || f == BarcodeFormat::PDF417)
      writer.setEncoding(ZXing::CharacterSet::UTF8);
    const ZXing::BitMatrix m =
        writer.encode(ZXing::TextUtfEncoding::FromUtf8(std::string(utf8, size)), width, height);
    w = m.width();
    h = m.height();
    dark.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) dark[size_t(y) * size_t(w) + size_t(x)] = m.get(x, y) ? 1 : 0;
  } catch (...) {
    // The writer throws on a text its symbology cannot carry.
    return false;
  }
  drawn(context, dark.data(), w, h);
  return true;
}

const BarcodeFunctions kFunctions = {read, render};

}  // namespace

extern "C" __attribute__((visibility("default"))) const BarcodeFunctions* wenloBarcodeFunctions() {
  return &kFunctions;
}
