// The app started the way a later start runs (the first start shows the age
// screen instead): for the benchmarks that measure the app in a child process.
#pragma once
#include <QList>
#include <QString>
#include <QTimer>
#include <functional>
#include <utility>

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
// screen's wait and launches against the server at api.
inline AppDelegate* launchAsLaterStart(const QString& api) {
  Paths::setHome(qEnvironmentVariable("WENLO_HOME"));
  UserDefaults::resetStandard();
  UserDefaults::standard().setBool(true, QString::fromLatin1(QivConfigUtil::kEverLaunched));
  UserDefaults::standard().setBool(false, QString::fromLatin1(QivConfigUtil::kFirstLaunch));
  UserDefaults::standard().setString("0", QString::fromLatin1(QivConfigUtil::kChangeBrevinMusic));
  UserDefaults::standard().setString("0", QString::fromLatin1(QivConfigUtil::kChangeSureParents));
  NewFeatureViewController::setTimeScale(0.0001);
  AppDelegate* delegate = AppDelegate::shared();
  delegate->selectedAPIURL = api;
  delegate->didFinishLaunchingWithOptions();
  return delegate;
}

// The root screen is on screen.
inline bool rootScreenShown(const AppDelegate* delegate) {
  return delegate->homeVC && delegate->homeVC->isViewLoaded() && delegate->homeVC->view()->isVisible();
}

// Runs the steps one after another, each after its wait (ms).
inline void runSteps(QList<std::pair<int, std::function<void()>>> steps) {
  if (steps.isEmpty()) return;
  auto [ms, step] = steps.takeFirst();
  QTimer::singleShot(ms, [step, steps] {
    step();
    runSteps(steps);
  });
}

}  // namespace bench
