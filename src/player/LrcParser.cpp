/*
 * Turns lyric text into timed rows and finds the row that fits a play position. The parser steps
 * through the tags at the start of each line by their lengths, then gives them all the text that
 * follows. Rows are never sorted, so the position search walks them in text order.
 */
#include "player/LrcParser.h"

namespace {

// The tag at pos ("[mm:ss.f...]"): its length and its line, or 0.
int timeTagAt(const QString& line, int pos, LyricLine* out) {
  if (pos >= line.size() || line.at(pos) != u'[') return 0;
  const int close = line.indexOf(u']', pos);
  // "[mm:ss.f": at least 9 characters before the closing bracket.
  if (close < 0 || close - pos < 9) return 0;
  if (line.at(pos + 3) != u':' || line.at(pos + 6) != u'.') return 0;
  bool okMin = false, okSec = false;
  const int minutes = line.mid(pos + 1, 2).toInt(&okMin);
  const int seconds = line.mid(pos + 4, 2).toInt(&okSec);
  // toInt accepts a sign, so "-1" would otherwise pass as two digits.
  if (!okMin || !okSec || minutes < 0 || seconds < 0) return 0;
  out->key = line.mid(pos + 1, 5);
  out->seconds = minutes * 60 + seconds;
  // Counts both brackets: "[00:12.34]" gives 10, the index where the next tag or the text begins.
  return close - pos + 1;
}

}  // namespace

LrcParser::Result LrcParser::parse(const QString& input) {
  Result result;
  QString text = input;
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  const QStringList lines = text.split(u'\n');
  for (const QString& line : lines) {
    QList<LyricLine> tags;
    int pos = 0;
    LyricLine tag;
    while (int len = timeTagAt(line, pos, &tag)) {
      tags << tag;
      pos += len;
    }
    if (tags.isEmpty()) continue;
    QString rest = line.mid(pos);
    if (rest.endsWith(u'\r')) rest.chop(1);
    for (LyricLine& t : tags) {
      t.text = rest;
      result.lines << t;
    }
  }
  result.timed = !result.lines.isEmpty();
  if (!result.timed) result.plainLines = lines;
  return result;
}

int LrcParser::rowForPosition(const QList<LyricLine>& lines, double t) {
  const int n = lines.size();
  for (int i = 0; i < n; ++i) {
    if (i == n - 1) return lines.at(i).seconds < t ? i : -1;
    if (lines.at(0).seconds > t) return 0;
    // Both ends count, so with rows at 10, 20 and 30 a position of 20 still gives row 0, and 20.5
    // gives row 1.
    if (lines.at(i).seconds <= t && t <= lines.at(i + 1).seconds) return i;
  }
  return -1;
}
