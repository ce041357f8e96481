/*
 * Writes and reads XML-RPC calls, answers and faults. The encoders wrap appendValue(), which
 * recurses through maps and lists and appends to one buffer. The parsers share a Reader that pulls
 * tokens from a forward-only stream: each step leaves it on a known element, and the next step
 * relies on that position. A document that does not fit the expected order is given up at once,
 * since nothing can be read again.
 */
#include "platform/net/XmlRpc.h"

#include <QDateTime>
#include <QXmlStreamReader>

#include "platform/net/XmlRpcRequest.h"

namespace {

// --- writing ------------------------------------------------------------------

bool isXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

void appendEscaped(QByteArray& out, const QString& text) {
  // Most texts (base64 payloads, method names) need nothing done.
  bool plain = true;
  // The scan works on UTF-16 units. Anything from 0xD800 up takes the slow path, since it may be
  // half of a surrogate pair: U+1F600 is stored as D83D DE00 and can only be judged once toUcs4()
  // has joined the two.
  for (QChar ch : text) {
    const char16_t u = ch.unicode();
    if (u == '&' || u == '<' || u == '>' || (u < 0x20 && u != 0x9 && u != 0xA && u != 0xD) ||
        u >= 0xD800) {
      plain = false;
      break;
    }
  }
  if (plain) {
    out += text.toUtf8();
    return;
  }
  QString clean;
  clean.reserve(text.size());
  for (char32_t c : text.toUcs4()) {
    if (!isXmlChar(c)) continue;  // not representable in XML 1.0
    switch (c) {
      case '&': clean += QLatin1String("&amp;"); break;
      case '<': clean += QLatin1String("&lt;"); break;
      case '>': clean += QLatin1String("&gt;"); break;
      default: clean += QString::fromUcs4(&c, 1);
    }
  }
  out += clean.toUtf8();
}

// Appends one complete <value> element. Callers start at depth 0 and each map or list adds 1, so
// with kMaxDepth 64 a value at depth 65 is replaced by an empty string. That bounds the recursion
// and keeps the document well formed.
void appendValue(QByteArray& out, const QVariant& v, int depth) {
  out += "<value>";
  if (depth > XmlRpc::kMaxDepth) {
    out += "<string></string>";
  } else {
    switch (v.typeId()) {
      case QMetaType::Bool:
        out += v.toBool() ? "<boolean>1</boolean>" : "<boolean>0</boolean>";
        break;
      case QMetaType::Int:
      case QMetaType::Short:
      case QMetaType::UShort:
      case QMetaType::Char:
      case QMetaType::SChar:
      case QMetaType::UChar:
        out += "<i4>" + QByteArray::number(v.toInt()) + "</i4>";
        break;
      case QMetaType::LongLong:
      case QMetaType::Long:
      case QMetaType::UInt:
      case QMetaType::ULong:
      case QMetaType::ULongLong: {
        const qint64 n = v.toLongLong();
        // The size of the number, not its Qt type, picks the tag: a qint64 of 5 goes out as i4,
        // while 3000000000 is above 2147483647 and needs i8.
        if (n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max())
          out += "<i4>" + QByteArray::number(n) + "</i4>";
        else
          out += "<i8>" + QByteArray::number(n) + "</i8>";
        break;
      }
      case QMetaType::Double:
      case QMetaType::Float:
        // 17 significant digits are enough for a finite double to read back as the same value.
        out += "<double>" + QByteArray::number(v.toDouble(), 'g', 17) + "</double>";
        break;
      case QMetaType::QByteArray: out += "<base64>" + v.toByteArray().toBase64() + "</base64>"; break;
      case QMetaType::QDateTime:
        // Only the date and time fields are written, with no zone and no fraction, as in
        // 20240131T09:05:00.
        out += "<dateTime.iso8601>" +
               v.toDateTime().toString("yyyyMMdd'T'HH:mm:ss").toLatin1() + "</dateTime.iso8601>";
        break;
      case QMetaType::QVariantMap: {
        out += "<struct>";
        const QVariantMap map = v.toMap();
        // QVariantMap iterates in key order, so equal maps give their members in the same order.
        for (auto it = map.begin(); it != map.end(); ++it) {
          out += "<member><name>";
          appendEscaped(out, it.key());
          out += "</name>";
          appendValue(out, it.value(), depth + 1);
          out += "</member>";
        }
        out += "</struct>";
        break;
      }
      case QMetaType::QVariantList:
      case QMetaType::QStringList: {
        out += "<array><data>";
        for (const QVariant& item : v.toList()) appendValue(out, item, depth + 1);
        out += "</data></array>";
        break;
      }
      // Strings land here, and so does every type without a case above. An invalid QVariant
      // becomes an empty string, so a nil that was read is not written back as nil.
      default:
        out += "<string>";
        appendEscaped(out, v.toString());
        out += "</string>";
    }
  }
  out += "</value>";
}

// --- reading ------------------------------------------------------------------

class Reader {
 public:
  explicit Reader(const QByteArray& body) : x_(body) {}

