/*
 * Turns positions and sizes given in twips into pixels for the widget's screen, falling back to 96
 * dpi when no usable value exists.
 */
#include "ui/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace velkarin::ui {

int TwipsToPixels(int twips, qreal logicalDpi) { return static_cast<int>(std::lround(twips * logicalDpi / 1440.0)); }

qreal LogicalDpi(const QWidget* widget) {
    const QScreen* screen = widget ? widget->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    return dpi > 0 ? dpi : 96.0;
}

// Each value is rounded separately: at 96 dpi, left 100 and width 100 both give 7, so the right
// edge is 14, not 13.
void PlaceInTwips(QWidget* widget, int left, int top, int width, int height) {
    const qreal dpi = LogicalDpi(widget);
    widget->setGeometry(TwipsToPixels(left, dpi), TwipsToPixels(top, dpi), TwipsToPixels(width, dpi),
                        TwipsToPixels(height, dpi));
}

}  // namespace velkarin::ui
