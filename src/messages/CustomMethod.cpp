#include "messages/CustomMethod.h"

#include <QFile>

#include "platform/IcuRegex.h"
#include "platform/ui/GifView.h"
#include "platform/ui/RichTextLabel.h"

const QString CustomMethod::kHttpPattern = QStringLiteral("(https?|ftp|file)+://[^\\s]*");
const QString CustomMethod::kPhonePattern =
    QStringLiteral("\\d{3}-\\d{8}|\\d{3}-\\d{7}|\\d{4}-\\d{8}|\\d{4}-\\d{7}|1+[358]+\\d{9}|\\d{8}|\\d{7}");
const QString CustomMethod::kEmailPattern = QStringLiteral("\\w+([-+.]\\w+)*@\\w+([-.]\\w+)*.\\w+([-.]\\w+)*");
const QString CustomMethod::kEmojiPattern = QStringLiteral("\\[[a-zA-Z0-9\\u4e00-\\u9fa5]+\\]");

QStringList CustomMethod::addHttpArr(const QString& text) { return IcuRegex(kHttpPattern).findAll(text); }
QStringList CustomMethod::addPhoneNumArr(const QString& text) { return IcuRegex(kPhonePattern).findAll(text); }
QStringList CustomMethod::addEmailArr(const QString& text) { return IcuRegex(kEmailPattern).findAll(text); }

QString CustomMethod::transformString(const QString& text, const QMap<QString, QString>& emojiDic) {
  const QStringList markers = IcuRegex(kEmojiPattern).findAll(text);
  if (markers.isEmpty()) return text;
  QString out = text;
  for (const QString& marker : markers) {
    const int at = int(out.indexOf(marker));
    auto it = emojiDic.constFind(marker);
    if (at < 0 || it == emojiDic.constEnd()) continue;
    out.replace(at, marker.size(), QStringLiteral("<img src='%1' width='16' height='16'>").arg(*it));
  }
  return out;
}

void CustomMethod::drawImage(RichTextLabel* label) {
  if (!label) return;
  for (const RichTextLabel::PlacedImage& placed : label->placedImages()) {
    QByteArray data;
    // Only names inside the resources: no path climbs out of them.
    if (!placed.fileName.isEmpty() && !placed.fileName.contains(QLatin1String(".."))) {
      QFile f(QStringLiteral(":/") + placed.fileName);
      if (f.open(QIODevice::ReadOnly)) data = f.read(8 * 1024 * 1024);
    }
    auto* gif = new GifView(placed.frame, data, label);
    gif->show();
    gif->raise();
  }
}