  // Next start or end element, skipping white space, comments and the
  // declaration; false on other text or at the end.
  bool next() {
    while (!x_.atEnd()) {
      x_.readNext();
      switch (x_.tokenType()) {
        case QXmlStreamReader::StartElement:
        case QXmlStreamReader::EndElement: return true;
        case QXmlStreamReader::Characters:
          if (!x_.isWhitespace()) return false;
          break;
        case QXmlStreamReader::Invalid: return false;
        default: break;
      }
    }
    return false;
  }
  // Both helpers consume an element even when it is not the one wanted. Where several elements are
  // allowed, callers use next() and then inspect xml().
  bool nextStart(QLatin1String name) { return next() && x_.isStartElement() && x_.name() == name; }
  bool nextEnd(QLatin1String name) { return next() && x_.isEndElement() && x_.name() == name; }
  QXmlStreamReader& xml() { return x_; }

  // Positioned on <value>; reads through </value>.
  bool readValue(QVariant& out, int depth) {
    if (depth > XmlRpc::kMaxDepth) return false;
    // An untyped value is a string: text directly inside <value>.
    QString direct;
    // Text may come in several pieces, for example around a comment: a<!-- x -->b must give "ab".
    // next() cannot be used here because it refuses text and would lose white space that belongs
    // to an untyped string.
    for (;;) {
      if (x_.atEnd()) return false;
      x_.readNext();
      if (x_.isCharacters()) {
        direct += x_.text();
        continue;
      }
      if (x_.isComment()) continue;
      break;
    }
    if (x_.isEndElement() && x_.name() == QLatin1String("value")) {
      out = direct;
      return true;
    }
    // White space before the type element is mere indentation and is dropped; other text beside a
    // type element makes the value malformed.
    if (!x_.isStartElement() || !direct.trimmed().isEmpty()) return false;
    const QString type = x_.name().toString();
    if (type == QLatin1String("struct")) {
      QVariantMap map;
      // Each pass reads one member, with its name before its value. The end tag of the struct ends
      // the loop, so an empty struct gives an empty map. When a name is repeated, the last value
      // stays.
      for (;;) {
        if (!next()) return false;
        if (x_.isEndElement() && x_.name() == QLatin1String("struct")) break;
        if (!x_.isStartElement() || x_.name() != QLatin1String("member")) return false;
        if (!nextStart(QLatin1String("name"))) return false;
        const QString key = x_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        // A child element inside the name shows up only as a stream error, so the returned text
        // means nothing until this check has passed.
        if (x_.hasError()) return false;
        if (!nextStart(QLatin1String("value"))) return false;
        QVariant member;
        if (!readValue(member, depth + 1)) return false;
        map.insert(key, member);
        if (!nextEnd(QLatin1String("member"))) return false;
      }
      out = map;
    } else if (type == QLatin1String("array")) {
      if (!nextStart(QLatin1String("data"))) return false;
      QVariantList list;
      // The loop ends on </data>, so </array> must still be consumed afterwards to leave the
      // stream where the closing </value> is expected.
      for (;;) {
        if (!next()) return false;
        if (x_.isEndElement() && x_.name() == QLatin1String("data")) break;
        if (!x_.isStartElement() || x_.name() != QLatin1String("value")) return false;
        QVariant item;
        if (!readValue(item, depth + 1)) return false;
        list.append(item);
      }
      if (!nextEnd(QLatin1String("array"))) return false;
      out = list;
    } else if (type == QLatin1String("nil")) {
      x_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
      if (x_.hasError()) return false;
      // An invalid QVariant stands for nil, which keeps it apart from an empty string.
      out = QVariant();
    } else {
      const QString text = x_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
      if (x_.hasError()) return false;
      // Each conversion below reports through ok, and one bad scalar fails the whole document: an
      // i4 of 3000000000 does not fit an int and is refused, not cut down.
      bool ok = true;
      if (type == QLatin1String("string")) {
        out = text;
      } else if (type == QLatin1String("i4") || type == QLatin1String("int")) {
        out = text.trimmed().toInt(&ok);
      } else if (type == QLatin1String("i8")) {
        out = text.trimmed().toLongLong(&ok);
      } else if (type == QLatin1String("boolean")) {
        const QString t = text.trimmed();
        ok = t == QLatin1String("0") || t == QLatin1String("1");
        out = t == QLatin1String("1");
      } else if (type == QLatin1String("double")) {
        const double d = text.trimmed().toDouble(&ok);
        ok = ok && std::isfinite(d);
        out = d;
      } else if (type == QLatin1String("base64")) {
        // With this option an illegal character fails the decoding instead of being skipped, so
        // damaged data is not passed on as shorter bytes.
        auto bytes = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
        ok = bool(bytes);
        if (ok) out = *bytes;
      } else if (type == QLatin1String("dateTime.iso8601")) {
        QDateTime dt = QDateTime::fromString(text.trimmed(), "yyyyMMdd'T'HH:mm:ss");
        // The compact form is tried first; a dashed one such as 2024-01-31T09:05:00 is left to the
        // ISO parser.
        if (!dt.isValid()) dt = QDateTime::fromString(text.trimmed(), Qt::ISODate);
        ok = dt.isValid();
        out = dt;
      } else {
        return false;
      }
      if (!ok) return false;
    }
    // Every branch stops on the end tag of its type element, so a second type element in the same
    // value is refused here.
    return nextEnd(QLatin1String("value"));
  }

