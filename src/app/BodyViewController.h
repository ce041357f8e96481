#pragma once
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "model/Scene.h"
#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/ui/ViewController.h"

class AlertView;
class Button;
class ImageView;
class Label;
class ScrollViewDelay;
class TextField;
class View;
class WaitIndicator;
class WebView;

// The root pane of the mine tab (1024 x 624, the root of the hub's stacked
// panes): the child's card on the left, the shortcut panel and the scene
// shelf on the right, the first-launch scene overlay and the profile refresh.
// One source file per concern: this one (set-up, observers, the card),
// BodyViewControllerShelf.cpp (the shelf and its editing),
// BodyViewControllerFirstLaunch.cpp (scene loading and profile refresh) and
// BodyViewControllerShortcuts.cpp (shortcut panel and account page).
class BodyViewController : public ViewController, public XmlRpcConnectionDelegate {
  Q_OBJECT
 public:
  explicit BodyViewController(QObject* parent = nullptr);
  ~BodyViewController() override;

  // --- the child's card ------------------------------------------------------------
  QPointer<View> bodyLeftView;
  QPointer<View> bodyRightView;
  QPointer<Button> babyHeadIcon;
  QPointer<Label> nameLable;
  QPointer<Label> ageLable;
  QPointer<Label> loginStatusLabel;
  QPointer<ImageView> loginStatusLabelBg;

  void reloadBodyLeftView();
  void dressBodyLeftView();
  // Fills the card from the user defaults.
  void reloadBabyInfo();
  // "ReloadBabyInfo": recomputes "kid_age", then fills the card.
  void reloadBabyInfoNotification();
  // Recomputes the stored age text "kid_age" from "kid_birthday".
  void updateBabyInfo();
  // What the stored age text becomes for a birthday ("yyyy-MM-dd"; empty or
  // unreadable counts as today): the new text (none = the key is removed),
  // whether it stays unchanged, and whether the out-of-range toast shows.
  struct KidAge {
    bool keep = false;
    std::optional<QString> text;
    bool toast = false;
  };
  static KidAge kidAgeForBirthday(const QString& birthday);
  static QString outOfRangeToastText();  // "抱歉，你选择的生日已经超出预产期范围"
  void changeBabyFaceClick(Button* sender);
  void showSettingViewController();

  // --- the scene shelf -----------------------------------------------------------------
  QList<ScenePtr> sceneArray;  // shelf order, one entry per scene object
  qint64 sceneCount = 0;
  QPointer<ScrollViewDelay> sceneScrollView;
  QList<QPointer<View>> editViewArray;
  QList<QPointer<TextField>> sceneNameArray;
  QPointer<TextField> customNameText;
  QPointer<Button> addSceneBtn;
  bool editModel = false;

  // Appends a scene unless that very object is on the shelf already.
  void appendScene(const ScenePtr& scene);
  void dressSceneScrollView();
  void toShowSceneView(Button* sender);
  void toShowMoreSceneView(Button* sender);
  // The frame of tile i on the shelf.
  static QRectF tileFrame(qint64 index);
  static qreal shelfContentHeight(qint64 scenes);

  // --- shelf editing ---------------------------------------------------------------------
  void toShowEditView(Button* sender);
  void enterEditModel();
  void exitEditModel();
  void deleteScene(Button* sender);
  void renameScene(Button* sender);
  void addNomalScene();
  void addCustomScene();
  // The one answer handler of the delete, rename and new-name alerts.
  void alertViewClickedButtonAtIndex(AlertView* alert, int buttonIndex);
  // The confirm button of a name alert is enabled only with a name.
  static bool alertViewShouldEnableFirstOtherButton(const QString& title, const QString& text);
  // The name limit: a change of a text is accepted only when the result has
  // at most 10 UTF-16 code units.
  static bool textFieldShouldChangeCharacters(const QString& current, int rangeStart, int rangeLength,
                                              const QString& replacement);
  static constexpr int kMaxSceneNameLength = 10;
  void keyboardWillHide();
  // "dd" of today followed by the lower-case hex of a fresh 32-bit random number.
  static QString getCustomSceneId();
  QPointer<AlertView> currentAlert;  // the alert of this pane being shown

