#include "platform/sql/SqlPageRecovery.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <cstring>
#include <vector>

#include <sqlite3.h>

#include "sqlite3recover.h"

// dbdata.c: registers the sqlite_dbdata and sqlite_dbptr tables on a connection.
extern "C" int sqlite3_dbdata_init(sqlite3* db, char** error, const sqlite3_api_routines* api);

namespace {

quint32 be16(const char* p) { return (quint32(quint8(p[0])) << 8) | quint8(p[1]); }
quint32 be32(const char* p) { return (be16(p) << 16) | be16(p + 2); }
quint32 le32(const char* p) {
  return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16 | quint32(quint8(p[3])) << 24;
}

// The running checksum of a write-ahead log over n bytes (a multiple of 8).
void logChecksum(bool bigEndian, const char* data, qint64 n, quint32* s1, quint32* s2) {
  for (qint64 i = 0; i + 8 <= n; i += 8) {
    *s1 += (bigEndian ? be32(data + i) : le32(data + i)) + *s2;
    *s2 += (bigEndian ? be32(data + i + 4) : le32(data + i + 4)) + *s1;
  }
}

// A table leaf holds its rows in ascending row number order. Of a damaged
// leaf, the longest run of cells in that order is kept (the others are taken
// out of its cell list), so that no row comes back under a number it never had.
void keepOrderedCells(QByteArray* page, int header) {
  const int size = int(page->size());
  const char* p = page->constData();
  if (header + 8 > size || quint8(p[header]) != 0x0D) return;
  const int cells = int(be16(p + header + 3));
  const int array = header + 8;
  if (array + 2 * cells > size) return;
  std::vector<qint64> rowid(size_t(cells), 0);
  std::vector<int> readable;
  for (int i = 0; i < cells; ++i) {
    int at = int(be16(p + array + 2 * i));
    if (at < array + 2 * cells || at >= size) continue;
    int n = 0;
    while (n < 9 && at < size && (quint8(p[at]) & 0x80)) ++at, ++n;  // the payload's length
    ++at;
    quint64 v = 0;
    for (n = 0; n < 9 && at < size; ++n, ++at) {
      const quint8 c = quint8(p[at]);
      v = n == 8 ? (v << 8) | c : (v << 7) | (c & 0x7f);
      if (n < 8 && !(c & 0x80)) break;
    }
    if (at >= size) continue;  // the row number runs past the page
    rowid[size_t(i)] = qint64(v);
    readable.push_back(i);
  }
  // Longest strictly ascending run of row numbers among the readable cells.
  std::vector<int> tails, before(size_t(cells), -1);
  for (int i : readable) {
    auto it = std::lower_bound(tails.begin(), tails.end(), i,
                               [&rowid](int cell, int at) { return rowid[size_t(cell)] < rowid[size_t(at)]; });
    if (it != tails.begin()) before[size_t(i)] = *(it - 1);
    if (it == tails.end())
      tails.push_back(i);
    else
      *it = i;
  }
  if (int(tails.size()) == cells) return;
  std::vector<int> kept;
  for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = before[size_t(i)]) kept.insert(kept.begin(), i);
  QByteArray pointers;
  for (int i : kept) pointers.append(p + array + 2 * i, 2);
  page->replace(array, int(pointers.size()), pointers);
  (*page)[header + 3] = char(kept.size() >> 8);
  (*page)[header + 4] = char(kept.size() & 0xff);
}

// Takes the given cells out of a b-tree page's cell list.
void dropCells(QByteArray* page, int header, const QSet<int>& cells) {
  const char* p = page->constData();
  const int type = quint8(p[header]);
  const int array = header + (type == 0x02 || type == 0x05 ? 12 : 8);
  const int count = int(be16(p + header + 3));
  if (array + 2 * count > page->size()) return;
  QByteArray kept;
  for (int i = 0; i < count; ++i)
    if (!cells.contains(i)) kept.append(p + array + 2 * i, 2);
  page->replace(array, int(kept.size()), kept);
  (*page)[header + 3] = char((kept.size() / 2) >> 8);
  (*page)[header + 4] = char((kept.size() / 2) & 0xff);
}

