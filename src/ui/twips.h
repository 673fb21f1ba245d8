#pragma once
// The forms are drawn in twips (1/1440 inch). They become device-independent pixels through the
// screen's logical DPI: 15 twips to a pixel at 96 dpi, proportionally more on a denser screen.
#include <QRect>

class QWidget;

namespace velkarin::ui {

int TwipsToPixels(int twips, qreal logicalDpi);

// The logical DPI of the screen the widget is on (the primary screen before it is shown).
qreal LogicalDpi(const QWidget* widget = nullptr);

// Places the widget at Left, Top with Width, Height given in twips.
void PlaceInTwips(QWidget* widget, int left, int top, int width, int height);

}  // namespace velkarin::ui
