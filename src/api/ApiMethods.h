#pragma once
#include <QList>
#include <QString>
#include <utility>

// Every server method the app calls, with whose it is.
//  - Account: the answer is the signed-in family's (or changes its state, or
//    opens its session). It belongs to the family session it was sent under
//    and is dropped, before any screen sees it, once that session has ended.
//  - Catalogue: the answer is the same for every family (the catalogue, the
//    device, documents, rankings); it is delivered across a change of family.
// A method not listed counts as the account's.
class ApiMethods {
 public:
  enum class Kind { Account, Catalogue };
  static Kind kindOf(const QString& method);
  // The whole table, in the order of the server's namespaces.
  static const QList<std::pair<QString, Kind>>& all();
};