 private:
  QXmlStreamReader x_;
};

// Looks at the first byte that is not white space, so an empty or plain-text body is turned away
// before a Reader is built. HTML passes and fails later on its root element's name.
bool looksLikeXml(const QByteArray& body) {
  for (char c : body) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    return c == '<';
  }
  return false;
}

}  // namespace

QByteArray XmlRpcRequest::body() const { return XmlRpc::encodeCall(method_, parameters_); }

// parseResponse() starts from a default-constructed response, so this assignment does not call
// back into this constructor.
XmlRpcResponse::XmlRpcResponse(const QByteArray& body) { *this = XmlRpc::parseResponse(body); }

// Without parameters an empty <params> element is still written. A single int 1 gives
// <param><value><i4>1</i4></value></param> inside it.
QByteArray XmlRpc::encodeCall(const QString& method, const QVariantList& params) {
  QByteArray out = "<?xml version=\"1.0\"?><methodCall><methodName>";
  appendEscaped(out, method);
  out += "</methodName><params>";
  for (const QVariant& p : params) {
    out += "<param>";
    appendValue(out, p, 0);
    out += "</param>";
  }
  out += "</params></methodCall>";
  return out;
}

QByteArray XmlRpc::encodeResponse(const QVariant& value) {
  QByteArray out = "<?xml version=\"1.0\"?><methodResponse><params><param>";
  appendValue(out, value, 0);
  out += "</param></params></methodResponse>";
  return out;
}

QByteArray XmlRpc::encodeFault(qint64 code, const QString& text) {
  QByteArray out = "<?xml version=\"1.0\"?><methodResponse><fault>";
  // The member names must match those parseResponse() looks up. The code follows the integer rule
  // of appendValue(), so 404 is sent as i4.
  appendValue(out, QVariantMap{{"faultCode", code}, {"faultString", text}}, 0);
  out += "</fault></methodResponse>";
  return out;
}

XmlRpcResponse XmlRpc::parseResponse(const QByteArray& body) {
  XmlRpcResponse response;
  // The body is stored before any check, so each early return below still hands the caller the raw
  // text.
  response.body_ = body;
  if (!looksLikeXml(body)) return response;
  Reader r(body);
  if (!r.nextStart(QLatin1String("methodResponse")) || !r.next() || !r.xml().isStartElement())
    return response;
  if (r.xml().name() == QLatin1String("fault")) {
    QVariant fault;
    if (!r.nextStart(QLatin1String("value")) || !r.readValue(fault, 0)) return response;
    // A fault value that is not a struct gives an empty map: the answer still counts as a fault,
    // with code 0 and an empty text.
    const QVariantMap map = fault.toMap();
    response.fault_ = true;
    response.faultCode_ = map.value("faultCode").toLongLong();
    response.faultString_ = map.value("faultString").toString();
    return response;
  }
  if (r.xml().name() != QLatin1String("params")) return response;
  QVariant value;
  if (!r.nextStart(QLatin1String("param")) || !r.nextStart(QLatin1String("value")) ||
      !r.readValue(value, 0))
    return response;
  response.object_ = value;
  return response;
}

std::optional<XmlRpc::Call> XmlRpc::parseCall(const QByteArray& body) {
  if (!looksLikeXml(body)) return std::nullopt;
  Reader r(body);
  if (!r.nextStart(QLatin1String("methodCall")) || !r.nextStart(QLatin1String("methodName")))
    return std::nullopt;
  Call call;
  call.method = r.xml().readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
  if (r.xml().hasError()) return std::nullopt;
  if (!r.next()) return std::nullopt;
  // A call may leave out <params> altogether; it then has an empty parameter list.
  if (r.xml().isEndElement() && r.xml().name() == QLatin1String("methodCall")) return call;
  if (!r.xml().isStartElement() || r.xml().name() != QLatin1String("params")) return std::nullopt;
  // Parameters are appended in document order. A single bad one discards the call, so the caller
  // does not get a shortened list.
  for (;;) {
    if (!r.next()) return std::nullopt;
    if (r.xml().isEndElement() && r.xml().name() == QLatin1String("params")) break;
    if (!r.xml().isStartElement() || r.xml().name() != QLatin1String("param")) return std::nullopt;
    QVariant v;
    if (!r.nextStart(QLatin1String("value")) || !r.readValue(v, 0)) return std::nullopt;
    call.params.append(v);
    if (!r.nextEnd(QLatin1String("param"))) return std::nullopt;
  }
  return call;
}
