#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// One timed line of a story's text: its key "mm:ss", its time in whole
// seconds and its text.
struct LyricLine {
  QString key;
  int seconds = 0;
  QString text;
  bool operator==(const LyricLine& o) const { return key == o.key && seconds == o.seconds && text == o.text; }
};

// Reads the text of a story: lyrics with time tags ([mm:ss.xx]) or plain
// text.
//
// A line is timed when it begins with a tag of the form [mm:ss.f...] (two
// digits, ":", two digits, ".", at least one more character before "]"). Each
// of the tags at the start of a line gives a row with the text that follows
// the last of them, so "[00:12.34][00:20.00]Chorus" gives two rows. Rows keep
// the order of the text, also when two rows have the same time. Every other
// line of a timed text ([ti:...], [ar:...], malformed tags, free text) is
// skipped. A text without any timed line is plain: every line, empty ones
// included, with a "\r" before the line break kept.
class LrcParser {
 public:
  struct Result {
    bool timed = false;
    QList<LyricLine> lines;   // timed text
    QStringList plainLines;   // plain text
  };

  static Result parse(const QString& text);

  // The row to highlight at a play position: the first pair of rows whose
  // times bracket the position gives its first row; a position before the
  // first row gives row 0; a position after the last row's time gives the
  // last row. -1 when there is no row to highlight (no rows, or a single row
  // whose time has not come).
  static int rowForPosition(const QList<LyricLine>& lines, double seconds);
};
