// The lyrics parser (texts of stories with [mm:ss.xx] time tags) and the
// row that the now-playing view highlights.
#include <cmath>
#include <limits>

#include "FuzzSupport.h"
#include "player/LrcParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSupport::start();
  const LrcParser::Result r = LrcParser::parse(QString::fromUtf8(FuzzSupport::bytes(data, size)));
  const double positions[] = {-1, 0, 0.5, 59.99, 3600, 1e300, std::numeric_limits<double>::infinity(),
                              std::nan("")};
  for (double t : positions) LrcParser::rowForPosition(r.lines, t);
  for (const LyricLine& line : r.lines) LrcParser::rowForPosition(r.lines, line.seconds);
  return 0;
}
