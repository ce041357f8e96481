#include "platform/ui/UIFont.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>

#include "platform/Log.h"

namespace {
QFont make(const QString& family, qreal size, bool bold) {
  QFont f(family);
  f.setPixelSize(qMax(1, qRound(size)));
  f.setBold(bold);
  f.setStyleStrategy(QFont::PreferAntialias);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}
}  // namespace

QString UIFont::systemFamily() {
  static const QString family = [] {
    const QStringList wanted{"Noto Sans CJK SC", "Noto Sans SC", "Noto Sans CJK"};
    const QStringList have = QFontDatabase::families();
    for (const QString& w : wanted)
      if (have.contains(w)) return w;
    qCWarning(lcPlatform) << "Noto Sans CJK is not installed; Chinese text falls back to the default font";
    return QFont().family();
  }();
  return family;
}

QString UIFont::iconFamily() {
  static const QString family = [] {
    // The Debian package fonts-material-design-icons-iconfont.
    const QStringList candidates{
        "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf",
        "/usr/local/share/fonts/MaterialIcons-Regular.ttf"};
    for (const QString& path : candidates) {
      if (!QFile::exists(path)) continue;
      const int id = QFontDatabase::addApplicationFont(path);
      if (id >= 0) {
        const QStringList fams = QFontDatabase::applicationFontFamilies(id);
        if (!fams.isEmpty()) return fams.first();
      }
    }
    if (QFontDatabase::families().contains("Material Icons")) return QStringLiteral("Material Icons");
    qCWarning(lcPlatform) << "Material Design icon font not found; icons draw as placeholders";
    return QString();
  }();
  return family;
}

QFont UIFont::systemFont(qreal size) { return make(systemFamily(), size, false); }
QFont UIFont::boldSystemFont(qreal size) { return make(systemFamily(), size, true); }
QFont UIFont::fontWithName(const QString& family, qreal size) { return make(family, size, false); }
