#pragma once
#include <QPointer>
#include <QString>

#include "platform/ui/ViewController.h"

class Label;
class ScrollView;

// A page that shows one of the app's plain-text resources under a title (the
// legal notice "版权说明"). A text longer than the page scrolls.
class AboutTextViewController : public ViewController {
  Q_OBJECT
 public:
  AboutTextViewController(const QString& title, const QString& fileName, QObject* parent = nullptr);

  QString titleStr;
  QString fileName;
  QPointer<ScrollView> textScroll;
  QPointer<Label> textLabel;

  void addTextWithFile(const QString& name);
  // The text resource of that base name (extension "txt") for the first of
  // the user's preferred languages, else the app's own; empty when none can be read.
  static QString readTextResource(const QString& name);

 protected:
  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
};
