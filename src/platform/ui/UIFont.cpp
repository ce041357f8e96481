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

namespace {
// The icon package installs the same font three times (TrueType, WOFF and
// WOFF2) under one family name, and the font database may pick the WOFF2
// file, which is decompressed anew whenever the face is opened. The app
// registers the TrueType file under a family name of its own, so drawing an
// icon always opens that file. The name is changed in the font's naming table
// only, by a name of the same length, so no offset in the file moves.
const QByteArray kPackageFamily = QByteArrayLiteral("Material Icons");
const QByteArray kOwnFamily = QByteArrayLiteral("Wenlo IconFont");

QByteArray utf16be(const QByteArray& latin1) {
  QByteArray out;
  for (char c : latin1) out.append('\0').append(c);
  return out;
}

quint32 bigEndian32(const QByteArray& d, qsizetype at) {
  return quint32(uchar(d[at])) << 24 | quint32(uchar(d[at + 1])) << 16 | quint32(uchar(d[at + 2])) << 8 |
         quint32(uchar(d[at + 3]));
}

// The font with its family renamed in its naming table; empty when the file
// has no naming table that holds the family's name.
QByteArray withOwnFamily(QByteArray font) {
  static_assert(sizeof("Material Icons") == sizeof("Wenlo IconFont"));
  if (font.size() < 12) return {};
  const int tables = (uchar(font[4]) << 8) | uchar(font[5]);
  for (int i = 0; i < tables; ++i) {
    const qsizetype record = 12 + qsizetype(i) * 16;
    if (record + 16 > font.size()) return {};
    if (font.mid(record, 4) != "name") continue;
    const qsizetype offset = bigEndian32(font, record + 8);
    const qsizetype length = bigEndian32(font, record + 12);
    if (offset < 0 || length <= 0 || offset + length > font.size()) return {};
    QByteArray table = font.mid(offset, length);
    const QByteArray before = table;
    table.replace(utf16be(kPackageFamily), utf16be(kOwnFamily));
    table.replace(kPackageFamily, kOwnFamily);
    if (table == before) return {};
    font.replace(offset, length, table);
    return font;
  }
  return {};
}
}  // namespace

// The Debian package fonts-material-design-icons-iconfont.
QStringList UIFont::iconFontFiles() {
  return {QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"),
          QStringLiteral("/usr/local/share/fonts/MaterialIcons-Regular.ttf")};
}

QString UIFont::iconNamesFile() {
  return QStringLiteral("/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss");
}

QString UIFont::iconFamily() {
  static const QString family = [] {
    for (const QString& path : iconFontFiles()) {
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly)) continue;
      const QByteArray own = withOwnFamily(file.readAll());
      const int id = own.isEmpty() ? QFontDatabase::addApplicationFont(path)
                                   : QFontDatabase::addApplicationFontFromData(own);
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