// The pages of one file as they were last committed: the file's own, with the
// committed frames of its write-ahead log over them.
class PageFile {
 public:
  explicit PageFile(const QString& path) : file_(path), logPath_(path + QStringLiteral("-wal")) {
    file_.open(QIODevice::ReadOnly);
  }

  bool hasPageSize() const { return size_ > 0; }
  void setPageSize(int size) {
    size_ = size;
    readLog();
    // The bytes the file keeps unused at the end of each page, as its header
    // says (none when that is not to be believed).
    qint64 held = 0;
    const QByteArray first = rawPage(1, &held);
    reserved_ = held >= 100 && quint8(first[20]) < size_ - 480 ? quint8(first[20]) : 0;
  }
  // The page size is asked again at the next read (after a first look at
  // the file, before the recovery works out a damaged one).
  void forgetPageSize() { size_ = 0; }
  // Leaves the cell out of its page's cell list from now on.
  void hideCell(qint64 page, int cell) { hidden_[page].insert(cell); }
  qint64 pageCount() const { return qMax((file_.size() + size_ - 1) / size_, logPages_); }

  QByteArray page(qint64 n) {
    qint64 held = 0;
    QByteArray out = rawPage(n, &held);
    const int header = n == 1 ? 100 : 0;
    if (hidden_.contains(n)) dropCells(&out, header, hidden_.value(n));
    dropCellsPastTheEnd(&out, header, held);
    keepOrderedCells(&out, header);
    return out;
  }

 private:
  // The page as stored, and in *held how many of its bytes the file holds:
  // a page the file was cut inside is filled up with zeros, which no reader
  // is to take for bytes of a row.
  QByteArray rawPage(qint64 n, qint64* held) {
    QByteArray out;
    const qint64 frame = frames_.value(n, -1);
    if (frame >= 0 && log_.seek(frame + 24)) out = log_.read(size_);
    else if (n >= 1 && file_.seek((n - 1) * size_)) out = file_.read(size_);
    *held = out.size();
    if (out.size() < size_) out.append(QByteArray(size_ - out.size(), '\0'));
    return out;
  }

  // Bytes of a page a cell needs, from its start: its header, its payload
  // on the page and the number of its first overflow page (0 for none), by
  // the rules of SQLite's b-tree cells. -1 when its header runs past the page.
  struct CellSpan {
    qint64 end = -1;
    qint64 payload = 0;  // of the whole cell, on this page and its overflow pages
    qint64 local = 0;    // of it on this page
  };
  CellSpan cellSpan(const QByteArray& page, int type, int at) const {
    const qint64 size = page.size();
    const char* p = page.constData();
    auto varint = [&](int* where, quint64* value) {
      quint64 v = 0;
      for (int i = 0; i < 9; ++i) {
        if (*where >= size) return false;
        const quint8 c = quint8(p[(*where)++]);
        v = i == 8 ? (v << 8) | c : (v << 7) | (c & 0x7f);
        if (i < 8 && !(c & 0x80)) break;
      }
      *value = v;
      return true;
    };
    CellSpan span;
    int cursor = at;
    quint64 value = 0;
    if (type == 0x05) {  // a table's interior cell: a child and a row number
      cursor += 4;
      if (!varint(&cursor, &value)) return span;
      span.end = cursor;
      return span;
    }
    if (type == 0x02) cursor += 4;  // an index's interior cell starts with its child
    if (!varint(&cursor, &value)) return span;
    span.payload = qint64(qMin<quint64>(value, quint64(1) << 40));
    if (type == 0x0D && !varint(&cursor, &value)) return span;  // the row number
    const qint64 usable = size_ - reserved_;
    const qint64 maxLocal = type == 0x0D ? usable - 35 : (usable - 12) * 64 / 255 - 23;
    const qint64 minLocal = (usable - 12) * 32 / 255 - 23;
    span.local = span.payload;
    if (span.payload > maxLocal) {
      span.local = minLocal + (span.payload - minLocal) % (usable - 4);
      if (span.local > maxLocal) span.local = minLocal;
    }
    span.end = cursor + span.local + (span.payload > span.local ? 4 : 0);
    return span;
  }

