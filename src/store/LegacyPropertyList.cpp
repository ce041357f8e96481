#include "store/LegacyPropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QSet>
#include <QTimeZone>
#include <QXmlStreamReader>

#include "platform/Log.h"

namespace {
constexpr int kMaxDepth = 64;

// Marks a keyed-archive reference ("CF$UID") while the plain values are read.
struct Uid {
  qint64 index;
};
}  // namespace
Q_DECLARE_METATYPE(Uid)

namespace {
class XmlPlistParser {
 public:
  explicit XmlPlistParser(const QByteArray& xml) : r_(xml) {}

  std::optional<QVariant> parse(QString* error) {
    while (!r_.atEnd() && !r_.isStartElement()) r_.readNext();
    if (r_.name() != QLatin1String("plist")) return fail(error, "no <plist> root element");
    if (!nextElement()) return fail(error, "empty property list");
    std::optional<QVariant> root = value(0);
    if (!root) return fail(error, error_);
    // Nothing but the end of the plist may follow.
    while (!r_.atEnd()) {
      r_.readNext();
      if (r_.isStartElement()) return fail(error, "more than one root value");
    }
    if (r_.hasError()) return fail(error, r_.errorString());
    return root;
  }

 private:
  std::optional<QVariant> fail(QString* error, const QString& why) {
    if (error) *error = r_.hasError() ? r_.errorString() : why;
    return std::nullopt;
  }

  bool nextElement() {
    while (!r_.atEnd()) {
      r_.readNext();
      if (r_.isStartElement()) return true;
      if (r_.isEndElement()) return false;
    }
    return false;
  }

  std::optional<QVariant> bad(const QString& why) {
    error_ = why;
    return std::nullopt;
  }

  // Reads the value whose start element is current.
  std::optional<QVariant> value(int depth) {
    if (depth > kMaxDepth) return bad("nested too deeply");
    const QString tag = r_.name().toString();
    if (tag == "dict") return dict(depth);
    if (tag == "array") {
      QVariantList list;
      while (nextElement()) {
        auto v = value(depth + 1);
        if (!v) return std::nullopt;
        list << *v;
      }
      if (r_.hasError()) return bad(r_.errorString());
      return QVariant(list);
    }
    if (tag == "true" || tag == "false") {
      r_.skipCurrentElement();
      return QVariant(tag == "true");
    }
    const QString text = r_.readElementText();
    if (r_.hasError()) return bad(r_.errorString());
    if (tag == "string") return QVariant(text);
    if (tag == "integer") {
      bool ok = false;
      const qint64 n = text.trimmed().toLongLong(&ok);
      if (!ok) return bad("bad integer " + text);
      return QVariant(n);
    }
    if (tag == "real") {
      bool ok = false;
      const double d = text.trimmed().toDouble(&ok);
      if (!ok) return bad("bad real " + text);
      return QVariant(d);
    }
    if (tag == "date") {
      QDateTime d = QDateTime::fromString(text.trimmed(), Qt::ISODate);
      if (!d.isValid()) return bad("bad date " + text);
      return QVariant(d);
    }
    if (tag == "data") return QVariant(QByteArray::fromBase64(text.toLatin1()));
    return bad("unknown element " + tag);
  }

  std::optional<QVariant> dict(int depth) {
    QVariantMap map;
    while (nextElement()) {
      if (r_.name() != QLatin1String("key")) return bad("dict without a key");
      const QString key = r_.readElementText();
      if (!nextElement()) return bad("key without a value");
      auto v = value(depth + 1);
      if (!v) return std::nullopt;
      map.insert(key, *v);
    }
    if (r_.hasError()) return bad(r_.errorString());
    if (map.size() == 1 && map.contains("CF$UID"))
      return QVariant::fromValue(Uid{map.value("CF$UID").toLongLong()});
    return QVariant(map);
  }

  QXmlStreamReader r_;
  QString error_;
};

// Turns the object table of a keyed archive back into plain values.
class KeyedArchiveResolver {
 public:
  explicit KeyedArchiveResolver(const QVariantList& objects) : objects_(objects) {}

  std::optional<QVariant> resolve(const QVariant& v, int depth) {
    if (depth > kMaxDepth) return bad("nested too deeply");
    if (v.userType() == qMetaTypeId<Uid>()) {
      const qint64 i = v.value<Uid>().index;
      if (i < 0 || i >= objects_.size()) return bad("reference out of range");
      if (active_.contains(i)) return bad("reference cycle");
      active_.insert(i);
      auto r = object(objects_.at(i), depth + 1);
      active_.remove(i);
      return r;
    }
    return object(v, depth + 1);
  }

