#pragma once
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <optional>

#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/ui/ViewController.h"

class LaunchADImageView;
class MoviePlayer;
class QTimer;

// The launch screen: the splash picture for about three and a half seconds,
// or for the length of the greeting jingle at set hours, with the launch
// advertisement fetched on the previous start and its skip countdown over it;
// meanwhile it fetches the advertisement of the next start. Then it hands the
// window to the hub's navigation controller.
class NewFeatureViewController : public ViewController, public XmlRpcConnectionDelegate {
  Q_OBJECT
 public:
  explicit NewFeatureViewController(QObject* parent = nullptr);
  ~NewFeatureViewController() override;

  QPointer<MoviePlayer> audioPlayer;
  LaunchADImageView* launchADImageView();
  std::optional<QVariantMap> saveAdDictionary;

  // Whether now lies strictly between today's h1:00:00 and h2:00:00.
  static bool isBetweenFromHour(int fromHour, int toHour);
  static QDateTime getCustomDateWithHour(int hour);
  // Whether the jingle plays at this start.
  static bool shouldPlayJingle();
  // Begins drawing the full-screen splash on a worker at the pixels the
  // first window will show it at (the start, before the screen is made).
  static void prepareSplash();
  // Makes ready to read the stored advertisement's picture on a worker, at
  // the pixels the launch screen shows it at, and begins the reading; the
  // screen shows it once read.
  static void prepareLaunchAdvertisement();
  static void beginReadingLaunchAdvertisement();
  // Shows the picture that worker read, when this screen still shows.
  void showPreparedAdvertisement();

  // Actions.
  void jumpAction();
  void showAD();
  void timerFireMethod();
  void moveToQivTabBarController();
  void audioPlayerDidFinishPlaying(bool successfully);
  // The answer of the advertisement request (its "result" when it decoded
  // with retcode 0; nullopt otherwise).
  void takeAdsAnswer(const std::optional<QVariantMap>& result);
  // The advertisement request's answer and failure.
  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;

  // Every delay of the screen is multiplied by this factor (tests).
  static void setTimeScale(double scale);
  // How long the jingle may take before the screen hands over anyway.
  static constexpr int kJingleFallbackMs = 8000;
  int handOvers() const { return handOvers_; }
  bool countdownRunning() const;

 protected:
  void loadView() override;
  void viewDidLoad() override;
  void viewDidDisappear(bool animated) override;

 private:
  void setUpMyTimer();
  void timerAction();
  void timerActionWithOutBrevinMusic();
  // The greeting is never loud: the app's volume comes down to one half.
  static void lowerVolumeForGreeting();
  void prepareMediaPlayerSoon();
  void configureNomalView();
  // The countdown, the skip button and the tap, once the view has its picture.
  void startAdvertisement();
  void loadLaunchAD();
  static int scaled(int ms);
  static qreal firstFramePixelScale();

  QPointer<LaunchADImageView> launchADImageView_;
  QTimer countdown_;
  QTimer jingleFallback_;
  int handOvers_ = 0;
};
