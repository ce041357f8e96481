// The study room of the stand-in server: a catalogue of books by ISBN (data
// file books.json: children's books and a few that are not) and the rooms of
// the families, with the methods
//   book.getBookByIsbn          a book by its code (retcode 999: no such book);
//   book.addBookIntoBookRoom    adds a children's book to a room ("credit_num" 1
//                               the first time that room gets that book);
//   book.delBookFromBookRoom    takes a book out of a room;
//   book.getScanBookListByUid   a room's books, paged, with its count and rank;
//   book.getBookRoomsOfScan     the rooms with books, by activity ("time") or
//                               size ("counts"), paged, with their number;
// and the pictures and pages they point to: covers "/files/books/<id>.png",
// children's pictures "/files/avatars/<name>.png", the book pages
// "/pages/books/<id>.html" (also "-hidden.html") and the shared room page
// "/mobile.php?etr=touch&mod=share_bookstore&uid=<scrambled id>".
//
// Refusals answer a non-zero retcode with "retmsg". Settings
// (SandboxServer::setValue): "study.noRooms" true lists no rooms at all.
#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QGuiApplication>
#include <algorithm>

#include <httplib.h>

#include "CoreMethods.h"
#include "SandboxRegistry.h"
#include "SandboxServer.h"
#include "api/ApiDeployment.h"
#include "api/SecurityUtil.h"
#include "catalogue/Catalogue.h"
#include "catalogue/CoverPainter.h"

