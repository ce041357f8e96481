#include "platform/Archiver.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace {
constexpr quint32 kMagic = 0x574e4c41;  // "WNLA"
constexpr quint32 kVersion = 1;
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_4;

// Reads the QDataStream form of a QVariant (as Qt 6.4 writes it) for the
// types the app archives, and nothing else. Qt's own reader would build any
// registered type a file names, some of which do not survive hostile bytes,
// and it recurses without a limit.
class ArchiveReader {
 public:
  explicit ArchiveReader(const QByteArray& data)
      : begin_(data.constData()), p_(begin_), end_(begin_ + data.size()) {}

  std::optional<QVariant> read(QString* error) {
    quint32 magic = 0, version = 0;
    if (!u32(magic) || !u32(version) || magic != kMagic || version != kVersion)
      return fail(error, QStringLiteral("not an archive"));
    std::optional<QVariant> root = variant(0);
    if (!root) return fail(error, why_);
    if (p_ != end_) return fail(error, QStringLiteral("bytes after the root value"));
    return root;
  }

  // The records of a damaged archive whose root is a list of records (the
  // download list, a queue): every record that reads whole is kept. The list's count
  // is not trusted. Where a record does not read, the next one is the first
  // place after the start of the record before it from which records read
  // whole, one after the other, to the file's end: a record nested in a
  // damaged one is never taken for one of the list's own, and a record that
  // read too far (a damaged length) is left out when the next one starts
  // inside it. Nothing when the root is no list.
  std::optional<QVariantList> salvageList() {
    p_ = begin_ + 8;  // the header, damaged or not
    quint32 type = 0, count = 0;
    qint8 isNull = 0;
    if (!u32(type) || !fixed(isNull) || type != QMetaType::QVariantList || !u32(count)) return std::nullopt;
    QVariantList out;
    const char* previous = nullptr;  // where the last record kept starts
    while (p_ < end_) {
      const char* at = p_;
      if (std::optional<QVariant> v = element()) {
        out << *v;
        previous = at;
        continue;
      }
      const char* next = nullptr;
      for (const char* q = (previous ? previous : at) + 1; q < end_ && !next && searched_ < searchBudget(); ++q)
        if (readsToTheEnd(q)) next = q;
      if (!next) break;
      if (previous && next < at) out.removeLast();
      previous = nullptr;
      p_ = next;
    }
    return out;
  }

 private:
  std::optional<QVariant> fail(QString* error, const QString& why) {
    if (error) *error = why;
    return std::nullopt;
  }
  std::optional<QVariant> bad(const char* why) {
    if (why_.isEmpty()) why_ = QString::fromLatin1(why);
    return std::nullopt;
  }

  qint64 left() const { return end_ - p_; }

  // One record of a saved list (a map of its keys), within the reader's limits.
  std::optional<QVariant> element() {
    values_ = 0;
    why_.clear();
    std::optional<QVariant> v = variant(1);
    if (v && v->typeId() != QMetaType::QVariantMap) return std::nullopt;
    return v;
  }
  // Whether records read whole from at, one after the other, to the end.
  // Only a place where a record (a map) starts is tried.
  bool readsToTheEnd(const char* at) {
    static constexpr char kRecordStart[] = {0, 0, 0, char(QMetaType::QVariantMap), 0};
    if (end_ - at < qint64(sizeof kRecordStart) || memcmp(at, kRecordStart, sizeof kRecordStart) != 0) return false;
    const char* const before = p_;
    p_ = at;
    bool whole = true;
    while (whole && p_ < end_) whole = element().has_value();
    searched_ += p_ - at;
    p_ = before;
    return whole;
  }
  // The search for the records after damaged ones reads at most this much
  // in all: a file made to send it round its whole length from every byte
  // does not hold a start for long.
  qint64 searchBudget() const { return 16 * (end_ - begin_) + 1024 * 1024; }

  template <typename T>
  bool fixed(T& out) {
    if (left() < qint64(sizeof(T))) return false;
    out = qFromBigEndian<T>(p_);
    p_ += sizeof(T);
    return true;
  }
  bool u32(quint32& out) { return fixed(out); }

  bool count(qint64& n, qint64 smallestElement) {
    quint32 c = 0;
    if (!u32(c)) return false;
    // Every element takes at least smallestElement bytes: a count beyond
    // what is left is damage (and must not reserve memory).
    if (c >= 0xfffffffeU || qint64(c) * smallestElement > left()) return false;
    n = c;
    return take(n);
  }
  bool take(qint64 n) {
    values_ += n;
    return values_ <= Archiver::kMaxValues;
  }

