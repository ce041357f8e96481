// The binary form of property lists ("bplist00"): a header, the objects, a
// table of their offsets and a 32-byte trailer naming the sizes, the number
// of objects, the root and where the table starts. Containers hold object
// numbers, so one object can appear in many places (and, in a damaged file,
// inside itself).
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QTimeZone>
#include <QtEndian>
#include <cmath>
#include <cstring>

#include "store/LegacyPropertyList.h"

namespace {
using Counted = LegacyPropertyList::Counted;

// Walks the objects from the root down: parse() checks the trailer, object() turns an object
// number into a file position and guards against cycles and depth, and read() decodes the bytes
// there, calling object() again for the parts of a container. The parser borrows the bytes it is
// given, which must outlive it; the values it returns hold copies.
class BinaryPlistParser {
 public:
  explicit BinaryPlistParser(const QByteArray& data)
      : d_(reinterpret_cast<const uchar*>(data.constData())), size_(data.size()) {}

  std::optional<Counted> parse(QString* error) {
    // At least 40 bytes are needed for header and trailer, which keeps the trailer pointer below
    // from landing inside the header.
    if (size_ < 8 + 32 || std::memcmp(d_, "bplist00", 8) != 0) return fail(error, "not a binary property list");
    const uchar* t = d_ + size_ - 32;
    offsetSize_ = t[6];
    refSize_ = t[7];
    const quint64 count = qFromBigEndian<quint64>(t + 8);
    const quint64 top = qFromBigEndian<quint64>(t + 16);
    const quint64 table = qFromBigEndian<quint64>(t + 24);
    end_ = size_ - 32;
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8)
      return fail(error, "bad sizes in the trailer");
    // The table must start before end_ is subtracted from, as the unsigned difference would
    // otherwise wrap, and dividing avoids an overflowing product. With end_ 68, a table at 60 and
    // 2-byte offsets there is room for (68 - 60) / 2 = 4 objects.
    if (count == 0 || top >= count || table < 8 || table > quint64(end_) ||
        count > (quint64(end_) - table) / offsetSize_)
      return fail(error, "bad object table");
    count_ = qint64(count);
    table_ = qint64(table);
    std::optional<Counted> root = object(qint64(top), 0);
    if (!root) return fail(error, why_);
    return root;
  }

 private:
  std::optional<Counted> fail(QString* error, const QString& why) {
    if (error) *error = why;
    return std::nullopt;
  }
  std::optional<Counted> bad(const char* why) {
    if (why_.isEmpty()) why_ = QString::fromLatin1(why);
    return std::nullopt;
  }

  // An unsigned big-endian number of 1 to 8 bytes at pos.
  quint64 number(qint64 pos, int bytes) const {
    quint64 v = 0;
    // No bounds are checked here; callers do that first. The bytes 01 2C give 1, then 256 + 44 =
    // 300.
    for (int i = 0; i < bytes; ++i) v = (v << 8) | d_[pos + i];
    return v;
  }

  // The length of a data, text or container object whose marker is at pos:
  // its low nibble, or for 0xF an integer object that follows. pos moves to
  // the first byte of the content.
  bool length(qint64& pos, qint64& n) {
    n = d_[pos] & 0x0f;
    ++pos;
    // Lengths up to 14 fit in the marker. For 5F 10 14 the nibble is 15, so the integer object 10
    // 14 follows and gives 20, leaving pos three bytes past the marker.
    if (n != 0x0f) return true;
    if (pos >= end_ || (d_[pos] & 0xf0) != 0x10) return false;
    const int bytes = 1 << (d_[pos] & 0x0f);
    ++pos;
    if (bytes > 8 || pos + bytes > end_) return false;
    const quint64 v = number(pos, bytes);
    pos += bytes;
    // This bound also keeps the later doubling of n for two-byte text from overflowing.
    if (v > quint64(end_)) return false;  // longer than the file itself
    n = qint64(v);
    return true;
  }

