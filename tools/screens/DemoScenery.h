#pragma once
#include <QJsonArray>
#include <QPixmap>
#include <QString>
#include <QWidget>

class View;
class TableViewCell;

// The surroundings that views are photographed in: the 1024 x 768 window with
// a head strip, the body area with its pattern and the foot strip where the
// play panel sits. These are stand-ins drawn for the pictures only; the real
// head bar and play panel are screens of their own.
namespace DemoScenery {
// Fills root with the head, body and foot; answers the body area (0, 59, 1024, 624).
View* makeWindowScenery(QWidget* root);
// A pushed pane (820 x 624 at x 204 of the body) with its title strip.
View* makePane(View* body, const QString& title);
// A cover picture drawn from a glyph and two colours.
QPixmap cover(const QString& glyph, const QString& top, const QString& bottom);
}  // namespace DemoScenery
