#pragma once
#include <QImage>
#include <QString>

// The application hub as the lower folders (store/, api/) see it: the few
// things they hand to it, without the hub's own header. AppDelegate is the
// one implementation and registers itself from its source file.
class ApplicationHub {
 public:
  virtual ~ApplicationHub() = default;

  // The hub of this program, made on first use as the hub's own shared()
  // does; null in a program that links no hub.
  static ApplicationHub* shared();
  static void setMaker(ApplicationHub* (*maker)());

  // The API address in use: empty until the first call fixes it.
  virtual QString selectedAPIAddress() const = 0;
  virtual void setSelectedAPIAddress(const QString& url) = 0;
  // The log-in channel of the signed-in user (main thread).
  virtual void setUserLoginChanelType(quint64 channel) = 0;
  // The child's picture shown throughout the app (main thread).
  virtual void setBabyIcon(const QImage& icon) = 0;
};