  // Whether the overflow pages of a cell, from the page first on, hold all
  // of its payload that is not on its own page.
  bool overflowHeld(qint64 first, qint64 rest) {
    const qint64 usable = size_ - reserved_;
    const qint64 pages = pageCount();
    for (qint64 n = first, walked = 0; rest > 0; ++walked) {
      if (n < 1 || n > pages || walked > pages) return false;
      qint64 held = 0;
      const QByteArray page = rawPage(n, &held);
      if (held < 4 + qMin(rest, usable - 4)) return false;
      rest -= usable - 4;
      n = be32(page.constData());
    }
    return true;
  }

  // Leaves out of a b-tree page's cell list each cell that the file does
  // not hold whole: its pointer, header or payload on the page past the
  // bytes held, or its overflow pages past the end of the file.
  void dropCellsPastTheEnd(QByteArray* page, int header, qint64 held) {
    const char* p = page->constData();
    if (header + 8 > page->size()) return;
    const int type = quint8(p[header]);
    if (type != 0x02 && type != 0x05 && type != 0x0A && type != 0x0D) return;
    const int array = header + (type == 0x02 || type == 0x05 ? 12 : 8);
    if (held < array) {
      // Not even the page's header is there: nothing on it can be read.
      page->fill('\0');
      return;
    }
    const int cells = int(be16(p + header + 3));
    QSet<int> lost;
    for (int i = 0; i < cells; ++i) {
      if (array + 2 * i + 2 > held) {
        lost.insert(i);
        continue;
      }
      const int at = int(be16(p + array + 2 * i));
      if (at < array || at >= page->size()) continue;  // the recovery passes over such a cell itself
      const CellSpan span = cellSpan(*page, type, at);
      if (span.end < 0 || span.end > held ||
          (span.payload > span.local && !overflowHeld(be32(p + span.end - 4), span.payload - span.local)))
        lost.insert(i);
    }
    if (!lost.isEmpty()) dropCells(page, header, lost);
  }

  // Notes the last committed frame of each page: frames count while their
  // salt is the log's and their checksums hold, up to the last commit.
  void readLog() {
    frames_.clear();
    logPages_ = 0;
    log_.close();
    log_.setFileName(logPath_);
    if (!log_.open(QIODevice::ReadOnly)) return;
    const QByteArray head = log_.read(32);
    if (head.size() < 32) return;
    const char* h = head.constData();
    const quint32 magic = be32(h);
    if ((magic & ~1u) != 0x377f0682u || be32(h + 8) != quint32(size_)) return;
    const bool bigEndian = magic & 1;
    quint32 s1 = 0, s2 = 0;
    logChecksum(bigEndian, h, 24, &s1, &s2);
    if (s1 != be32(h + 24) || s2 != be32(h + 28)) return;
    QHash<qint64, qint64> pending;
    for (qint64 at = 32;; at += 24 + size_) {
      const QByteArray frame = log_.read(24 + size_);
      if (frame.size() < 24 + size_) break;
      const char* f = frame.constData();
      if (std::memcmp(f + 8, h + 16, 8) != 0) break;
      logChecksum(bigEndian, f, 8, &s1, &s2);
      logChecksum(bigEndian, f + 24, size_, &s1, &s2);
      if (s1 != be32(f + 16) || s2 != be32(f + 20) || be32(f) == 0) break;
      pending.insert(be32(f), at);
      if (be32(f + 4) != 0) {  // a commit: its size of the file in pages
        frames_.insert(pending);
        pending.clear();
        logPages_ = be32(f + 4);
      }
    }
  }

  QFile file_;
  QString logPath_;
  QFile log_;
  int size_ = 0;
  int reserved_ = 0;
  QHash<qint64, qint64> frames_;  // page → offset of its last committed frame in the log
  qint64 logPages_ = 0;
  QHash<qint64, QSet<int>> hidden_;  // page → cells left out
};

// "sqlite_dbpage" as the recovery extension reads it: (pgno, data, schema
// hidden), one row per page of "main", read-only.
struct PageTable {
  sqlite3_vtab base;
  sqlite3* db;
  PageFile* file;
};

struct PageCursor {
  sqlite3_vtab_cursor base;
  qint64 page;
  qint64 last;
};

