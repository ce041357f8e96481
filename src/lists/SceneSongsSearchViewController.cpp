/*
 * Runs a search page that switches between three layers: hot keywords, search results and
 * suggestions while typing. Typed text, a tapped keyword and a chosen suggestion all lead to
 * SuggestionsListNowSearch, which hands the text to the embedded list and has it send the request.
 * Which layer shows is not kept in a separate state: the hidden flags of the suggestion table and
 * the result view are the state, so code that hides or shows them also changes what the page does
 * next. Hot keywords are drawn from the cache at once and again when a fetch succeeds.
 */
#include "lists/SceneSongsSearchViewController.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include "api/ApiQivGetHotKeywordsHelper.h"
#include "catalog/StoryPaging.h"
#include "app/AppDelegate.h"
#include "lists/AddSongsListViewController.h"
#include "model/ServerValue.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "store/QivConfigUtil.h"

namespace {
const QString kCacheKey = QString::fromLatin1(QivConfigUtil::kHotKeywordsArray);
const QColor kTint = UIColor::rgbF(0.96, 1, 1);

}  // namespace

// Just keeps its arguments; the views and the embedded controllers are made in loadView.
SceneSongsSearchViewController::SceneSongsSearchViewController(const QRectF& frame, const QString& sceneId,
                                                               QObject* parent)
    : ViewController(parent), idStr(sceneId), viewFrame(frame) {}

SceneSongsSearchViewController::~SceneSongsSearchViewController() {
  // Ends the observation that loadView registers under this object.
  NotificationCenter::defaultCenter().removeObserver(this);
}

