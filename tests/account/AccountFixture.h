#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <initializer_list>

#include "SandboxServer.h"
#include "TestHome.h"
#include "platform/Notifications.h"

class LoginEntryController;
class NavigationController;
class ViewController;
class Window;

// A fresh home and hub, the stand-in server on loopback and a window whose
// root controller presents the account dialogs.
class AccountTest : public HomeTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Presents the log-in dialog as the app does (root of a bar-less
  // navigation controller, over the full screen).
  LoginEntryController* openLogin(quint64 mode = 1);
  NavigationController* dialog() const;
  int callsOf(const QString& method) const;
  QVariantMap lastParams(const QString& method) const;
  static QStringList analyticsLabels(const QString& eventId);
  // Texts of the progress overlays and toasts over a view and its children.
  static QStringList overlayTexts(QWidget* view);
  // Records the names of the notifications posted from now on.
  void recordNotifications(std::initializer_list<NotificationName> names);
  QStringList posted;

  SandboxServer server;
  Window* window = nullptr;
  ViewController* root = nullptr;
  QObject* observer = nullptr;
};
