#pragma once
#include <QPixmap>

class QWidget;

// Fills a widget's background with a picture repeated as a pattern. The tile
// is kept at the pixels it takes on the screen, so that a repaint copies it
// instead of scaling it again.
void setPatternBackground(QWidget* widget, const QPixmap& tile);