void SceneSongsSearchViewController::loadView() {
  topPage = 1;
  auto* v = new View(viewFrame);
  v->setObjectName(QStringLiteral("sceneSongsSearch"));
  v->setBackgroundColor(UIColor::rgb255(246, 254, 255));
  setView(v);
  // Has to be set before the embedded list is created below, which receives it.
  sceneId = idStr;
  const qreal w = viewFrame.width(), h = viewFrame.height();

  // Holds the keyword panel and the result list one over the other, below the 44-high search bar.
  addSongsListView = new View(QRectF(0, 44, w, h - 44), v);
  addSongsListView->setObjectName(QStringLiteral("addSongsListView"));
  addSongsListView->setBackgroundColor(Qt::transparent);

  songSearchBar = new SearchBar(QRectF(0, 0, w, 44), v);
  songSearchBar->setObjectName(QStringLiteral("songSearchBar"));
  songSearchBar->setBackgroundColor(kTint);
  songSearchBar->setBorder(1, kTint);
  songSearchBar->setPlaceholder(QStringLiteral("搜索故事"));
  songSearchBar->setShowsCancelButton(true);
  // The callbacks hold this guarded pointer, so a call that comes after the page is gone finds
  // null and returns.
  QPointer<SceneSongsSearchViewController> self(this);
  // With the keywords showing there is no search to end: Escape goes on to
  // the panel around the page.
  songSearchBar->setCancelAnswersEscapeWhile([self] {
    return self && !(self->topSearchWordsPanel && self->topSearchWordsPanel->isVisible());
  });
  songSearchBar->onBeginEditing = [self](SearchBar* bar) {
    if (!self) return;
    if (self->addSongsListVC && self->addSongsListVC->isViewLoaded())
      ProgressHUD::hideHUDForView(self->addSongsListVC->view(), false);
    // Editing that begins while the suggestions already show keeps the typed text; the steps below
    // would clear it.
    if (self->isSearchDisplayActive()) return;
    self->setSearchDisplayActive(true);
    if (self->addSongsListVC && self->addSongsListVC->tableView) self->addSongsListVC->tableView->hide();
    if (self->topSearchWordsPanel) self->topSearchWordsPanel->hide();
    if (self->addSongsListVC && self->addSongsListVC->errorPage)
      View::removeFromSuperview(self->addSongsListVC->errorPage);
    bar->setText(QString());
  };
  songSearchBar->onTextChanged = [self](SearchBar*, const QString& text) {
    // Only typing shows suggestions; a text put into the bar does not.
    if (self && self->isSearchDisplayActive()) self->showSuggestionsFor(text);
  };
  songSearchBar->onSearchButtonClicked = [self](SearchBar* bar) {
    if (!self) return;
    // Read before editing ends and put back once the search display is off, so the bar shows the
    // text that is being searched.
    const QString text = bar->text();
    bar->resignFirstResponder();
    self->setSearchDisplayActive(false);
    bar->setText(text);
    self->SuggestionsListNowSearch(text);
    Analytics::event(QStringLiteral("search"), QStringLiteral("search_userInput"));
  };
  songSearchBar->onCancelButtonClicked = [self](SearchBar* bar) {
    if (!self) return;
    bar->resignFirstResponder();
    self->showWordsPanel();
  };

  // The keyword panel.
  topSearchWordsPanel = new View(QRectF(0, 0, w, h - 44), addSongsListView);
  topSearchWordsPanel->setObjectName(QStringLiteral("topSearchWordsPanel"));
  topSearchWordsPanel->setBackgroundColor(Qt::transparent);
  // Three buttons of 154 plus side margins of 25 take 512; the rest is split into two gaps, also
  // used between the rows. For w = 560 the gap is 24, the columns start at 25, 203 and 381, and
  // the last ends at 535, 25 from the edge. Below 512 the gap turns negative and the buttons
  // overlap.
  const qreal gap = (w - 512) / 2;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 3; ++j) {
      auto* b = new Button(QRectF(25 + j * (154 + gap), 20 + i * (43 + gap), 154, 43), topSearchWordsPanel);
      // Numbered row by row, so row 2, column 1 gives 7. The tag equals the button's index in
      // keywordButtons, which changeWithPage uses to match words to buttons.
      b->setTag(i * 3 + j);
      b->setObjectName(QStringLiteral("keyword_%1").arg(i * 3 + j));
      b->setBackgroundImage(UIImage::named(QStringLiteral("addSongSceneView_mostSearchedBtn")), Button::Normal);
      b->setBackgroundImage(UIImage::named(QStringLiteral("addSongSceneView_mostSearchedBtn_Highlighted")),
                            Button::Highlighted);
      b->setTitleColor(UIColor::grey(0.52));
      b->setTitleFont(UIFont::systemFont(16));
      b->addTarget(this, [this](Button* s) { TopSearchBtnAction(s); });
      keywordButtons << b;
    }
  }
  changeButton = new Button(QRectF((w - 178) / 2, 300, 178, 49), topSearchWordsPanel);
  changeButton->setTag(12);
  changeButton->setObjectName(QStringLiteral("changeButton"));
  changeButton->setBackgroundImage(UIImage::named(QStringLiteral("addSongSceneView_change")));
  changeButton->addTarget(this, [this](Button* b) { changeAction(b); });
  // Needs the twelve buttons and changeButton in place. It fills them from the cache, so keywords
  // can show before an answer arrives.
  changeWithPage(topPage);

  // The embedded result list.
  addSongsListVC = new AddSongsListViewController(QRectF(0, 0, w, h - 44), -4, sceneId);
  addChildViewController(addSongsListVC);
  View::addSubviewTo(addSongsListView, addSongsListVC->view());
  // Starts hidden, which setSearchDisplayActive reads as "no results yet" when it decides whether
  // to bring the keyword panel back.
  addSongsListVC->view()->hide();
  addSongsListView->lower();

  // The suggestions, over everything while typing.
  suggestionsListVC = new SuggestionsListController(suggestionWords(), 1);
  suggestionsListVC->setDelegate(this);
  addChildViewController(suggestionsListVC);
  suggestionTable = suggestionsListVC->tableView();
  suggestionTable->setObjectName(QStringLiteral("suggestionTable"));
  View::addSubviewTo(v, suggestionTable);
  View::setFrameOf(suggestionTable, QRectF(22, 44, w - 90, h - 44));
  suggestionTable->setBackgroundColor(kTint);
  suggestionTable->setSeparatorColor(UIColor::rgbF(217 / 255.0, 238 / 255.0, 239 / 255.0));
  suggestionTable->hide();
  // A chosen suggestion ends the search display.
  NotificationCenter::defaultCenter().addObserver(
      this, Notifications::ChangeSearchDisplayControllerActive, [self](const Notification& n) {
        // Kind 1 is the kind this page gave its suggestion list above. Other kinds are ignored, as
        // is a missing one, which reads as 0.
        if (self && n.userInfo.value(QStringLiteral("kind")).toLongLong() == 1) self->setSearchDisplayActive(false);
      });

  // Comes last because the answer updates the buttons and the suggestion list created above.
  if (hotKeywordsNeedRefresh()) loadHotKeywords();
}

// --- hot keywords ------------------------------------------------------------------------------------

