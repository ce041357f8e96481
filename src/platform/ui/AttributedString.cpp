/*
 * Builds a text piece by piece, with a sorted list of format ranges and a map of run delegates
 * beside it. Both refer to the text by index, and since text is only added at the end, the indices
 * stay valid and the ranges stay in order without overlapping, which formatAt relies on.
 */
#include "platform/ui/AttributedString.h"

#include <algorithm>

void AttributedString::append(const QString& text, const QTextCharFormat& format) {
  if (text.isEmpty()) return;
  // The start is the length before the text is added. "ab" without a format, then "cde" with one,
  // gives a single range at 2 of length 3.
  if (!format.properties().isEmpty()) ranges_.append({int(text_.size()), int(text.size()), format});
  text_ += text;
}

void AttributedString::appendRunDelegate(QChar c, const QSizeF& size) {
  delegates_.insert(int(text_.size()), size);
  text_ += c;
}

void AttributedString::setFont(const QFont& font) {
  // Every character gets the font: ranges are split where none covered.
  QList<QTextLayout::FormatRange> out;
  int at = 0;
  QTextCharFormat plain;
  plain.setFont(font);
  for (QTextLayout::FormatRange r : ranges_) {
    // Fills the gap before a range. With 10 characters and one range at 4 of length 3, the result
    // covers 0 to 3, 4 to 6 and 7 to 9.
    if (r.start > at) out.append({at, r.start - at, plain});
    r.format.setFont(font);
    out.append(r);
    at = r.start + r.length;
  }
  if (at < text_.size()) out.append({at, int(text_.size()) - at, plain});
  ranges_ = out;
}

void AttributedString::setForeground(const QColor& color) {
  QList<QTextLayout::FormatRange> out;
  int at = 0;
  QTextCharFormat plain;
  plain.setForeground(color);
  for (QTextLayout::FormatRange r : ranges_) {
    if (r.start > at) out.append({at, r.start - at, plain});
    r.format.setForeground(color);
    out.append(r);
    at = r.start + r.length;
  }
  if (at < text_.size()) out.append({at, int(text_.size()) - at, plain});
  ranges_ = out;
}

QTextCharFormat AttributedString::formatAt(int index) const {
  // The ranges are in order and do not overlap: the last that starts at or
  // before the index is the only one that may hold it.
  auto after = std::upper_bound(ranges_.cbegin(), ranges_.cend(), index,
                                [](int i, const QTextLayout::FormatRange& r) { return i < r.start; });
  // The index lies before the first range.
  if (after == ranges_.cbegin()) return QTextCharFormat();
  const QTextLayout::FormatRange& r = *(after - 1);
  return index < r.start + r.length ? r.format : QTextCharFormat();
}

std::optional<QSizeF> AttributedString::runDelegateAt(int index) const {
  auto it = delegates_.constFind(index);
  if (it == delegates_.constEnd()) return std::nullopt;
  return *it;
}