namespace {

// Answers the study room calls from two sources: a read-only library parsed once from the data
// file, and the rooms, kept as one map in the server's value "study.rooms". The room methods lock
// this mutex, which is one per process, and take a copy of the map through rooms(). The two that
// change a room first pass ownerCheck, then store the whole map again before the lock ends. The
// picture and book page routes need no room data and take no lock, while the shared room page
// locks just long enough to copy the ids.
QMutex& studyMutex() {
  static QMutex m;
  return m;
}

// The two hashes hold positions, not copies, so books must keep its order once they are filled. If
// two records share an id or a code, QHash::insert keeps the later position.
struct Library {
  QList<QVariantMap> books;                 // in file order
  QHash<QString, qsizetype> byId, byCode;   // positions in books
  QList<QVariantMap> families;              // uid, kid_nickname, age_label, vip, books, ...
};

// The function-local static is built on the first call, and C++ makes other threads wait for it,
// so later reads need no lock. If the file cannot be opened, the empty result stays for the life
// of the process: no books and no families, and the rooms start empty too.
const Library& library() {
  static const Library lib = [] {
    Library l;
    QFile f(Catalogue::defaultDataDir() + QStringLiteral("/books.json"));
    if (!f.open(QIODevice::ReadOnly)) return l;
    // Text that is not valid JSON gives a null document and so an empty object. Both loops below
    // then run zero times, with the same result as a file that cannot be opened.
    const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
    for (const QJsonValue& b : root.value(QStringLiteral("books")).toArray()) {
      const QVariantMap m = b.toObject().toVariantMap();
      // The size before the append is the position this book is about to get: 0 for the first, 1
      // for the second. Both inserts must therefore stay ahead of the append.
      l.byId.insert(m.value(QStringLiteral("book_id")).toString(), l.books.size());
      l.byCode.insert(m.value(QStringLiteral("book_isbn_dd")).toString(), l.books.size());
      l.books << m;
    }
    for (const QJsonValue& fam : root.value(QStringLiteral("families")).toArray())
      l.families << fam.toObject().toVariantMap();
    return l;
  }();
  return lib;
}

// The rooms of one server: uid -> {books (ids, newest last), active (ms),
// credited (ids that earned a credit)}. Made from the data file on first use.
QVariantMap rooms(SandboxServer& server) {
  // The caller must hold studyMutex. Reading the value and storing the first copy are separate
  // steps, and two threads between them would each seed the rooms, the later one wiping out a
  // change made to the earlier.
  QVariant v = server.value(QStringLiteral("study.rooms"));
  // The test is for a value that was set, not for a filled one, so a stored map without any rooms
  // is returned as it is and not seeded again.
  if (v.isValid()) return v.toMap();
  QVariantMap out;
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  for (const QVariantMap& f : library().families) {
    // A seeded room starts with its books already credited, so taking one out and adding it again
    // earns nothing. The activity time is counted back from now in milliseconds: 5 minutes ago
    // becomes now - 300000.
    out.insert(f.value(QStringLiteral("uid")).toString(),
               QVariantMap{{QStringLiteral("books"), f.value(QStringLiteral("books"))},
                           {QStringLiteral("active"), now - 60000 * f.value(QStringLiteral("active_minutes_ago")).toLongLong()},
                           {QStringLiteral("credited"), f.value(QStringLiteral("books"))}});
  }
  server.setValue(QStringLiteral("study.rooms"), out);
  return out;
}

QVariantMap studyFailure(int code, const QString& message) {
  return {{QStringLiteral("retcode"), code}, {QStringLiteral("retmsg"), message}};
}

// Addresses are absolute, on the server itself.
QVariantMap bookRecord(const QVariantMap& b, const QString& base) {
  const QString id = b.value(QStringLiteral("book_id")).toString();
  // The answer carries the data file's fields unchanged, and the two addresses replace any fields
  // of the same names. The copy leaves the shared library untouched.
  QVariantMap r = b;
  r.insert(QStringLiteral("book_img_url"), QStringLiteral("%1/files/books/%2.png").arg(base, id));
  r.insert(QStringLiteral("book_link"), QStringLiteral("%1/pages/books/%2.html").arg(base, id));
  return r;
}

// Searches the families one by one. An unknown uid gives an empty map, which roomRecord reads as
// default values and sharedRoomPage answers with 404.
QVariantMap familyOf(const QString& uid) {
  for (const QVariantMap& f : library().families)
    if (f.value(QStringLiteral("uid")).toString() == uid) return f;
  return {};
}

qint64 intParam(const SandboxCall& call, const QString& key, qint64 fallback) {
  bool ok = false;
  const qint64 n = call.param(key).toLongLong(&ok);
  // Missing text, text that is not a number, a number too large for 64 bits, zero and negatives
  // all end in the fallback. "3" gives 3, while "0", "-2" and "abc" give the fallback.
  return ok && n > 0 ? n : fallback;
}

// Rooms with at least one book, in the given order.
QList<std::pair<QString, QVariantMap>> rankedRooms(const QVariantMap& all, bool byCount) {
  QList<std::pair<QString, QVariantMap>> list;
  // The map is walked in the text order of its keys, so uid "10" comes before "9". The stable sort
  // below keeps this order for rooms with the same activity time.
  for (auto it = all.begin(); it != all.end(); ++it)
    if (!it.value().toMap().value(QStringLiteral("books")).toList().isEmpty()) list.append({it.key(), it.value().toMap()});
  std::stable_sort(list.begin(), list.end(), [byCount](const auto& a, const auto& b) {
    if (byCount) {
      const auto na = a.second.value(QStringLiteral("books")).toList().size();
      const auto nb = b.second.value(QStringLiteral("books")).toList().size();
      if (na != nb) return na > nb;
      // Rooms of equal size go by the uid as a number, so 9 comes before 10. This gives ties a
      // fixed order, and book_rank with them.
      return a.first.toLongLong() < b.first.toLongLong();
    }
    // The larger time is the more recent one, so the room changed last comes first.
    return a.second.value(QStringLiteral("active")).toLongLong() > b.second.value(QStringLiteral("active")).toLongLong();
  });
  return list;
}

QVariantMap roomRecord(const QString& uid, const QVariantMap& room, const QString& base) {
  const QVariantMap f = familyOf(uid);
  // The count is sent as text, not as a number. A room whose uid has no family in the data file
  // still gets a record, with vip 0.
  QVariantMap r{{QStringLiteral("uid"), uid},
                {QStringLiteral("book_counts"), QString::number(room.value(QStringLiteral("books")).toList().size())},
                {QStringLiteral("vip_info"), QVariantMap{{QStringLiteral("vip"), f.value(QStringLiteral("vip")).toInt()}}}};
  // A family marked no_kid_info gets no kid_info key at all, rather than one with empty fields, so
  // a reader of the answer has to cope with its absence.
  if (!f.value(QStringLiteral("no_kid_info")).toBool())
    r.insert(QStringLiteral("kid_info"),
             QVariantMap{{QStringLiteral("kid_nickname"), f.value(QStringLiteral("kid_nickname"))},
                         {QStringLiteral("age_label"), f.value(QStringLiteral("age_label"))},
                         {QStringLiteral("middle_img"), QStringLiteral("%1/files/avatars/kid-%2.png").arg(base, uid)}});
  return r;
}

QVariantMap getBookByIsbn(const SandboxCall& call, SandboxServer& server) {
  // Spaces around the code are dropped before the lookup, which otherwise needs an exact match
  // with the text in the data file.
  const QString isbn = call.param(QStringLiteral("isbn")).trimmed();
  if (isbn.isEmpty()) return studyFailure(SandboxServer::kBadRequest, QStringLiteral("isbn missing"));
  const auto it = library().byCode.find(isbn);
  if (it == library().byCode.end()) return studyFailure(999, QStringLiteral("未查询到该书"));
  return {{QStringLiteral("retcode"), 0}, {QStringLiteral("book"), bookRecord(library().books.at(*it), server.baseUrl())}};
}

// The account the call speaks for must be the room's owner when it signs in.
std::optional<QVariantMap> ownerCheck(const SandboxCall& call, SandboxServer& server, const QString& uid) {
  // An empty result means the call may go on; a filled one is the finished refusal, which the
  // caller returns unchanged.
  if (uid.isEmpty()) return studyFailure(SandboxServer::kBadRequest, QStringLiteral("uid missing"));
  std::optional<QVariantMap> member = server.accountForToken(call.token());
  // The demo token is tried only after the server's own accounts, so an account the server knows
  // under that token is the one used.
  if (!member && call.token() == SandboxDemo::kToken) member = SandboxDemo::member();
  if (!member) return studyFailure(SandboxServer::kNotLoggedIn, QStringLiteral("请先登录"));
  // The ids are compared as text, so "007" and "7" count as different owners.
  if (member->value(QStringLiteral("user_id")).toString() != uid)
    return studyFailure(SandboxServer::kNotLoggedIn, QStringLiteral("只能整理自己的书房"));
  return std::nullopt;
}

QVariantMap addBookIntoBookRoom(const SandboxCall& call, SandboxServer& server) {
  const QString uid = call.param(QStringLiteral("uid"));
  if (auto refused = ownerCheck(call, server, uid)) return *refused;
  const QString id = call.param(QStringLiteral("book_id"));
  const auto it = library().byId.find(id);
  if (it == library().byId.end()) return studyFailure(30002, QStringLiteral("没有这本书"));
  // Only the value 1 marks a book as unsuitable. A record without the field reads as 0 and is
  // accepted.
  if (library().books.at(*it).value(QStringLiteral("suit_child_status")).toInt() == 1)
    return studyFailure(30003, QStringLiteral("这本书不是童书"));
  // The lock has to cover everything from reading the rooms to storing them. With two adds at
  // once, the second would otherwise write back a map without the first one's book. The library
  // checks above need no lock.
  QMutexLocker lock(&studyMutex());
  QVariantMap all = rooms(server);
  // A uid with no room yet gives an empty map here, so the first book added creates the room when
  // the map is stored.
  QVariantMap room = all.value(uid).toMap();
  QVariantList books = room.value(QStringLiteral("books")).toList();
  if (books.contains(id)) return studyFailure(30001, QStringLiteral("这本书已经在书房里了"));
  books.append(id);
  // credited keeps an id after its book has left the room. Adding book 5, deleting it and adding
  // it again answers credit_num 1 the first time and 0 the second.
  QVariantList credited = room.value(QStringLiteral("credited")).toList();
  const bool credit = !credited.contains(id);
  if (credit) credited.append(id);
  room.insert(QStringLiteral("books"), books);
  room.insert(QStringLiteral("credited"), credited);
  room.insert(QStringLiteral("active"), QDateTime::currentMSecsSinceEpoch());
  // room and all are copies, so nothing has changed on the server until the room is put back into
  // the map and the map is stored.
  all.insert(uid, room);
  server.setValue(QStringLiteral("study.rooms"), all);
  return {{QStringLiteral("retcode"), 0}, {QStringLiteral("credit_num"), credit ? 1 : 0}};
}

QVariantMap delBookFromBookRoom(const SandboxCall& call, SandboxServer& server) {
  const QString uid = call.param(QStringLiteral("uid"));
  if (auto refused = ownerCheck(call, server, uid)) return *refused;
  const QString id = call.param(QStringLiteral("book_id"));
  // Held from the read to the store for the same reason as when adding: the whole map is written
  // back.
  QMutexLocker lock(&studyMutex());
  QVariantMap all = rooms(server);
  QVariantMap room = all.value(uid).toMap();
  QVariantList books = room.value(QStringLiteral("books")).toList();
  // removeOne tells whether it found the id. A refused call returns before anything is stored, so
  // the room's activity time stays as it was.
  if (!books.removeOne(id)) return studyFailure(30004, QStringLiteral("书房里没有这本书"));
  // Only the books and the time are replaced; credited stays in the room, which is what stops a
  // second credit for the same book.
  room.insert(QStringLiteral("books"), books);
  room.insert(QStringLiteral("active"), QDateTime::currentMSecsSinceEpoch());
  all.insert(uid, room);
  server.setValue(QStringLiteral("study.rooms"), all);
  return {{QStringLiteral("retcode"), 0}};
}

QVariantMap getScanBookListByUid(const SandboxCall& call, SandboxServer& server) {
  const QString uid = call.param(QStringLiteral("uid"));
  if (uid.isEmpty()) return studyFailure(SandboxServer::kBadRequest, QStringLiteral("uid missing"));
  const qint64 page = intParam(call, QStringLiteral("page"), 1);
  const qint64 size = intParam(call, QStringLiteral("pageSize"), 20);
  QMutexLocker lock(&studyMutex());
  const QVariantMap all = rooms(server);
  QVariantList ids = all.value(uid).toMap().value(QStringLiteral("books")).toList();
  // Ids are stored oldest first, so the copy is turned round before paging. The stored list keeps
  // its order.
  std::reverse(ids.begin(), ids.end());  // newest first
  QVariantList books;
  // Pages count from 1. With 45 books and a size of 20, page 2 covers positions 20 to 39 and page
  // 3 covers 40 to 44; page 4 starts at 60, past the end, and gives an empty list.
  for (qint64 i = (page - 1) * size; i < qMin<qint64>(ids.size(), page * size); ++i) {
    const auto it = library().byId.find(ids.at(i).toString());
    // An id the library does not know is skipped, so a page can hold fewer books than its size
    // while book_counts still includes that id.
    if (it != library().byId.end()) books << bookRecord(library().books.at(*it), server.baseUrl());
  }
  // Ranks start at 1 for the largest room. A room without books is left out of rankedRooms, so its
  // rank stays 0.
  qint64 rank = 0;
  const auto ranked = rankedRooms(all, true);
  for (qsizetype i = 0; i < ranked.size(); ++i)
    if (ranked.at(i).first == uid) rank = i + 1;
  return {{QStringLiteral("retcode"), 0},
          {QStringLiteral("book_counts"), QString::number(ids.size())},
          {QStringLiteral("book_rank"), rank},
          {QStringLiteral("books"), books}};
}

QVariantMap getBookRoomsOfScan(const SandboxCall& call, SandboxServer& server) {
  const qint64 page = intParam(call, QStringLiteral("page"), 1);
  qint64 size = intParam(call, QStringLiteral("pageSize"), 0);
  // intParam gives back 0 only when "pageSize" is missing or unusable, which makes 0 a sign to try
  // the other spelling, "pagesize", before settling for 20.
  if (size == 0) size = intParam(call, QStringLiteral("pagesize"), 20);
  const bool byCount = call.param(QStringLiteral("order_str")) == QLatin1String("counts");
  QMutexLocker lock(&studyMutex());
  // With the setting on, rooms() is not called, so the stored rooms are neither read nor seeded.
  // Any order_str other than "counts" sorts by activity.
  const auto ranked = server.value(QStringLiteral("study.noRooms")).toBool()
                          ? QList<std::pair<QString, QVariantMap>>()
                          : rankedRooms(rooms(server), byCount);
  QVariantList list;
  for (qint64 i = (page - 1) * size; i < qMin<qint64>(ranked.size(), page * size); ++i)
    list << roomRecord(ranked.at(i).first, ranked.at(i).second, server.baseUrl());
  // counts is the number of rooms on all pages together, not the length of the list sent.
  return {{QStringLiteral("retcode"), 0}, {QStringLiteral("counts"), ranked.size()}, {QStringLiteral("bookRooms"), list}};
}

// --- pictures and pages ---------------------------------------------------------

QByteArray pngOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buf(&bytes);
  // QBuffer has to be open for writing before an image can be saved to it; the encoded bytes then
  // collect in the array it was given.
  buf.open(QIODevice::WriteOnly);
  image.save(&buf, "PNG");
  return bytes;
}

