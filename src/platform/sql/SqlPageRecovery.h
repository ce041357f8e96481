#pragma once
#include <QString>
#include <functional>

// Copies what the pages of a damaged SQLite file still hold into a new file,
// with SQLite's own recovery extension (the shell's ".recover"): the schema
// as far as it can be read, and every row on a page that can be parsed, also
// on pages that no table reaches any more (a lost interior page, a file cut
// short). Rows whose table cannot be told go to the table lostAndFound of the
// new file: (rootpgno, pgno, nfield, id, c0, c1, ...), id being the row
// number (NULL for an index entry) and c0... the record's fields.
//
// The file's pages are read by a page table of our own: from the file, with
// the committed frames of its write-ahead log laid over them. A leaf of a
// table's tree holds its rows in row number order; the rows of a damaged
// leaf that break that order are left out. A page-size field that is
// damaged is worked out from the pages themselves.
//
// The damaged file (and its log) is opened read-only and left as it was.
class SqlPageRecovery {
 public:
  // Whether an entry of the file's list of tables (type, name, sql) can be
  // believed. An entry that cannot is passed over: the rows of its tree
  // count as rows whose table cannot be told.
  using SchemaCheck = std::function<bool(const QString& type, const QString& name, const QString& sql)>;

  // Writes outputPath, which must not exist. Answers an empty string, or
  // what stopped the recovery (the new file then holds nothing to keep);
  // *code is then SQLite's result code when it stopped while copying (a
  // full disk stops it there), 0 when it could not start on the damaged file.
  static QString recover(const QString& damagedPath, const QString& outputPath, const QString& lostAndFound,
                         const SchemaCheck& believe = {}, int* code = nullptr);
};
