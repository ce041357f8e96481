#pragma once
#include <QPointer>
#include <QStringList>
#include <optional>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class SearchBar;

// The owner of a suggestion table: it searches for the chosen keyword.
class TopSearchListDelegate {
 public:
  virtual ~TopSearchListDelegate() = default;
  virtual void SuggestionsListNowSearch(const QString& keyword) = 0;
};

// The suggestions under a search bar: a fixed keyword list, of which the
// keywords that contain the typed text (ignoring case and diacritics) are
// listed in list order. A tap hands the keyword to the owner, puts it in the
// bar, ends the owner's search display ("ChangeSearchDisplayControllerActive"
// with the owner's kind) and takes the keyboard away. Kinds: 0 the store
// search page, 1 the scene song search.
class SuggestionsListController : public ViewController, public TableViewDataSource, public TableViewDelegate {
  Q_OBJECT
 public:
  SuggestionsListController(const QStringList& strings, quint64 type, QObject* parent = nullptr);

  // The application's keyword list: the lines of "audio_search_keywords.txt"
  // with every ",1" removed, in file order, empty lines kept. None when the
  // resource cannot be read.
  static std::optional<QStringList> keywordList();
  static QStringList keywordListFrom(const QString& text);
  // Where the resource is read from (tests point it elsewhere; empty: the
  // application's own).
  static void setKeywordResourcePath(const QString& path);
  static QString keywordResourcePath();

  QStringList stringsArray;
  QStringList matchedStrings;
  qint64 suggestionType = 0;
  QPointer<SearchBar> activeSearchBar;
  void setDelegate(TopSearchListDelegate* d) { delegate_ = d; }
  TopSearchListDelegate* delegate() const { return delegate_; }

  // Before an edit: the bar's text with [from, from + length) replaced.
  void showSuggestionsForSearchBar(SearchBar* bar, int from, int length, const QString& replacement);
  // After an edit: the bar's text (the given text while the bar has none).
  void showSuggestionsForSearchBarforIOS7(SearchBar* bar, const QString& text);
  void matchString(const QString& text);
  // A tap on a suggestion.
  void chooseRow(qint64 row);

  TableView* tableView();
  qint64 numberOfRowsInSection(TableView*, qint64) override { return matchedStrings.size(); }
  TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& path) override;
  qreal heightForRowAtIndexPath(TableView*, const IndexPath&) override { return 55; }
  void didSelectRowAtIndexPath(TableView* table, const IndexPath& path) override;

 protected:
  void loadView() override;

 private:
  TopSearchListDelegate* delegate_ = nullptr;
};
