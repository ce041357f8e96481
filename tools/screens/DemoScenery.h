#pragma once
#include <QPixmap>
#include <QString>

// Pictures drawn for the screens only.
namespace DemoScenery {
// A cover picture drawn from a glyph and two colours.
QPixmap cover(const QString& glyph, const QString& top, const QString& bottom);
}  // namespace DemoScenery
