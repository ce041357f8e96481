/*
 * Chooses the XML or the binary reader by the first bytes, and where the plain result is a map
 * holding both "$archiver" and "$objects", runs a second pass that replaces references to the
 * object table by the values they name. In that pass resolve() follows a reference and object()
 * decides what the entry is, while list() and map() come back to resolve() for their parts, so
 * depth, cycles and the value cap are checked on the way. A failure travels up as an empty
 * optional, with its reason kept in the resolver. Reading from a path adds the size limit and the
 * logging.
 */
#include "store/LegacyPropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSet>
#include <cmath>

#include "platform/Log.h"

namespace {
using Counted = LegacyPropertyList::Counted;

// Turns the object table of a keyed archive back into plain values. Each
// entry of the table is resolved once; an entry referred to from several
// places is counted at each of them against the cap on values.
class KeyedArchiveResolver {
 public:
  explicit KeyedArchiveResolver(const QVariantList& objects) : objects_(objects) {}

  std::optional<Counted> resolve(const QVariant& v, int depth) {
    if (depth > LegacyPropertyList::kMaxDepth) return bad("nested too deeply");
    if (v.userType() != qMetaTypeId<LegacyPropertyList::ArchiveRef>()) return object(v, depth);
    const qint64 i = v.value<LegacyPropertyList::ArchiveRef>().index;
    if (i < 0 || i >= objects_.size()) return bad("reference out of range");
    // The stored height lets an entry met again be checked against the depth limit without walking
    // it: one of height 10 passes at depth 54 and is refused at depth 55.
    if (const auto it = memo_.constFind(i); it != memo_.constEnd()) {
      if (depth + it->height > LegacyPropertyList::kMaxDepth) return bad("nested too deeply");
      return *it;
    }
    // An entry is active while its own parts are being resolved, so meeting it here means it
    // contains itself. Without the check the recursion would run on to the depth limit and report
    // that instead.
    if (active_.contains(i)) return bad("reference cycle");
    active_.insert(i);
    std::optional<Counted> r = object(objects_.at(i), depth + 1);
    active_.remove(i);
    if (r) memo_.insert(i, *r);
    return r;
  }

  QString error;

 private:
  std::optional<Counted> bad(const QString& why) {
    if (error.isEmpty()) error = why;
    return std::nullopt;
  }

  // Adds a part to a container being built; false past the cap.
  bool add(Counted& whole, const Counted& part) {
    // A container starts with a count of 1 for itself: a list naming one entry of count 3 twice
    // comes to 1 + 3 + 3 = 7, although that entry was resolved once.
    whole.count += part.count;  // each part is at most kMaxValues: no overflow
    whole.height = qMax(whole.height, part.height + 1);
    if (whole.count <= LegacyPropertyList::kMaxValues) return true;
    bad("too many values once shared objects are counted");
    return false;
  }

  std::optional<Counted> list(const QVariantList& items, int depth) {
    Counted out;
    QVariantList values;
    values.reserve(items.size());
    for (const QVariant& e : items) {
      auto r = resolve(e, depth + 1);
      if (!r || !add(out, *r)) return std::nullopt;
      values << r->value;
    }
    out.value = values;
    return out;
  }

  std::optional<Counted> object(const QVariant& v, int depth) {
    if (v.typeId() == QMetaType::QString && v.toString() == "$null") return Counted{QVariant(), 1, 0};
    if (v.typeId() == QMetaType::QVariantList) return list(v.toList(), depth);
    if (v.typeId() != QMetaType::QVariantMap) return Counted{v, 1, 0};
    const QVariantMap m = v.toMap();
    if (!m.contains("$class")) return map(m, depth, QString());
    // The class record is itself an entry of the table. "$classes" names the ancestors too, so an
    // NSMutableArray is recognised below through the "NSArray" in its list.
    auto cls = resolve(m.value("$class"), depth + 1);
    if (!cls) return std::nullopt;
    const QString name = cls->value.toMap().value("$classname").toString();
    const QStringList classes = cls->value.toMap().value("$classes").toStringList();
    auto is = [&](const char* c) { return name == c || classes.contains(c); };
    if (is("NSDictionary")) {
      const QVariantList keys = m.value("NS.keys").toList();
      const QVariantList values = m.value("NS.objects").toList();
      if (keys.size() != values.size()) return bad("dictionary with unequal keys and objects");
      Counted out;
      QVariantMap result;
      for (qsizetype i = 0; i < keys.size(); ++i) {
        auto k = resolve(keys.at(i), depth + 1);
        auto val = k ? resolve(values.at(i), depth + 1) : std::nullopt;
        if (!val || !add(out, *val)) return std::nullopt;
        // Keys become text, so a number 7 is stored under "7"; of two equal keys the later value
        // stays.
        result.insert(k->value.toString(), val->value);
      }
      out.value = result;
      return out;
    }
    if (is("NSArray") || is("NSSet") || is("NSOrderedSet")) return list(m.value("NS.objects").toList(), depth);
    if (is("NSString")) return Counted{QVariant(m.value("NS.string").toString()), 1, 0};
    if (is("NSData")) return Counted{m.value("NS.data"), 1, 0};
    if (is("NSDate")) {
      return Counted{QVariant(LegacyPropertyList::dateFromReferenceSeconds(m.value("NS.time").toDouble())), 1, 0};
    }
    return map(m, depth, name);
  }