  QString error;

 private:
  std::optional<QVariant> bad(const QString& why) {
    error = why;
    return std::nullopt;
  }

  std::optional<QVariant> object(const QVariant& v, int depth) {
    if (v.typeId() == QMetaType::QString && v.toString() == "$null") return QVariant();
    if (v.typeId() == QMetaType::QVariantList) {
      QVariantList out;
      for (const QVariant& e : v.toList()) {
        auto r = resolve(e, depth);
        if (!r) return std::nullopt;
        out << *r;
      }
      return QVariant(out);
    }
    if (v.typeId() != QMetaType::QVariantMap) return v;
    const QVariantMap m = v.toMap();
    if (!m.contains("$class")) return plainMap(m, depth);
    auto cls = resolve(m.value("$class"), depth);
    if (!cls) return std::nullopt;
    const QString name = cls->toMap().value("$classname").toString();
    const QStringList classes = cls->toMap().value("$classes").toStringList();
    auto is = [&](const char* c) { return name == c || classes.contains(c); };
    if (is("NSDictionary")) {
      const QVariantList keys = m.value("NS.keys").toList();
      const QVariantList values = m.value("NS.objects").toList();
      if (keys.size() != values.size()) return bad("dictionary with unequal keys and objects");
      QVariantMap out;
      for (int i = 0; i < keys.size(); ++i) {
        auto k = resolve(keys.at(i), depth);
        auto val = k ? resolve(values.at(i), depth) : std::nullopt;
        if (!val) return std::nullopt;
        out.insert(k->toString(), *val);
      }
      return QVariant(out);
    }
    if (is("NSArray") || is("NSSet") || is("NSOrderedSet"))
      return object(m.value("NS.objects").toList(), depth);
    if (is("NSString")) return QVariant(m.value("NS.string").toString());
    if (is("NSData")) return m.value("NS.data");
    if (is("NSDate")) {
      // Seconds since 2001-01-01 00:00:00 UTC.
      const QDateTime ref(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
      return QVariant(ref.addMSecs(qint64(m.value("NS.time").toDouble() * 1000)).toLocalTime());
    }
    QVariantMap out;
    for (auto it = m.begin(); it != m.end(); ++it) {
      if (it.key() == "$class") continue;
      auto r = resolve(it.value(), depth);
      if (!r) return std::nullopt;
      out.insert(it.key(), *r);
    }
    out.insert("$class", name);
    return QVariant(out);
  }

  std::optional<QVariant> plainMap(const QVariantMap& m, int depth) {
    QVariantMap out;
    for (auto it = m.begin(); it != m.end(); ++it) {
      auto r = resolve(it.value(), depth);
      if (!r) return std::nullopt;
      out.insert(it.key(), *r);
    }
    return QVariant(out);
  }

  const QVariantList objects_;
  QSet<qint64> active_;
};
}  // namespace

std::optional<QVariant> LegacyPropertyList::parse(const QByteArray& xml, QString* error) {
  QString why;
  std::optional<QVariant> plain = XmlPlistParser(xml).parse(&why);
  if (!plain) {
    if (error) *error = why;
    return std::nullopt;
  }
  const QVariantMap top = plain->toMap();
  if (plain->typeId() != QMetaType::QVariantMap || !top.contains("$archiver") || !top.contains("$objects"))
    return plain;
  KeyedArchiveResolver resolver(top.value("$objects").toList());
  const QVariantMap roots = top.value("$top").toMap();
  if (roots.isEmpty()) {
    if (error) *error = QStringLiteral("keyed archive without a root");
    return std::nullopt;
  }
  const QVariant root = roots.contains("root") ? roots.value("root") : roots.first();
  std::optional<QVariant> resolved = resolver.resolve(root, 0);
  if (!resolved && error) *error = resolver.error;
  return resolved;
}

std::optional<QVariant> LegacyPropertyList::readFile(const QString& path) {
  QFile f(path);
  if (!f.exists()) return std::nullopt;
  if (!f.open(QIODevice::ReadOnly)) {
    qCWarning(lcStore) << "cannot read" << path << f.errorString();
    return std::nullopt;
  }
  QString error;
  auto v = parse(f.readAll(), &error);
  if (!v) qCWarning(lcStore) << "ignoring" << path << "- not an XML property list:" << error;
  return v;
}
