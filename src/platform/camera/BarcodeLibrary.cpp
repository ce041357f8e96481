/*
 * Holds the process's one loader for the bar-code library, with its file name, override variable
 * and entry point.
 */
#include "platform/camera/BarcodeLibrary.h"

#include "platform/OwnLibrary.h"

const BarcodeFunctions* BarcodeLibrary::functions() {
  static LazyOwnLibrary library("libwenlo_barcode.so", "WENLO_BARCODE_LIBRARY", "wenloBarcodeFunctions",
                                "no bar-code reader: no code is read or drawn");
  return library.functions<BarcodeFunctions>();
}
