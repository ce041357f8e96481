#pragma once
#include <stddef.h>

// ZXing-cpp, which reads and draws the bar codes, is reached through a
// library of its own (libwenlo_barcode.so), loaded with the first code read
// or drawn: only the study room's scanner needs it, never the start. Plain
// data crosses: pictures as bytes, texts as UTF-8, the symbologies as the
// bits below; nothing is thrown across.
enum BarcodeSymbology : unsigned {
  BarcodeUPCE = 1u << 0,
  BarcodeCode39 = 1u << 1,
  BarcodeEAN13 = 1u << 2,
  BarcodeEAN8 = 1u << 3,
  BarcodeCode93 = 1u << 4,
  BarcodeCode128 = 1u << 5,
  BarcodePDF417 = 1u << 6,
  BarcodeQR = 1u << 7,
  BarcodeAztec = 1u << 8,
};

// Where read() hands what it found.
struct BarcodeReadSink {
  void* context;
  // The code found: one symbology bit and its text.
  void (*found)(void* context, unsigned symbology, const char* utf8, size_t size);
  // The decoder failed on the picture (it throws on some noise): what it said.
  void (*failed)(void* context, const char* what);
};

// What the library offers.
struct BarcodeFunctions {
  // Looks for one code of the symbologies (a set of the bits above) in an
  // 8-bit grey picture of width by height pixels whose rows are stride bytes
  // apart, trying hard and turned, and tells sink what came of it (nothing
  // when there is no code).
  void (*read)(const unsigned char* grey, int width, int height, int stride, unsigned symbologies,
               const BarcodeReadSink* sink);
  // Draws the text as a code of one symbology of about width by height
  // pixels, a quiet zone included, and hands drawn() its pixels (one byte
  // each, nonzero for dark, rows width bytes apart). Answers false for a text
  // the symbology cannot carry (drawn() is not called then).
  bool (*render)(unsigned symbology, const char* utf8, size_t size, int width, int height, void* context,
                 void (*drawn)(void* context, const unsigned char* dark, int width, int height));
};

class BarcodeLibrary {
 public:
  // The library's functions, the library loaded with the first call;
  // nullptr when it cannot be loaded (said once in the log). Safe on any
  // thread.
  static const BarcodeFunctions* functions();
};
