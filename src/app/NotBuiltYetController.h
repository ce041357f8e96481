#pragma once
#include <QRect>
#include <QString>
#include <QWidget>

#include "platform/ui/ViewController.h"

// A plain pane that says its screen is not available yet. The screens of
// parts of the app that are still being built derive from it, each marked
// NOT_BUILT_YET, so that the shell can open them by their own class names.
class NotBuiltYetController : public ViewController {
  Q_OBJECT
 public:
  // name: what the pane will be ("故事商店" ...); frame: the pane's frame.
  explicit NotBuiltYetController(const QString& name, const QRect& frame = QRect(0, 0, 1024, 624),
                                 QObject* parent = nullptr);
  QString paneName() const { return name_; }
  // The text the pane shows.
  static QString notice();

 protected:
  void loadView() override;

 private:
  QString name_;
  QRect frame_;
};
