#pragma once
#include <QString>
#include <QVariant>
#include <memory>

// A children's book of the study room.
class Book {
 public:
  QString bookID;         // "book_id"
  QString bookImgUrl;     // "book_img_url"
  QString bookName;       // "book_name"
  QString bookRate;       // "book_rate"
  QString bookRateTimes;  // "book_ratetimes"
  QString bookAge;        // "book_age_label"
  QString bookIsbn;       // "book_isbn_dd"

  // From one entry of a book list (QVariantMap or QJsonObject); the eight
  // keys as texts.
  static std::shared_ptr<Book> initWithDict(const QVariant& dict);

  // The page the book detail opens: the stored link with every ".html"
  // replaced by "-hidden.html" (the app's variant of the page).
  QString bookLink() const;
  // The link as received.
  QString storedBookLink() const { return bookLink_; }
  void setBookLink(const QString& link) { bookLink_ = link; }

 private:
  QString bookLink_;  // "book_link", stored as received
};

using BookPtr = std::shared_ptr<Book>;
