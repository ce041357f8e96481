/*
 * Shows the stored keywords that contain the text being typed in a search bar and starts a search
 * for the one tapped. Either showSuggestions method works out the text, refilters the matches and
 * remembers the bar; a tapped row then goes to the delegate, back into that bar and out as a
 * notification. The table reads its rows from the same matches that a tap looks up, so the two
 * agree as long as each change is followed by a reload.
 */
#include "views/SuggestionsListController.h"

#include <QFile>

#include "platform/NotificationCenter.h"
#include "platform/TextFolding.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/View.h"

namespace {
QString g_resourcePath;
const QString kDefaultResource = QStringLiteral(":/text/audio_search_keywords.txt");
}  // namespace

SuggestionsListController::SuggestionsListController(const QStringList& strings, quint64 type, QObject* parent)
    : ViewController(parent), stringsArray(strings), suggestionType(qint64(type)) {}

void SuggestionsListController::setKeywordResourcePath(const QString& path) { g_resourcePath = path; }

QString SuggestionsListController::keywordResourcePath() {
  return g_resourcePath.isEmpty() ? kDefaultResource : g_resourcePath;
}

// Cuts ",1" wherever it occurs in a line, not just at the end: "moon,1" gives "moon", but
// "moon,12" gives "moon2". A final newline leaves an empty last entry.
QStringList SuggestionsListController::keywordListFrom(const QString& text) {
  QStringList list = text.split(QLatin1Char('\n'));
  for (QString& line : list) line.remove(QStringLiteral(",1"));
  return list;
}

// An unreadable file gives nullopt, while an empty one gives a list with one empty string.
std::optional<QStringList> SuggestionsListController::keywordList() {
  QFile file(keywordResourcePath());
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return keywordListFrom(QString::fromUtf8(file.readAll()));
}

void SuggestionsListController::loadView() {
  auto* table = new TableView(QRectF(0, 0, 730, 588));
  table->setObjectName(QStringLiteral("suggestionsTable"));
  table->setDataSource(this);
  table->setTableDelegate(this);
  table->setTableFooterView(new View(QRectF(0, 0, 730, 0)));
  setView(table);
}

TableView* SuggestionsListController::tableView() { return static_cast<TableView*>(view()); }

void SuggestionsListController::showSuggestionsForSearchBar(SearchBar* bar, int from, int length,
                                                            const QString& replacement) {
  QString text = replacement;
  if (bar) {
    const QString current = bar->text();
    text = current;
    // Builds the text as it will be after the edit: "car" with from 3, length 0 and replacement
    // "t" gives "cart". The start is clamped to the current text.
    text.replace(qBound(0, from, int(current.size())), length, replacement);
  }
  matchString(text);
  activeSearchBar = bar;
}

void SuggestionsListController::showSuggestionsForSearchBarforIOS7(SearchBar* bar, const QString& text) {
  // The bar's own text wins; the argument counts only without a bar.
  matchString(bar ? bar->text() : text);
  activeSearchBar = bar;
}

void SuggestionsListController::matchString(const QString& text) {
  matchedStrings.clear();
  if (!text.isEmpty()) {
    const QString part = TextFolding::fold(text);
    for (const QString& keyword : stringsArray)
      if (TextFolding::fold(keyword).contains(part)) matchedStrings << keyword;
  }
  // Before the view is loaded there is no table to refresh; the matches are kept for when it
  // appears.
  if (isViewLoaded()) tableView()->reloadData();
}

TableViewCell* SuggestionsListController::cellForRowAtIndexPath(TableView* table, const IndexPath& path) {
  auto* cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("SuggestionCell"));
  Label* label = nullptr;
  if (!cell) {
    cell = new TableViewCell(TableViewCell::Style::Default, QStringLiteral("SuggestionCell"));
    cell->setBackgroundColor(UIColor::clear());
    label = new Label(QRectF(15, 0, 700, 55), cell->contentView());
    label->setObjectName(QStringLiteral("textLabel"));
    label->setFont(UIFont::systemFont(18));
    label->setTextColor(UIColor::rgb255(74, 90, 106));
    label->show();
  } else {
    label = cell->findChild<Label*>(QStringLiteral("textLabel"));
  }
  if (label && path.row < matchedStrings.size()) label->setText(matchedStrings.at(path.row));
  return cell;
}

void SuggestionsListController::didSelectRowAtIndexPath(TableView* table, const IndexPath& path) {
  if (table) table->deselectRowAtIndexPath(path, true);
  chooseRow(path.row);
}

void SuggestionsListController::chooseRow(qint64 row) {
  if (matchedStrings.isEmpty() || row < 0 || row >= matchedStrings.size() || !delegate_) return;
  // Copied, with a guarded pointer to the bar, because the delegate's search may refill the
  // matches or destroy the bar.
  const QString keyword = matchedStrings.at(row);
  QPointer<SearchBar> bar = activeSearchBar;
  delegate_->SuggestionsListNowSearch(keyword);
  if (bar) bar->setText(keyword);
  NotificationCenter::defaultCenter().post(Notifications::ChangeSearchDisplayControllerActive, this,
                                           {{QStringLiteral("kind"), suggestionType}});
  if (bar) {
    // Set again so that the keyword stands even if an observer of the notification changed the
    // text.
    bar->setText(keyword);
    bar->resignFirstResponder();
  }
  Analytics::event(QStringLiteral("search"), QStringLiteral("search_suggestions"));
}