  // Null marker 0xffffffff, else the byte length.
  std::optional<QString> string() {
    quint32 bytes = 0;
    if (!u32(bytes)) return std::nullopt;
    if (bytes == 0xffffffffU) return QString();
    if (bytes % 2 != 0 || qint64(bytes) > left()) return std::nullopt;
    QString s(qsizetype(bytes / 2), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(s.data());
    for (quint32 i = 0; i < bytes / 2; ++i) out[i] = qFromBigEndian<quint16>(p_ + 2 * i);
    p_ += bytes;
    return s;
  }
  std::optional<QByteArray> bytes() {
    quint32 n = 0;
    if (!u32(n)) return std::nullopt;
    if (n == 0xffffffffU) return QByteArray();
    if (qint64(n) > left()) return std::nullopt;
    QByteArray b(p_, qsizetype(n));
    p_ += n;
    return b;
  }
  std::optional<double> real() {
    quint64 bits = 0;
    if (!fixed(bits)) return std::nullopt;
    double d = 0;
    static_assert(sizeof d == sizeof bits);
    memcpy(&d, &bits, sizeof d);
    return d;
  }

  std::optional<QVariant> variant(int depth) {
    if (!take(1)) return bad("too many values");
    quint32 type = 0;
    qint8 isNull = 0;
    if (!u32(type) || !fixed(isNull)) return bad("truncated value");
    switch (type) {
      case QMetaType::UnknownType: return QVariant();
      case QMetaType::Nullptr: return QVariant::fromValue(nullptr);
      case QMetaType::Bool: {
        qint8 b = 0;
        if (!fixed(b)) return bad("truncated boolean");
        return QVariant(b != 0);
      }
      case QMetaType::Int: {
        qint32 n = 0;
        if (!fixed(n)) return bad("truncated number");
        return QVariant(n);
      }
      case QMetaType::UInt: {
        quint32 n = 0;
        if (!fixed(n)) return bad("truncated number");
        return QVariant(n);
      }
      case QMetaType::LongLong: {
        qint64 n = 0;
        if (!fixed(n)) return bad("truncated number");
        return QVariant(n);
      }
      case QMetaType::ULongLong: {
        quint64 n = 0;
        if (!fixed(n)) return bad("truncated number");
        return QVariant(n);
      }
      case QMetaType::Double: {
        const auto d = real();
        if (!d) return bad("truncated number");
        return QVariant(*d);
      }
      case QMetaType::Float: {
        // Written at double precision; a value beyond float's range becomes
        // an infinity rather than an undefined conversion.
        const auto d = real();
        if (!d) return bad("truncated number");
        const double f = std::isfinite(*d) && std::fabs(*d) > double(std::numeric_limits<float>::max())
                             ? std::copysign(double(std::numeric_limits<float>::infinity()), *d)
                             : *d;
        return QVariant(float(f));
      }
      case QMetaType::QString: {
        const auto s = string();
        if (!s) return bad("damaged text");
        return QVariant(*s);
      }
      case QMetaType::QByteArray: {
        const auto b = bytes();
        if (!b) return bad("damaged byte array");
        return QVariant(*b);
      }
      case QMetaType::QStringList: {
        qint64 n = 0;
        if (!count(n, 4)) return bad("damaged list");
        QStringList list;
        list.reserve(n);
        for (qint64 i = 0; i < n; ++i) {
          const auto s = string();
          if (!s) return bad("damaged text");
          list << *s;
        }
        return QVariant(list);
      }
      case QMetaType::QVariantList: {
        if (depth >= Archiver::kMaxDepth) return bad("nested too deeply");
        qint64 n = 0;
        if (!count(n, 5)) return bad("damaged list");
        QVariantList list;
        list.reserve(n);
        for (qint64 i = 0; i < n; ++i) {
          auto v = variant(depth + 1);
          if (!v) return std::nullopt;
          list << *v;
        }
        return QVariant(list);
      }
      case QMetaType::QVariantMap: {
        if (depth >= Archiver::kMaxDepth) return bad("nested too deeply");
        qint64 n = 0;
        if (!count(n, 9)) return bad("damaged map");
        QVariantMap map;
        for (qint64 i = 0; i < n; ++i) {
          const auto key = string();
          if (!key) return bad("damaged key");
          auto v = variant(depth + 1);
          if (!v) return std::nullopt;
          map.insert(*key, *v);
        }
        return QVariant(map);
      }
      case QMetaType::QDateTime: return dateTime();
      default: return bad("a type the app does not archive");
    }
  }

  // Date (Julian day), time (ms since midnight), then the kind of time:
  // local, UTC, an offset in seconds or a time zone.
  std::optional<QVariant> dateTime() {
    qint64 jd = 0;
    quint32 ms = 0;
    qint8 timeSpec = 0;
    if (!fixed(jd) || !fixed(ms) || !fixed(timeSpec)) return bad("truncated date");
    const bool invalid = jd == std::numeric_limits<qint64>::min() && ms == 0xffffffffU;
    // Julian days of the years 1 to 9999: anything else is no date the app wrote.
    const bool inRange = jd >= 1721426 && jd <= 5373484 && ms < 86400000U;
    if (!invalid && !inRange) return bad("date out of range");
    const QDate date = invalid ? QDate() : QDate::fromJulianDay(jd);
    const QTime time = invalid ? QTime() : QTime::fromMSecsSinceStartOfDay(int(ms));
    switch (timeSpec) {
      case Qt::LocalTime: return QVariant(QDateTime(date, time));
      case Qt::UTC: return QVariant(QDateTime(date, time, Qt::UTC));
      case Qt::OffsetFromUTC: {
        qint32 offset = 0;
        if (!fixed(offset) || offset < -14 * 3600 || offset > 14 * 3600) return bad("bad offset");
        return QVariant(QDateTime(date, time, Qt::OffsetFromUTC, offset));
      }
      case Qt::TimeZone: {
        const auto id = string();
        if (!id) return bad("damaged time zone");
        if (*id == QLatin1String("OffsetFromUtc")) {
          // A zone at a fixed offset: its name, the offset, then its long
          // name, abbreviation, territory and comment.
          qint32 offset = 0, territory = 0;
          if (!string() || !fixed(offset)) return bad("damaged time zone");
          if (offset < -14 * 3600 || offset > 14 * 3600) return bad("bad offset");
          if (!string() || !string() || !fixed(territory) || !string()) return bad("damaged time zone");
          return QVariant(QDateTime(date, time, QTimeZone(int(offset))));
        }
        const QByteArray name = id->toLatin1();
        // Only a zone this system knows; a name is never a path to open.
        if (!QTimeZone::isTimeZoneIdAvailable(name)) return QVariant(QDateTime(date, time));
        return QVariant(QDateTime(date, time, QTimeZone(name)));
      }
      default: return bad("bad time kind");
    }
  }

  const char* begin_;
  const char* p_;
  const char* end_;
  qint64 values_ = 0;
  qint64 searched_ = 0;  // bytes read by the search for records after damaged ones
  QString why_;
};
}  // namespace