// A book cover: the catalogue's friendly animal scene with the title on a band.
QByteArray bookCover(const QVariantMap& book) {
  // The book id is part of the second argument, so each book asks for its own scene and asks with
  // the same text on every request.
  QImage scene = CoverPainter::paint(QStringLiteral("story"), QStringLiteral("book") + book.value(QStringLiteral("book_id")).toString());
  // The empty result travels back to the cover route, which turns it into a 404.
  if (scene.isNull()) return {};
  QImage cover(300, 380, QImage::Format_ARGB32_Premultiplied);
  cover.fill(Qt::white);
  QPainter p(&cover);
  p.setRenderHint(QPainter::Antialiasing);
  const bool children = book.value(QStringLiteral("suit_child_status")).toInt() != 1;
  p.fillRect(cover.rect(), children ? QColor(255, 244, 214) : QColor(226, 232, 238));
  // The cover is 300 by 380: the scene fills the upper 300 rows and the title band the 80 below.
  // The faint 14 pixel strip goes over both, so it has to be drawn after them.
  p.drawImage(QRect(0, 0, 300, 300), scene);
  p.fillRect(QRect(0, 300, 300, 80), children ? QColor(255, 173, 31) : QColor(138, 153, 166));
  p.fillRect(QRect(0, 0, 14, 380), QColor(0, 0, 0, 40));
  // Drawing text needs Qt's font system, which exists only under a QGuiApplication. With a plain
  // QCoreApplication the cover is still made, with an empty band.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QFont f;
    f.setPixelSize(30);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(18, 300, 270, 80), Qt::AlignCenter | Qt::TextWordWrap, book.value(QStringLiteral("book_name")).toString());
  }
  // Painting is closed before the image is encoded, so that no painter is active on it any more.
  p.end();
  return pngOf(cover);
}

