// The app started the way a later start runs (the first start shows the age
// screen instead), for the start-up children: the app's code and libraries
// only, so that a child loads what the app loads.
#pragma once
#include <QString>

#include "app/AppDelegate.h"
#include "app/HomeViewController.h"
#include "app/NewFeatureViewController.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/ui/View.h"
#include "store/QivConfigUtil.h"

namespace bench {

// Settles the user defaults of a later start in the WENLO_HOME of this process
// (no jingle, no parents' question before the web tabs), compresses the launch
// screen's wait (its times are multiplied by waitScale) and launches against
// the server at api.
inline AppDelegate* launchAsLaterStart(const QString& api, double waitScale = 0.0001) {
  Paths::setHome(qEnvironmentVariable("WENLO_HOME"));
  UserDefaults::resetStandard();
  // Written only when they differ, as a later start finds them settled and
  // writes no settings before its first frame.
  const auto settle = [](const char* key, const char* text) {
    UserDefaults& defaults = UserDefaults::standard();
    if (defaults.stringForKey(QString::fromLatin1(key)) != QLatin1String(text))
      defaults.setString(QString::fromLatin1(text), QString::fromLatin1(key));
  };
  settle(QivConfigUtil::kEverLaunched, "true");
  settle(QivConfigUtil::kFirstLaunch, "false");
  settle(QivConfigUtil::kChangeBrevinMusic, "0");
  settle(QivConfigUtil::kChangeSureParents, "0");
  NewFeatureViewController::setTimeScale(waitScale);
  AppDelegate* delegate = AppDelegate::shared();
  delegate->selectedAPIURL = api;
  delegate->didFinishLaunchingWithOptions();
  return delegate;
}

// The root screen is on screen.
inline bool rootScreenShown(const AppDelegate* delegate) {
  return delegate->homeVC && delegate->homeVC->isViewLoaded() && delegate->homeVC->view()->isVisible();
}

}  // namespace bench
