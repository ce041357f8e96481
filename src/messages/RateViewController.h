#pragma once
#include "platform/ui/ViewController.h"

class Button;

// The app's own page for the rating prompt: when the prompt is due the head
// bar presents it over the screen, and it asks the user to rate the app, to
// be asked later, or to tell the maker what is wrong in the feedback chat.
// Each choice is first handed to the rating prompt, then the page closes.
class RateViewController : public ViewController {
  Q_OBJECT
 public:
  explicit RateViewController(QObject* parent = nullptr);

  void rateButtonTaped(Button* sender);
  void laterButtonTaped(Button* sender);
  void feedbackButtonTaped(Button* sender);

 protected:
  void loadView() override;
  void viewWillAppear(bool animated) override;

 private:
  void dismissPage();
};