int pageConnect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char**) {
  const int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(pgno INTEGER PRIMARY KEY, data BLOB, schema HIDDEN)");
  if (rc != SQLITE_OK) return rc;
  auto* table = static_cast<PageTable*>(sqlite3_malloc(sizeof(PageTable)));
  if (!table) return SQLITE_NOMEM;
  std::memset(table, 0, sizeof(PageTable));
  table->db = db;
  table->file = static_cast<PageFile*>(aux);
  *out = &table->base;
  return SQLITE_OK;
}

int pageDisconnect(sqlite3_vtab* table) {
  sqlite3_free(table);
  return SQLITE_OK;
}

// idxNum: 1 the schema is given, 2 the page number is given.
int pageBestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
  int schema = -1, page = -1;
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
    if (c.iColumn == 2) schema = i;
    if (c.iColumn == 0 || c.iColumn == -1) page = i;
  }
  int arg = 0;
  if (schema >= 0) {
    info->aConstraintUsage[schema].argvIndex = ++arg;
    info->aConstraintUsage[schema].omit = 1;
    info->idxNum |= 1;
  }
  if (page >= 0) {
    info->aConstraintUsage[page].argvIndex = ++arg;
    info->aConstraintUsage[page].omit = 1;
    info->idxNum |= 2;
    info->estimatedCost = 1;
    info->estimatedRows = 1;
    info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
  } else {
    info->estimatedCost = 1e6;
  }
  return SQLITE_OK;
}

int pageOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
  auto* cursor = static_cast<PageCursor*>(sqlite3_malloc(sizeof(PageCursor)));
  if (!cursor) return SQLITE_NOMEM;
  std::memset(cursor, 0, sizeof(PageCursor));
  *out = &cursor->base;
  return SQLITE_OK;
}

int pageClose(sqlite3_vtab_cursor* cursor) {
  sqlite3_free(cursor);
  return SQLITE_OK;
}