  // --- first-launch scene loading and profile refresh ----------------------------------
  enum class ScenesState { Waiting, EndOK, EndNoNetwork, EndTimeOut, EndNetError };
  QDateTime startGettingDataTime;
  bool getAudioScenesOK = false;
  ScenesState getAudioScenesState = ScenesState::Waiting;
  QPointer<View> getAudioScenesView;
  QPointer<ImageView> getAudioScenesWaitImg;
  QPointer<WaitIndicator> waitIndicator;
  QPointer<ImageView> getAudioScenesOKImg;
  QPointer<ImageView> getAudioScenesNoNetworkImg;
  QPointer<ImageView> getAudioScenesTimeOutImg;
  QPointer<ImageView> getAudioScenesNetErrorImg;
  QPointer<Button> getAudioScenesEndBtn;
  // Shown after a failure: closes the overlay without trying again.
  QPointer<Button> getAudioScenesLaterBtn;

  // Shows the waiting overlay over the root screen and asks for the scenes
  // of the child's age (the first-launch age screen calls it).
  void sendGetAudioScenesApi();
  void initGetAudioScenesView();
  void showGetAudioScenesState(ScenesState state);
  void getAudioScenesEndBtnAction(Button* sender);
  // Takes the overlay off the screen (nothing is sent).
  void closeGetAudioScenesView();
  // "RefreshBabyInfoFromServer": the member information, when signed in and online.
  void refreshFromRemoteServer();
  void requestUserInfo();
  // How long a quick scene answer is held so that the waiting state shows.
  static constexpr int kMinimumWaitMs = 2000;

  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;
  void requestDidFinishWithoutAnswer(const XmlRpcRequest& request) override;

  // --- shortcut panel and account page -----------------------------------------------
  QPointer<View> mylistView;
  QPointer<View> myButtonPanel;
  QPointer<Button> myDownloadBtn;
  QPointer<Button> latestPlayBtn;
  QPointer<Button> myFavBtn;
  QPointer<Button> myCloudStoryBtn;
  QPointer<Button> myRechargeBtn;
  QPointer<Label> mineDownloadingBadge;
  QPointer<ImageView> mineDownloadingBadgeBG;
  QPointer<Button> editBtn;
  QPointer<ViewController> webVC;
  QPointer<WebView> payWebView;

  void reloadBodyRightView();
  void dressBodyRightView();
  void dressMyListView();
  void refreshRechargeButton();
  void updateMineButtonBadge();
  // The badge text for a number of queued downloads ("" for none, "99+" above 99).
  static QString badgeText(qint64 count);
  void toShowMyDownloadView(Button* sender);
  void toShowRecentSongsView(Button* sender);
  void toShowMyFavSongsView(Button* sender);
  void toShowMyCloudStoryView(Button* sender);
  void toShowMyRechargeView(Button* sender);
  void showLoginEnterMethod();
  void openWebViewWithBanner(const QString& bannerImageName, const QString& url);
  // The member's account page on the maker's mobile web site.
  static QString memberInfoUrl();
  // The maker's mobile web site: the scheme, host and port of the API endpoint.
  static QString mobileSiteBase();
  void backAction();
  void reloadAction();

  void removeObservers();
  void unloadViews();

 protected:
  void loadView() override;
  void viewDidLoad() override;

 private:
  void handleScenesAnswer(const XmlRpcResponse& response);
  void handleMemberAnswer(const XmlRpcResponse& response);
  void scenesRequestFailed(const NetworkError* error);
  void pushPane(ViewController* pane);
  void presentBehindGate(std::function<void()> action);
  void addNameLimit(TextField* field);
  void bindConfirmButton(AlertView* alert);
  quint64 scenesRequestSerial_ = 0;  // the scene request whose answer counts
};