  // Compares with the bytes left instead of adding to pos, which could overflow. An empty content
  // exactly at end_ fits.
  bool fits(qint64 pos, qint64 bytes) const { return bytes >= 0 && pos <= end_ && bytes <= end_ - pos; }

  std::optional<Counted> object(qint64 index, int depth) {
    if (index < 0 || index >= count_) return bad("reference out of range");
    if (const auto it = memo_.constFind(index); it != memo_.constEnd()) {
      if (depth + it->height > LegacyPropertyList::kMaxDepth) return bad("nested too deeply");
      return *it;
    }
    if (depth > LegacyPropertyList::kMaxDepth) return bad("nested too deeply");
    if (active_.contains(index)) return bad("an object inside itself");
    // Within bounds because parse() made sure that count_ offsets fit between the table's start
    // and end_.
    const qint64 pos = qint64(number(table_ + index * offsetSize_, offsetSize_));
    // Offsets below 8 would point into the header; an 8-byte offset too large for qint64 turns
    // negative and is refused here as well.
    if (pos < 8 || pos >= end_) return bad("object offset out of range");
    active_.insert(index);
    std::optional<Counted> r = read(pos, depth);
    active_.remove(index);
    if (r) memo_.insert(index, *r);
    return r;
  }

  std::optional<Counted> leaf(const QVariant& v) { return Counted{v, 1, 0}; }

