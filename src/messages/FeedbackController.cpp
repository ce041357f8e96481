#include "messages/FeedbackController.h"

FeedbackController::FeedbackController(const QRect& frame, QObject* parent)
    : NotBuiltYetController(QStringLiteral("意见反馈"), frame, parent) {}
