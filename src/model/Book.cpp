/*
 * Reads a book entry into texts and derives the page link on demand, leaving the received link
 * unchanged.
 */
#include "model/Book.h"

#include "model/ServerValue.h"

std::shared_ptr<Book> Book::initWithDict(const QVariant& dict) {
  auto b = std::make_shared<Book>();
  const QVariantMap d = ServerValue::map(dict);
  auto text = [&d](const char* key) { return ServerValue::text(d.value(QLatin1String(key))); };
  b->bookID = text("book_id");
  b->bookImgUrl = text("book_img_url");
  b->bookName = text("book_name");
  b->bookRate = text("book_rate");
  b->bookRateTimes = text("book_ratetimes");
  b->bookAge = text("book_age_label");
  b->bookLink_ = text("book_link");
  b->bookIsbn = text("book_isbn_dd");
  return b;
}

QString Book::bookLink() const {
  if (bookLink_.isNull()) return QString();
  // Works on a copy because replace edits in place: "a.html" gives "a-hidden.html" while bookLink_
  // keeps "a.html".
  QString link = bookLink_;
  return link.replace(QStringLiteral(".html"), QStringLiteral("-hidden.html"));
}
