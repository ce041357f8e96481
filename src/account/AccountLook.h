#pragma once
#include <QColor>
#include <QString>

#include "api/ApiBaseHelper.h"
#include "platform/UserDefaults.h"
#include "platform/ui/UIColor.h"

// What the account and profile screens share: their colours, the settings
// they keep and how they read a server's answer.
inline const QColor kTeal = UIColor::rgb255(24, 201, 214);
inline const QColor kCaptionGrey = UIColor::rgb255(156, 156, 156);
inline const QColor kBorderGrey = UIColor::rgb255(187, 187, 187);
inline const QColor kPlaceholder = UIColor::rgb255(214, 214, 214);

inline UserDefaults& defaults() { return UserDefaults::standard(); }
inline QString key(const char* k) { return QString::fromLatin1(k); }

// An answer counts only when it decodes to a JSON object.
inline bool decoded(ApiBaseHelper& answer) {
  return answer.checkHttpResponse() == 0 && answer.result().typeId() == QMetaType::QVariantMap;
}
