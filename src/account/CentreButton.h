#pragma once
#include <QRectF>
#include <QString>

class Button;
class QWidget;

// The capsule buttons of the personal centre's panes in their three looks
// (0 OK: filled teal, 1 Cancel: white with a teal edge, 2 Exit: white with a
// red edge), with the grey look while disabled.
namespace CentreButton {
Button* make(const QRectF& frame, int type, const QString& title, QWidget* parent);
// Applies the look of the type, or the grey one when the button is off.
void setActive(Button* button, int type, bool active);
}  // namespace CentreButton
