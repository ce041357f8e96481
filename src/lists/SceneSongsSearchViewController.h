#pragma once
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "views/SuggestionsListController.h"

class AddSongsListViewController;
class Button;
class SearchBar;
class View;

// The search page of the scene editor's add-stories panel: a search bar
// whose typing shows matching suggestion words, a panel of hot keywords
// twelve at a time with a button that turns to the next twelve, and an
// embedded add-stories list of type -4 that shows the results and adds the
// checked ones to the scene.
//
// The hot keywords come from the user default "hotKeywordsArray" (the
// keyword list as JSON text and its expiry); the page fetches them itself
// when that cache is missing or out of date. The suggestion words are the
// lines of the text resource "audio_search_keywords" when the app carries
// it, else the hot keywords.
class SceneSongsSearchViewController : public ViewController,
                                       public XmlRpcConnectionDelegate,
                                       public TopSearchListDelegate {
  Q_OBJECT
 public:
  // initWithFrame:withSceneId:
  SceneSongsSearchViewController(const QRectF& frame, const QString& sceneId, QObject* parent = nullptr);
  ~SceneSongsSearchViewController() override;

  QString idStr;
  QString sceneId;
  QRectF viewFrame;
  QList<QVariantMap> topSearchWordsArray;
  qint64 topPage = 1;
  qint64 topPageLen = 0;
  QString keywords;
  QPointer<SuggestionsListController> suggestionsListVC;  // suggestion kind 1
  QPointer<AddSongsListViewController> addSongsListVC;
  QPointer<SearchBar> songSearchBar;
  QPointer<TableView> suggestionTable;
  QPointer<View> addSongsListView;
  QPointer<View> topSearchWordsPanel;
  QList<QPointer<Button>> keywordButtons;  // tags 0..11
  QPointer<Button> changeButton;           // tag 12

  static constexpr int kWordsPerPage = 12;

  // The entries of a keyword page; sets topPageLen (and topPage 1 for a page
  // past the end).
  QList<QVariantMap> searchKeywordsByPage(qint64 page);
  void changeWithPage(qint64 page);
  void changeAction(Button* sender = nullptr);
  void TopSearchBtnAction(Button* sender);
  void SuggestionsListNowSearch(const QString& text) override;
  void showWordsPanel();
  // The search display: the suggestion table over the page while typing.
  void setSearchDisplayActive(bool active);
  bool isSearchDisplayActive() const;
  // The suggestion words that contain the text, regardless of case and accents.
  void showSuggestionsFor(const QString& text);
  // Fetches the hot keywords into "hotKeywordsArray".
  void loadHotKeywords();
  static bool hotKeywordsNeedRefresh();

  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;

 protected:
  void loadView() override;

 private:
  QStringList suggestionWords() const;
  QList<QVariantMap> cachedKeywords() const;
};