// The title is escaped here, but the body goes in as markup, so callers must escape any data they
// put into it. Both are filled in by one arg call, so a percent marker inside the title is not
// replaced.
QString htmlPage(const QString& title, const QString& body) {
  return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                        "<body style=\"font-family:sans-serif;background:#fff7fb;color:#4a5a6a;margin:16px\">%2</body></html>")
      .arg(title.toHtmlEscaped(), body);
}

QString bookPage(const QVariantMap& b, const QString& base) {
  const QString id = b.value(QStringLiteral("book_id")).toString();
  const qsizetype pos = library().byId.value(id);
  // The book recommended is the next one in file order, and the remainder wraps the last back to
  // the first: with 10 books, position 9 leads to 0. The library must hold at least one book,
  // which is so when b comes from it.
  const QVariantMap next = library().books.at((pos + 1) % library().books.size());
  // The first arg call fills markers %1 to %9 together and leaves %10 for the second call. The
  // link to the "-hidden" address is served by the same route and shows the same kind of page.
  QString body = QStringLiteral(
      "<img src=\"%1/files/books/%2.png\" style=\"width:150px;float:left;margin-right:14px;border-radius:6px\">"
      "<h2 style=\"color:#e85a80\">%3</h2><p>作者：%4<br>出版社：%5<br>适读年龄：%6<br>评分：%7（%8人评价）</p>"
      "<p style=\"clear:both;padding-top:10px\">这是一本陪伴孩子成长的好书：图画温暖，文字简单，适合亲子共读。"
      "读完以后，和孩子聊一聊书里最喜欢的角色吧！</p>"
      "<p>喜欢这本书的家庭还收藏了：<a href=\"%1/pages/books/%9-hidden.html\">《%10》</a></p>")
                     .arg(base, id, b.value(QStringLiteral("book_name")).toString().toHtmlEscaped(),
                          b.value(QStringLiteral("book_author_txt")).toString().toHtmlEscaped(),
                          b.value(QStringLiteral("book_publisher")).toString().toHtmlEscaped(),
                          b.value(QStringLiteral("book_age_label")).toString().toHtmlEscaped(),
                          b.value(QStringLiteral("book_rate")).toString(), b.value(QStringLiteral("book_ratetimes")).toString(),
                          next.value(QStringLiteral("book_id")).toString())
                     .arg(next.value(QStringLiteral("book_name")).toString().toHtmlEscaped());
  return htmlPage(b.value(QStringLiteral("book_name")).toString(), body);
}

