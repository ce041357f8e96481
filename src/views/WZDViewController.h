#pragma once
#include "platform/ui/ViewController.h"

// A base controller whose content starts below the navigation bar. Our
// navigation controller never lays content under its bar, so there is nothing
// to turn off; the class keeps the screens that derive from it in their place.
class WZDViewController : public ViewController {
  Q_OBJECT
 public:
  explicit WZDViewController(QObject* parent = nullptr) : ViewController(parent) {}
};
