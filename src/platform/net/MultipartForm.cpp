/*
 * Builds a multipart/form-data body in memory: parts are collected first, and body() writes them
 * out on each call without changing them. The constructor picks the boundary once, so
 * contentType() and body() agree on it.
 */
#include "platform/net/MultipartForm.h"

#include <QRandomGenerator>

MultipartForm::MultipartForm() {
  boundary_ = "----wenloFormBoundary" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

void MultipartForm::addField(const QString& name, const QString& value) {
  parts_.append({name, {}, {}, value.toUtf8(), false});
}

void MultipartForm::addFile(const QString& name, const QString& fileName, const QString& contentType,
                            const QByteArray& data) {
  parts_.append({name, fileName, contentType, data, true});
}

QByteArray MultipartForm::contentType() const { return "multipart/form-data; boundary=" + boundary_; }

QByteArray MultipartForm::body() const {
  QByteArray out;
  // Names stand inside a quoted header value, so a quote is escaped and line breaks are dropped:
  // a"b becomes a%22b.
  auto quoted = [](const QString& s) {
    QByteArray b = s.toUtf8();
    b.replace('"', "%22");
    b.replace('\r', "");
    b.replace('\n', "");
    return b;
  };
  for (const Part& p : parts_) {
    out += "--" + boundary_ + "\r\n";
    out += "Content-Disposition: form-data; name=\"" + quoted(p.name) + "\"";
    if (p.isFile) {
      out += "; filename=\"" + quoted(p.fileName) + "\"\r\n";
      out += "Content-Type: " + p.contentType.toUtf8() + "\r\n";
    } else {
      out += "\r\n";
    }
    out += "\r\n" + p.data + "\r\n";
  }
  // The extra "--" marks the end of the form, written even without parts.
  out += "--" + boundary_ + "--\r\n";
  return out;
}