// The user id inside a share link (the app's scrambler undone).
QString unscramble(const QString& token) {
  // fromBase64 skips characters outside its alphabet instead of failing, so a damaged link gives
  // some other id, which the page then looks up like any other.
  const QByteArray raw = QByteArray::fromBase64(token.toLatin1());
  const QByteArray mixed = SecurityUtil::singleCharEDWithEncryptString(raw, ApiDeployment::scramblerKeyText());
  QString out;
  // Two bytes make one character, the XOR of the pair: 0x41 and 0x70 give 0x31, the digit "1". A
  // last byte without a partner is ignored, so 7 bytes give 3 characters.
  for (qsizetype i = 0; i + 1 < mixed.size(); i += 2) out.append(QChar(quint8(mixed.at(i + 1)) ^ quint8(mixed.at(i))));
  return out;
}

// Takes the address from the Host header, so the pictures in a page are fetched through the same
// address the browser used for the page. Without the header it falls back to the local address
// with no port.
std::string studyBase(const httplib::Request& req) {
  const std::string host = req.get_header_value("Host");
  return "http://" + (host.empty() ? std::string("127.0.0.1") : host);
}

// A family's shared room, "/mobile.php?etr=touch&mod=share_bookstore&uid=<scrambled id>".
void sharedRoomPage(const httplib::Request& req, httplib::Response& res, SandboxServer& server) {
  const QString uid = unscramble(QString::fromStdString(req.get_param_value("uid")));
  const QVariantMap f = familyOf(uid);
  QVariantList ids;
  {
    // The inner block ends the lock as soon as the ids are copied, so building the page does not
    // hold up the room methods.
    QMutexLocker lock(&studyMutex());
    ids = rooms(server).value(uid).toMap().value(QStringLiteral("books")).toList();
  }
  // The family must be in the data file. A room created by adding a book for some other uid
  // therefore gets a 404 here, although the methods list it.
  if (f.isEmpty()) {
    res.status = 404;
    return;
  }
  const QString base = QString::fromStdString(studyBase(req));
  QString body = QStringLiteral("<h2 style=\"color:#e85a80\">%1的书房</h2><p>已经收藏了%2本童书</p><div>")
                     .arg(f.value(QStringLiteral("kid_nickname")).toString().toHtmlEscaped())
                     .arg(ids.size());
  // The covers appear in stored order, oldest first, the reverse of getScanBookListByUid.
  for (const QVariant& id : ids)
    body += QStringLiteral("<img src=\"%1/files/books/%2.png\" style=\"width:90px;margin:4px\">").arg(base, id.toString());
  body += QStringLiteral("</div>");
  res.set_content(htmlPage(QStringLiteral("书房"), body).toStdString(), "text/html; charset=utf-8");
}