QList<QVariantMap> SceneSongsSearchViewController::cachedKeywords() const {
  // The first element is the JSON text. A missing entry or text that is not a JSON array gives an
  // empty list, and array elements that are not objects are skipped.
  const QVariantList stored = UserDefaults::standard().arrayForKey(kCacheKey);
  if (stored.isEmpty()) return {};
  const QJsonDocument doc = QJsonDocument::fromJson(stored.at(0).toString().toUtf8());
  if (!doc.isArray()) return {};
  QList<QVariantMap> out;
  for (const QJsonValue& v : doc.array())
    if (v.isObject()) out << v.toObject().toVariantMap();
  return out;
}

bool SceneSongsSearchViewController::hotKeywordsNeedRefresh() { return AppDelegate::isUpdatehotkeywords(); }

QList<QVariantMap> SceneSongsSearchViewController::searchKeywordsByPage(qint64 page) {
  const QList<QVariantMap> all = cachedKeywords();
  if (all.isEmpty()) {
    // Back to page 1, so that keywords fetched later show from the start.
    topPageLen = 0;
    topPage = 1;
    return {};
  }
  // Rounds up: 30 keywords give (30 + 11) / 12 = 3 pages. Page 3 starts at 24 and has min(12, 30 -
  // 24) = 6 entries; page 4 goes back to page 1. A valid page leaves topPage alone, so the caller
  // keeps it in step.
  const qint64 pages = (all.size() + kWordsPerPage - 1) / kWordsPerPage;
  if (page > pages || page < 1) {
    topPage = 1;
    page = 1;
  }
  const qint64 start = (page - 1) * kWordsPerPage;
  topPageLen = qMin<qint64>(kWordsPerPage, all.size() - start);
  return all.mid(start, topPageLen);
}

void SceneSongsSearchViewController::changeWithPage(qint64 page) {
  topSearchWordsArray = searchKeywordsByPage(page);
  // Without keywords the panel stays blank, change button included, until a later call finds some.
  if (topSearchWordsArray.isEmpty()) {
    for (const auto& b : keywordButtons)
      if (b) b->hide();
    if (changeButton) changeButton->hide();
    return;
  }
  for (int t = 0; t < keywordButtons.size(); ++t) {
    Button* b = keywordButtons.at(t);
    if (!b) continue;
    // topPageLen was just set by searchKeywordsByPage to the length of this page, so the index
    // stays inside topSearchWordsArray. Buttons past a short page are hidden.
    if (t < topPageLen) {
      b->setTitle(topSearchWordsArray.at(t).value(QStringLiteral("qiv_keyword")).toString());
      b->show();
    } else {
      b->hide();
    }
  }
  if (changeButton) changeButton->show();
}

void SceneSongsSearchViewController::changeAction(Button*) {
  if (topSearchWordsArray.isEmpty()) return;
  // May step past the last page; searchKeywordsByPage then sets topPage back to 1. With 30
  // keywords repeated taps show pages 2, 3, 1, and with twelve or fewer the same page stays.
  ++topPage;
  changeWithPage(topPage);
}

void SceneSongsSearchViewController::TopSearchBtnAction(Button* sender) {
  if (!sender) return;
  // Before the search, because ending the search display can show the keyword panel again, and
  // SuggestionsListNowSearch then hides it.
  setSearchDisplayActive(false);
  const QString word = sender->currentTitle();
  SuggestionsListNowSearch(word);
  if (songSearchBar) songSearchBar->setText(word);
  Analytics::event(QStringLiteral("search"), QStringLiteral("search_hotKeyword"));
}

void SceneSongsSearchViewController::loadHotKeywords() {
  ApiQivGetHotKeywordsHelper call(ApiBaseHelper::kRequestType);
  call.addParam(QStringLiteral("audio-search"), QStringLiteral("keyword_type"));
  auto* relay = new StoryPaging::PageCall(this, this);
  // When the request cannot be sent, the relay is deleted here and the page keeps the keywords it
  // has.
  if (!call.sendRequestWithXMLDelegate(relay)) delete relay;
}

void SceneSongsSearchViewController::requestDidReceiveResponse(const XmlRpcRequest&, const XmlRpcResponse& response) {
  ApiQivGetHotKeywordsHelper answer(ApiBaseHelper::kResponseType);
  answer.setResponse(response);
  // A fault, a bad HTTP status or a non-zero return code leaves the cache and the buttons as they
  // were.
  if (response.isFault() || answer.checkHttpResponse() != 0 || answer.retcode() != 0) return;
  const QVariantList keywords = answer.resultMap().value(QStringLiteral("keywords")).toList();
  AppDelegate::saveHotKeywordsArrayFrom(keywords);
  // Reads back what was saved, as the buttons are filled from the cache and not from the answer.
  // If nothing usable is there, the present buttons stay.
  if (cachedKeywords().isEmpty()) return;
  // Stays on the user's current page, unless the new list is too short for it; then page 1 shows.
  changeWithPage(topPage);
  // Fills only an empty suggestion list; words already in use are not exchanged.
  if (suggestionsListVC && suggestionsListVC->stringsArray.isEmpty()) suggestionsListVC->stringsArray = suggestionWords();
}

