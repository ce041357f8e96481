#pragma once
#include <QString>

#include "app/NotBuiltYetController.h"

// NOT_BUILT_YET: the feedback chat.
// Until it is built it shows the plain "not available yet" pane.
class FeedbackController : public NotBuiltYetController {
  Q_OBJECT
 public:
  explicit FeedbackController(const QRect& frame, QObject* parent = nullptr);
};