  std::optional<Counted> read(qint64 pos, int depth) {
    const uchar marker = d_[pos];
    const int low = marker & 0x0f;
    switch (marker >> 4) {
      case 0x0:
        if (marker == 0x08 || marker == 0x09) return leaf(QVariant(marker == 0x09));
        if (marker == 0x00 || marker == 0x0f) return leaf(QVariant());
        return bad("unknown object");
      case 0x1: {
        // 1, 2 and 4 bytes are unsigned, 8 signed; 16 bytes hold values
        // beyond the signed range, of which the low 8 bytes count.
        if (low > 4) return bad("bad integer size");
        const int bytes = 1 << low;
        if (!fits(pos + 1, bytes)) return bad("truncated integer");
        const quint64 v = number(pos + 1 + (bytes == 16 ? 8 : 0), qMin(bytes, 8));
        if (bytes == 16) return leaf(QVariant(v));
        // A single byte FF stays 255, while eight of them become -1 through this conversion.
        return leaf(QVariant(qint64(v)));
      }
      case 0x2: {
        if (low != 2 && low != 3) return bad("bad real size");
        if (!fits(pos + 1, 1 << low)) return bad("truncated real");
        if (low == 2) {
          // number() has already put the bytes in the host's order, so copying the bits gives the
          // value: 3F C0 00 00 is 1.5.
          const quint32 bits = quint32(number(pos + 1, 4));
          float f;
          std::memcpy(&f, &bits, 4);
          return leaf(QVariant(double(f)));
        }
        const quint64 bits = number(pos + 1, 8);
        double d;
        std::memcpy(&d, &bits, 8);
        return leaf(QVariant(d));
      }
      case 0x3: {
        if (marker != 0x33 || !fits(pos + 1, 8)) return bad("bad date");
        const quint64 bits = number(pos + 1, 8);
        double d;
        std::memcpy(&d, &bits, 8);
        return leaf(QVariant(LegacyPropertyList::dateFromReferenceSeconds(d)));
      }
      case 0x4:
      case 0x5:
      case 0x6:
      case 0x7: {
        qint64 p = pos, n = 0;
        if (!length(p, n)) return bad("bad length");
        const int kind = marker >> 4;
        // The length of kind 6 counts UTF-16 units of two bytes each, so a surrogate pair counts
        // as two; for the other kinds it counts bytes.
        const qint64 bytes = kind == 0x6 ? n * 2 : n;
        if (!fits(p, bytes)) return bad("truncated data or text");
        const char* c = reinterpret_cast<const char*>(d_ + p);
        if (kind == 0x4) return leaf(QVariant(QByteArray(c, qsizetype(n))));
        if (kind == 0x5) return leaf(QVariant(QString::fromLatin1(c, qsizetype(n))));
        if (kind == 0x7) return leaf(QVariant(QString::fromUtf8(c, qsizetype(n))));
        QString s(qsizetype(n), Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(s.data());
        for (qint64 i = 0; i < n; ++i) out[i] = qFromBigEndian<quint16>(d_ + p + 2 * i);
        return leaf(QVariant(s));
      }
      case 0x8: {
        // The low nibble is the byte count less one: 81 01 00 has two bytes and refers to entry
        // 256. The reference stays unresolved here, and its range is checked by the archive
        // resolver.
        if (!fits(pos + 1, low + 1) || low > 7) return bad("bad reference");
        return leaf(QVariant::fromValue(LegacyPropertyList::ArchiveRef{qint64(number(pos + 1, low + 1))}));
      }
      case 0xa:
      case 0xb:
      case 0xc: {
        qint64 p = pos, n = 0;
        // n is bounded before it is multiplied, which also keeps the reserve() below within what
        // the file could hold. Sets are read as lists in their stored order.
        if (!length(p, n) || n > end_ / refSize_ || !fits(p, n * refSize_)) return bad("bad array");
        QVariantList list;
        list.reserve(qsizetype(n));
        qint64 total = 1;
        int height = 0;
        for (qint64 i = 0; i < n; ++i) {
          auto e = object(qint64(number(p + i * refSize_, refSize_)), depth + 1);
          if (!e) return std::nullopt;
          list << e->value;
          height = qMax(height, e->height + 1);
          // The cap matters where arrays share parts: if each level holds the one below twice, the
          // counts run 1, 3, 7 and so on, and the 19th level reaches 1,048,575 and is refused,
          // though only 20 objects were read.
          if (!add(total, e->count)) return bad("too many values once shared objects are counted");
        }
        return Counted{QVariant(list), total, height};
      }
      case 0xd: {
        qint64 p = pos, n = 0;
        if (!length(p, n) || n > end_ / (2 * refSize_) || !fits(p, 2 * n * refSize_)) return bad("bad dictionary");
        QVariantMap map;
        qint64 total = 1;
        int height = 0;
        for (qint64 i = 0; i < n; ++i) {
          auto k = object(qint64(number(p + i * refSize_, refSize_)), depth + 1);
          if (!k) return std::nullopt;
          if (k->value.typeId() != QMetaType::QString) return bad("dictionary key that is not a text");
          // All key references come first, then all the values: with n = 3 and 1-byte references,
          // the second key is at p + 1 and its value at p + 4.
          auto v = object(qint64(number(p + (n + i) * refSize_, refSize_)), depth + 1);
          if (!v) return std::nullopt;
          map.insert(k->value.toString(), v->value);
          height = qMax(height, v->height + 1);
          // The extra 1 is the key, so a dictionary of two plain entries counts 1 + 2 + 2 = 5. A
          // repeated key replaces the earlier value but is still counted.
          if (!add(total, v->count + 1)) return bad("too many values once shared objects are counted");
        }
        return Counted{QVariant(map), total, height};
      }
      default: return bad("unknown object");
    }
  }

  static bool add(qint64& total, qint64 n) {
    total += n;  // each part is at most kMaxValues: no overflow
    return total <= LegacyPropertyList::kMaxValues;
  }

  const uchar* d_;
  qint64 size_;
  qint64 end_ = 0;
  int offsetSize_ = 0;
  int refSize_ = 0;
  qint64 count_ = 0;
  qint64 table_ = 0;
  // Finished objects by number, with their count and height; failures are not stored, since one
  // ends the whole parse.
  QHash<qint64, Counted> memo_;
  QSet<qint64> active_;
  QString why_;
};
}  // namespace

// The parser lives only for this expression, so its pointer into data does not outlast the call.
std::optional<LegacyPropertyList::Counted> LegacyPropertyList::parseBinary(const QByteArray& data, QString* error) {
  return BinaryPlistParser(data).parse(error);
}