int pageFilter(sqlite3_vtab_cursor* base, int idxNum, const char*, int argc, sqlite3_value** argv) {
  auto* cursor = reinterpret_cast<PageCursor*>(base);
  auto* table = reinterpret_cast<PageTable*>(base->pVtab);
  if (idxNum & 1) {
    const auto* schema = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    if (schema && std::strcmp(schema, "main") != 0) {
      table->base.zErrMsg = sqlite3_mprintf("no pages of the schema %s", schema);
      return SQLITE_ERROR;
    }
  }
  // The page size the connection uses: the file's, or the one worked out
  // from the pages when the file's own field is damaged.
  if (!table->file->hasPageSize()) {
    sqlite3_stmt* stmt = nullptr;
    int size = 0;
    if (sqlite3_prepare_v2(table->db, "PRAGMA main.page_size", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      size = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    if (size < 512 || size > 65536) {
      table->base.zErrMsg = sqlite3_mprintf("the page size cannot be read");
      return SQLITE_CORRUPT;
    }
    table->file->setPageSize(size);
  }
  const qint64 count = table->file->pageCount();
  if (idxNum & 2) {
    cursor->page = sqlite3_value_int64(argv[argc - 1]);
    cursor->last = cursor->page >= 1 && cursor->page <= count ? cursor->page : 0;
  } else {
    cursor->page = 1;
    cursor->last = count;
  }
  return SQLITE_OK;
}

int pageNext(sqlite3_vtab_cursor* base) {
  ++reinterpret_cast<PageCursor*>(base)->page;
  return SQLITE_OK;
}

int pageEof(sqlite3_vtab_cursor* base) {
  const auto* cursor = reinterpret_cast<PageCursor*>(base);
  return cursor->page > cursor->last;
}

int pageColumn(sqlite3_vtab_cursor* base, sqlite3_context* context, int column) {
  auto* cursor = reinterpret_cast<PageCursor*>(base);
  if (column == 0) {
    sqlite3_result_int64(context, cursor->page);
  } else if (column == 1) {
    const QByteArray data = reinterpret_cast<PageTable*>(base->pVtab)->file->page(cursor->page);
    sqlite3_result_blob(context, data.constData(), int(data.size()), SQLITE_TRANSIENT);
  } else {
    sqlite3_result_text(context, "main", -1, SQLITE_STATIC);
  }
  return SQLITE_OK;
}

int pageRowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid) {
  *rowid = reinterpret_cast<PageCursor*>(base)->page;
  return SQLITE_OK;
}

sqlite3_module pageModule() {
  sqlite3_module m;
  std::memset(&m, 0, sizeof m);
  m.xConnect = pageConnect;  // no xCreate: a table of its own name only
  m.xBestIndex = pageBestIndex;
  m.xDisconnect = pageDisconnect;
  m.xDestroy = pageDisconnect;
  m.xOpen = pageOpen;
  m.xClose = pageClose;
  m.xFilter = pageFilter;
  m.xNext = pageNext;
  m.xEof = pageEof;
  m.xColumn = pageColumn;
  m.xRowid = pageRowid;
  return m;
}

const sqlite3_module kPageModule = pageModule();

// Reads the list of tables from its pages and hides the entries that are not
// to be believed. Nothing is hidden when the list cannot be read here (a
// damaged page size is worked out only by the recovery itself).
void passOverDoubtfulSchemaEntries(sqlite3* in, PageFile* file, const SqlPageRecovery::SchemaCheck& believe) {
  // A garbled entry would stop SQLite reading the list of tables at all.
  sqlite3_exec(in, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr);
  if (sqlite3_dbdata_init(in, nullptr, nullptr) != SQLITE_OK) return;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(in,
                         "WITH RECURSIVE pages(p) AS (SELECT 1 UNION SELECT child FROM sqlite_dbptr, pages "
                         "WHERE sqlite_dbptr.pgno = pages.p) "
                         "SELECT pgno, cell, field, value FROM sqlite_dbdata "
                         "WHERE pgno IN (SELECT p FROM pages) AND field BETWEEN 0 AND 4 ORDER BY pgno, cell, field",
                         -1, &stmt, nullptr) == SQLITE_OK) {
    qint64 page = -1;
    int cell = -1;
    QString fields[5];
    auto judge = [&] {
      if (page >= 0 && !believe(fields[0], fields[1], fields[4])) file->hideCell(page, cell);
    };
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const qint64 p = sqlite3_column_int64(stmt, 0);
      const int c = sqlite3_column_int(stmt, 1);
      if (p != page || c != cell) {
        judge();
        page = p;
        cell = c;
        for (QString& f : fields) f.clear();
      }
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3));
      fields[sqlite3_column_int(stmt, 2)] = QString::fromUtf8(text ? text : "");
    }
    judge();
  }
  sqlite3_finalize(stmt);
  file->forgetPageSize();
}

}  // namespace

QString SqlPageRecovery::recover(const QString& damagedPath, const QString& outputPath, const QString& lostAndFound,
                                 const SchemaCheck& believe, int* code) {
  QString why;
  if (code) *code = 0;
  sqlite3* in = nullptr;
  if (sqlite3_open_v2(damagedPath.toUtf8().constData(), &in, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    why = in ? QString::fromUtf8(sqlite3_errmsg(in)) : QStringLiteral("the file cannot be opened");
    sqlite3_close_v2(in);
    return why;
  }
  auto* file = new PageFile(damagedPath);
  if (sqlite3_create_module_v2(in, "sqlite_dbpage", &kPageModule, file,
                               [](void* file) { delete static_cast<PageFile*>(file); }) != SQLITE_OK) {
    why = QString::fromUtf8(sqlite3_errmsg(in));
    sqlite3_close_v2(in);
    return why;
  }
  if (believe) passOverDoubtfulSchemaEntries(in, file, believe);
  sqlite3_recover* recovery = sqlite3_recover_init(in, "main", outputPath.toUtf8().constData());
  const QByteArray table = lostAndFound.toUtf8();
  sqlite3_recover_config(recovery, SQLITE_RECOVER_LOST_AND_FOUND, const_cast<char*>(table.constData()));
  int on = 1;
  sqlite3_recover_config(recovery, SQLITE_RECOVER_ROWIDS, &on);
  if (sqlite3_recover_run(recovery) != SQLITE_OK) {
    why = QString::fromUtf8(sqlite3_recover_errmsg(recovery));
    if (code) *code = sqlite3_recover_errcode(recovery);
  }
  sqlite3_recover_finish(recovery);
  sqlite3_close_v2(in);
  return why;
}
