#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

// A multipart/form-data body: text fields and files, in the order added.
class MultipartForm {
 public:
  MultipartForm();
  void addField(const QString& name, const QString& value);
  void addFile(const QString& name, const QString& fileName, const QString& contentType, const QByteArray& data);
  QByteArray contentType() const;  // "multipart/form-data; boundary=..."
  QByteArray body() const;
  QByteArray boundary() const { return boundary_; }

 private:
  struct Part {
    QString name, fileName, contentType;
    QByteArray data;
    bool isFile = false;
  };
  QByteArray boundary_;
  QList<Part> parts_;
};
