#pragma once
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include "platform/camera/BarcodeReader.h"
#include "platform/ui/ImageView.h"
#include "platform/net/XmlRpcConnectionDelegate.h"
#include "views/WZDViewController.h"

class AlertView;
class Button;
class CaptureSession;
class CapturePreviewView;
class CustomAlertView;
class ImageView;
class View;

// The full-screen scanner with which a signed-in family adds a printed
// children's book to its study room: the camera inside a target frame with a
// moving scan line; a recognised book number is looked up on the server, the
// book is shown in a dialog and one tap adds it to the room, confirmed by a
// drop-down banner. Recognition pauses while a look-up or a dialog is on.
class BarCodeViewController : public WZDViewController, public XmlRpcConnectionDelegate {
  Q_OBJECT
 public:
  explicit BarCodeViewController(QObject* parent = nullptr);
  ~BarCodeViewController() override;

  // --- the rules -----------------------------------------------------------
  // 13 characters starting "978" or "7", or 8 starting "2".
  static bool checkBookWithBarcode(const QString& code);
  // The label of a timing event for t seconds in buckets of w up to cap:
  // "k~k+w", "cap+", or nothing for a negative time.
  static QString timeLabel(double seconds, int bucket, int cap);
  // The recognised code types, in the order they are compared.
  static QStringList codeTypes();

  // --- camera and scan line ------------------------------------------------
  void setupCamera();
  void animation1();
  void backAction();
  // The metadata output's batch of recognised objects.
  void captureOutput(const QList<MetadataObject>& objects);
  void pauseRecognition();
  void resumeRecognition();
  bool isScanning() const;

  // --- look-up, dialog and adding --------------------------------------------
  void getChildrenBookDetail();
  void showAlertViewWithSuitChildStatus(qint64 status);
  QWidget* createDemoViewWithSuitChildStatus(qint64 status);
  void alertButtonTouchUpInside(CustomAlertView* alert, int buttonIndex);
  void alertTapOutside(CustomAlertView* alert);
  void favoriteBookAction();

  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;
  void requestDidFinishWithoutAnswer(const XmlRpcRequest& request) override;

  // --- timing events ------------------------------------------------------------
  void sendScanFirstTimeSuccessful(double seconds);
  void sendScanGapSuccessful(double seconds);
  void sendScanSuccess(double seconds);
  void sendScanFailure(double seconds);
  void sendScanViewTime(double seconds, bool isScanSuccess);

  // --- fields -------------------------------------------------------------------
  CaptureSession* session = nullptr;
  CapturePreviewView* preview = nullptr;
  QPointer<ImageView> line;
  QTimer timer;
  qint32 num = 0;
  bool upOrdown = false;
  Button* backBtn = nullptr;
  QString _stringValue;
  QString _lastCapturedBarcode;
  QDateTime _lastCaptureTime;
  QVariantMap _childrenBookDic;
  QPointer<CustomAlertView> myAlertView;
  QString numberOfScan = QStringLiteral("1");
  QDateTime dateForFirstView;
  QDateTime dateForViewWillAppear;
  QDateTime dateForScan;
  QDateTime dateForRequest;
  bool IsFirstView = true;
  bool IsScanSuccess = false;

 protected:
  void loadView() override;
  void viewDidLoad() override;
  // Keeps the close button above what the screen's view gains.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 private:
  void showWaiting();
  void hideWaiting();
  // The alert of a camera that cannot be used: refused by the user, or none
  // on this machine.
  void showCameraAlert(bool noCamera);
  QPointer<AlertView> cameraAlert_;
  View* frameView_ = nullptr;
  // The code of each add request in flight, by the book id it sent.
  QHash<QString, QString> addingCodes_;
};
