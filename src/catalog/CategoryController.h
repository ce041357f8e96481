#pragma once
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "views/ErrorPageView.h"

class Button;
class Label;

// A pane of the store front's stack (820 x 624): a grid of rounded picture
// buttons with names, four to a row, under a 124-point picture head. Three
// modes: the top lists ("wenlo.getToplist"), the topics
// ("wenlo.getAudioTopics", the first 20) and the child categories of one
// store-front category (handed over, no request). A tap opens the entry's
// story list on the store front's stack (notification "PSSViewController",
// the pane under "pane" in the user info).
class CategoryController : public ViewController, public XmlRpcConnectionDelegate, public ErrorPageViewDelegate {
  Q_OBJECT
 public:
  // "topList" or "topicList".
  explicit CategoryController(const QString& listType, QObject* parent = nullptr);
  // A store-front category record and its child categories.
  CategoryController(const QVariantMap& parentCategory, const QVariantList& catArray, QObject* parent = nullptr);

  QString listType;  // empty in the sub-category mode
  QVariantList catListArray;
  QString parentBannerURL;
  QPointer<View> headView;
  QPointer<ScrollView> categoryView;
  QPointer<ErrorPageView> errorPage;

  void loadTopLists();
  void loadTopicLists();
  void reloadHeadView();
  void reloadCategoryView();
  void pushTopSongList(Button* sender);
  void pushTopicSongList(Button* sender);
  void pushCatSongList(Button* sender);
  Button* creatTopBtnWithImageURL(const QString& url, const QRectF& frame);
  Label* creatTopNameWithTitel(const QString& title, const QRectF& frame);

  // Where entry i of the grid goes (the picture button; the name lies under it).
  static QRectF frameForEntry(int i);
  // The grid's scroll height for a number of entries.
  static qreal contentHeightFor(int entries);

  // ErrorPageViewDelegate
  QWidget* viewToShowErrorPage() override;
  void resendRequest() override;
  // XmlRpcConnectionDelegate
  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;

  static constexpr int kEntryTagBase = 500;

 protected:
  void loadView() override;

 private:
  bool isTopList() const { return listType == QLatin1String("topList"); }
  bool isTopicList() const { return listType == QLatin1String("topicList"); }
  void showProgress();
  void showErrorPage(qint64 kind);
  void postPane(ViewController* pane);
};
