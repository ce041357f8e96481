// The XML form of property lists.
#include <QDateTime>
#include <QXmlStreamReader>

#include "store/LegacyPropertyList.h"

namespace {
// Recursive descent over a pull reader: value() handles one element and calls itself for the
// contents of an array, or goes through dict() for a dictionary. On success both leave the reader
// on the end element of what they read, so the next end element nextElement() meets belongs to the
// enclosing container. The count and the error text are not reset, so one object serves one parse.
class XmlPlistParser {
 public:
  explicit XmlPlistParser(const QByteArray& xml) : r_(xml) {}

  std::optional<LegacyPropertyList::Counted> parse(QString* error) {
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
    // A document that breaks off after the root value shows its error only once the reader has run
    // to the end.
    if (r_.hasError()) return fail(error, r_.errorString());
    return LegacyPropertyList::Counted{*root, values_};
  }

 private:
  std::optional<LegacyPropertyList::Counted> fail(QString* error, const QString& why) {
    // Broken XML also makes the checks in parse() fail, so the reader's own message wins over why.
    if (error) *error = r_.hasError() ? r_.errorString() : why;
    return std::nullopt;
  }

  // Passes over text and comments between elements. False means the container's end or a read
  // error alike, so loops over it test hasError() afterwards.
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
    if (depth > LegacyPropertyList::kMaxDepth) return bad("nested too deeply");
    // Containers count as well as their contents, keys do not: a dict holding one integer counts
    // as two.
    if (++values_ > LegacyPropertyList::kMaxValues) return bad("too many values");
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
    // Characters outside the Base64 alphabet are skipped, so line breaks and indentation in the
    // text do no harm.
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
    // A dict whose sole entry is the integer CF$UID 5 becomes ArchiveRef{5}; with a second entry,
    // or with 5 given as a string, it stays a map.
    const QVariant uid = map.value("CF$UID");
    if (map.size() == 1 && uid.typeId() == QMetaType::LongLong)
      return QVariant::fromValue(LegacyPropertyList::ArchiveRef{uid.toLongLong()});
    return QVariant(map);
  }

  QXmlStreamReader r_;
  QString error_;
  qint64 values_ = 0;
};
}  // namespace

std::optional<LegacyPropertyList::Counted> LegacyPropertyList::parseXml(const QByteArray& xml, QString* error) {
  return XmlPlistParser(xml).parse(error);
}