void SceneSongsSearchViewController::requestDidFailWithError(const XmlRpcRequest&, const NetworkError& error) {
  // Failures are only logged: the code of an HTTP error, or "null" for one of the URL domain. The
  // time is logged for other errors too, and the user sees no message from this page.
  if (error.isHttp()) Analytics::event(QStringLiteral("http_request_code"), QString::number(error.code()));
  else if (error.domain() == NetworkError::kURLDomain) Analytics::event(QStringLiteral("http_request_code"), QStringLiteral("null"));
  Analytics::event(QStringLiteral("http_request_errortime"), QivConfigUtil::timeIntervalHalfhour());
}

// --- searching ---------------------------------------------------------------------------------------

void SceneSongsSearchViewController::SuggestionsListNowSearch(const QString& text) {
  // Also the delegate call of the suggestion list, so a chosen suggestion searches the same way as
  // typed text.
  keywords = text;
  if (addSongsListView) addSongsListView->show();
  if (topSearchWordsPanel) topSearchWordsPanel->hide();
  if (!addSongsListVC) return;
  addSongsListVC->view()->show();
  addSongsListVC->view()->raise();
  // Keyword and page must be set before the send. Page 1 makes it a new search and not a
  // continuation of the last one.
  addSongsListVC->keyword = keywords;
  addSongsListVC->requestPage = 1;
  addSongsListVC->sendSearchRequestWithKeywords();
}

void SceneSongsSearchViewController::showWordsPanel() {
  if (addSongsListVC) {
    addSongsListVC->resetList();
    // Hidden before the search display ends below, so that setSearchDisplayActive finds no results
    // showing and leaves the keyword panel up.
    addSongsListVC->view()->hide();
  }
  if (songSearchBar) songSearchBar->setText(QString());
  if (addSongsListView) addSongsListView->show();
  if (topSearchWordsPanel) {
    topSearchWordsPanel->show();
    topSearchWordsPanel->raise();
  }
  setSearchDisplayActive(false);
}

// --- suggestions --------------------------------------------------------------------------------------

QStringList SceneSongsSearchViewController::suggestionWords() const {
  if (const auto words = SuggestionsListController::keywordList()) return *words;
  // Without the word list the hot keywords serve.
  QStringList out;
  for (const QVariantMap& entry : cachedKeywords()) {
    // Entries without a keyword text are left out, so no blank suggestion is offered.
    const QString w = entry.value(QStringLiteral("qiv_keyword")).toString();
    if (!w.isEmpty()) out << w;
  }
  return out;
}

void SceneSongsSearchViewController::setSearchDisplayActive(bool active) {
  if (!suggestionTable) return;
  if (active) {
    if (topSearchWordsPanel) topSearchWordsPanel->hide();
    if (suggestionsListVC) suggestionsListVC->matchString(QString());
    suggestionTable->show();
    suggestionTable->raise();
  } else {
    suggestionTable->hide();
    // Back to whatever the page showed.
    if (addSongsListVC && addSongsListVC->tableView) addSongsListVC->tableView->show();
    // If the result view is hidden, no search is on show and the keyword panel returns. Otherwise
    // the results stay and the panel remains hidden.
    if (addSongsListVC && addSongsListVC->view()->isHidden() && topSearchWordsPanel) topSearchWordsPanel->show();
  }
}

// isHidden() and not isVisible(): Qt's isVisible() is also false while a parent is not shown,
// whereas this asks only whether the table itself was hidden.
bool SceneSongsSearchViewController::isSearchDisplayActive() const { return suggestionTable && !suggestionTable->isHidden(); }

void SceneSongsSearchViewController::showSuggestionsFor(const QString& text) {
  if (!suggestionsListVC) return;
  suggestionsListVC->showSuggestionsForSearchBarforIOS7(songSearchBar, text);
  // New matches start at the top, even if the user had scrolled down the previous ones. The table
  // must exist here; onTextChanged makes sure of that by calling only while
  // isSearchDisplayActive() is true.
  if (!suggestionsListVC->matchedStrings.isEmpty()) suggestionTable->setContentOffset(QPointF(0, 0), false);
}