QByteArray Archiver::archivedData(const QVariant& root) {
  QByteArray out;
  QDataStream s(&out, QIODevice::WriteOnly);
  s.setVersion(kStreamVersion);
  s << kMagic << kVersion << root;
  return out;
}

std::optional<QVariant> Archiver::unarchive(const QByteArray& data, QString* error) {
  return ArchiveReader(data).read(error);
}

std::optional<QVariantList> Archiver::salvageList(const QByteArray& data) {
  return ArchiveReader(data).salvageList();
}

bool Archiver::archiveRootObject(const QVariant& root, const QString& path) {
  Paths::makePrivateFolder(QFileInfo(path).absolutePath());
  return AtomicFile::write(path, archivedData(root));
}

QString Archiver::damagedCopyPath(const QString& path) {
  return path + QStringLiteral(".damaged-") +
         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

std::optional<QVariant> Archiver::unarchiveObjectWithFile(const QString& path) {
  QFile f(path);
  if (!f.exists()) return std::nullopt;
  if (!f.open(QIODevice::ReadOnly)) {
    qCWarning(lcPlatform) << "cannot read archive" << path << f.errorString();
    return std::nullopt;
  }
  QString why;
  std::optional<QVariant> root;
  QByteArray data;
  if (f.size() > kMaxFileSize) {
    why = QStringLiteral("larger than any archive the app writes");
  } else {
    data = f.readAll();
    root = unarchive(data, &why);
  }
  f.close();
  if (root) return root;
  const std::optional<QVariantList> salvaged = data.isEmpty() ? std::nullopt : salvageList(data);
  // Built-in defaults (":/...") cannot move; files on disk are kept aside.
  QString aside;
  if (!path.startsWith(QLatin1Char(':'))) {
    aside = damagedCopyPath(path);
    if (!QFile::rename(path, aside)) aside.clear();
  }
  qCWarning(lcPlatform).noquote() << "archive" << path << "is damaged or not an archive (" << why << ");"
                                  << (salvaged ? QStringLiteral("the %1 records that read whole are kept").arg(salvaged->size())
                                               : QStringLiteral("ignored"))
                                  << (aside.isEmpty() ? QString() : QStringLiteral(", kept as ") + aside);
  if (salvaged) return QVariant(*salvaged);
  return std::nullopt;
}
