/*
 * Describes the cover as a JSON recipe and leaves the drawing to UIImage::fromRecipe.
 */
#include "DemoScenery.h"

#include <QJsonArray>
#include <QJsonObject>

#include "platform/ui/UIImage.h"

namespace DemoScenery {

QPixmap cover(const QString& glyph, const QString& top, const QString& bottom) {
  // The caller chooses the glyph and the two fill colours; size, shape, glyph colour and scale are
  // fixed here.
  return UIImage::fromRecipe(QJsonObject{{"size", QJsonArray{88, 88}},
                                         {"shape", "rect"},
                                         {"fill", QJsonArray{top, bottom}},
                                         {"glyph", glyph},
                                         {"glyphColor", "white"},
                                         {"glyphScale", 0.55}});
}

}  // namespace DemoScenery