void addStudyRoutes(httplib::Server& http, SandboxServer& server) {
  http.Get(R"(/files/books/([0-9]+)\.png)", [](const httplib::Request& req, httplib::Response& res) {
    const auto it = library().byId.find(QString::fromStdString(req.matches[1]));
    // An unknown id and a cover that could not be painted both become empty bytes, so one test
    // below answers 404 for either. The picture is painted anew on each request.
    const QByteArray png = it == library().byId.end() ? QByteArray() : bookCover(library().books.at(*it));
    if (png.isEmpty()) {
      res.status = 404;
      return;
    }
    res.set_content(png.constData(), size_t(png.size()), "image/png");
  });
  http.Get(R"(/files/avatars/([A-Za-z0-9_-]+)\.png)", [](const httplib::Request& req, httplib::Response& res) {
    // Hyphens are taken out of the name before painting, so the address roomRecord makes for uid
    // 12, "kid-12", is painted as "kid12".
    const QByteArray png = CoverPainter::png(QStringLiteral("author"), QString::fromStdString(req.matches[1]).remove(QLatin1Char('-')));
    if (png.isEmpty()) {
      res.status = 404;
      return;
    }
    res.set_content(png.constData(), size_t(png.size()), "image/png");
  });
  // The optional "-hidden" group is matched but not read, so both forms of the address give the
  // same page.
  http.Get(R"(/pages/books/([0-9]+)(-hidden)?\.html)", [](const httplib::Request& req, httplib::Response& res) {
    const auto it = library().byId.find(QString::fromStdString(req.matches[1]));
    if (it == library().byId.end()) {
      res.status = 404;
      return;
    }
    res.set_content(bookPage(library().books.at(*it), QString::fromStdString(studyBase(req))).toStdString(),
                    "text/html; charset=utf-8");
  });
}

}  // namespace

SANDBOX_METHOD("book.getBookByIsbn", getBookByIsbn);
SANDBOX_METHOD("book.addBookIntoBookRoom", addBookIntoBookRoom);
SANDBOX_METHOD("book.delBookFromBookRoom", delBookFromBookRoom);
SANDBOX_METHOD("book.getScanBookListByUid", getScanBookListByUid);
SANDBOX_METHOD("book.getBookRoomsOfScan", getBookRoomsOfScan);
SANDBOX_ROUTES(addStudyRoutes);
SANDBOX_MOBILE_PAGE("share_bookstore", sharedRoomPage);
