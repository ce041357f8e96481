#pragma once
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

class QWidget;

// The application hub: the one object every part of the app reaches. It holds
// the shared controllers, lists and application-wide flags. Controllers are
// created once at start-up and live until the process ends; until then the
// pointers are null. Everything here is touched on the main thread only.
class AppDelegate : public QObject {
  Q_OBJECT
 public:
  static AppDelegate* shared();
  // Drops the hub (tests); the next shared() builds a fresh one.
  static void resetShared();

  // --- shared objects (see the start-up sequence) ----------------------------
  QWidget* window = nullptr;

  QVariantList catListArray;  // story categories (maps)
  QImage babyIcon;            // the child's avatar (or the default picture)
  QString channelNum = QStringLiteral("App Store");
  QString selectedAPIURL;
  quint64 userLoginChanelType = 0;

  // --- application-wide flags ------------------------------------------------
  bool isShowPlayView = false;
  bool isOpenFromPush = false;
  bool isOpenLaunchAD = false;
  bool shouldShowRate = false;
  bool shadowAnimate = true;
  bool isFromCustomScene = false;
  qint32 whereToIn = 0;
  QString preversion;

 private:
  explicit AppDelegate(QObject* parent = nullptr);
};