  // The keys of a plain dictionary or of an archived object (then with its
  // class name under "$class").
  std::optional<Counted> map(const QVariantMap& m, int depth, const QString& className) {
    Counted out;
    QVariantMap result;
    for (auto it = m.begin(); it != m.end(); ++it) {
      // The test is for a null name, not an empty one: where the class record has no "$classname",
      // the "$class" entry is resolved like the other keys.
      if (!className.isNull() && it.key() == "$class") continue;
      auto r = resolve(it.value(), depth + 1);
      if (!r || !add(out, *r)) return std::nullopt;
      result.insert(it.key(), r->value);
    }
    if (!className.isNull()) result.insert("$class", className);
    out.value = result;
    return out;
  }

  // Held by value, because the constructor is handed a temporary list that a reference would
  // outlive.
  const QVariantList objects_;
  QHash<qint64, Counted> memo_;
  QSet<qint64> active_;
};
}  // namespace

QDateTime LegacyPropertyList::dateFromReferenceSeconds(double seconds) {
  // The bound also protects the conversion below: 1e11 seconds are 1e14 milliseconds, well within
  // qint64, whereas converting NaN or a double beyond the range is undefined.
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e11) return QDateTime();
  const QDateTime ref(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
  return ref.addMSecs(qint64(seconds * 1000)).toLocalTime();
}

std::optional<QVariant> LegacyPropertyList::resolveKeyedArchive(const QVariantMap& top, QString* error) {
  KeyedArchiveResolver resolver(top.value("$objects").toList());
  const QVariantMap roots = top.value("$top").toMap();
  if (roots.isEmpty()) {
    if (error) *error = QStringLiteral("keyed archive without a root");
    return std::nullopt;
  }
  // Without a "root" key the first one in key order is taken, as QVariantMap is sorted; further
  // keys of "$top" are not read.
  const QVariant root = roots.contains("root") ? roots.value("root") : roots.first();
  std::optional<Counted> resolved = resolver.resolve(root, 0);
  if (!resolved) {
    if (error) *error = resolver.error;
    return std::nullopt;
  }
  return resolved->value;
}

std::optional<QVariant> LegacyPropertyList::parse(const QByteArray& bytes, QString* error) {
  QString why;
  // Only the "bplist" part is tested here. The binary reader wants the full "bplist00", so another
  // version is refused there rather than tried as XML.
  const bool binary = bytes.startsWith("bplist");
  std::optional<Counted> plain = binary ? parseBinary(bytes, &why) : parseXml(bytes, &why);
  if (!plain) {
    if (error) *error = why;
    return std::nullopt;
  }
  const QVariantMap top = plain->value.toMap();
  if (plain->value.typeId() != QMetaType::QVariantMap || !top.contains("$archiver") || !top.contains("$objects"))
    return plain->value;
  // The plain pass counted the table as it is stored; the resolver counts again, since references
  // can multiply the values.
  return resolveKeyedArchive(top, error);
}

std::optional<QVariant> LegacyPropertyList::readFile(const QString& path) {
  QFile f(path);
  // A file that does not exist gives nothing without a log line, unlike the failures below.
  if (!f.exists()) return std::nullopt;
  if (!f.open(QIODevice::ReadOnly)) {
    qCWarning(lcStore) << "cannot read" << path << f.errorString();
    return std::nullopt;
  }
  // Checked before readAll(), so that an oversized file is not loaded into memory first.
  if (f.size() > kMaxFileSize) {
    qCWarning(lcStore) << "ignoring" << path << "- larger than any property list the app wrote";
    return std::nullopt;
  }
  QString error;
  auto v = parse(f.readAll(), &error);
  if (!v) qCWarning(lcStore) << "ignoring" << path << "- not a readable property list:" << error;
  return v;
}
