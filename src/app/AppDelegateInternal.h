#pragma once
// Small helpers shared by the source files of AppDelegate; no other class
// includes this header.
#include <QString>
#include <QVariant>

#include "platform/UserDefaults.h"
#include "platform/ui/ViewController.h"

namespace AppDelegateInternal {

inline UserDefaults& defaults() { return UserDefaults::standard(); }
inline QString key(const char* k) { return QString::fromLatin1(k); }

// A value as text (ids come as texts or numbers); null and absent are empty.
inline QString textOf(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// Modal screens of the hub: over the full screen with a cross-dissolve.
inline void prepareModal(ViewController* vc) {
  vc->setModalPresentationStyle(ViewController::PresentationStyle::OverFullScreen);
  vc->setModalTransitionStyle(ViewController::TransitionStyle::CrossDissolve);
}

}  // namespace AppDelegateInternal
