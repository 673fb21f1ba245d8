#pragma once
// A fixed-size window on a screen that has less room than the window: its form goes into a scroll
// area that takes the room there is, so nothing is cut off (a 1080-line laptop at 150 % scaling
// has 720 lines for the desktop's panels and the window).
#include <QSize>

class QMainWindow;
class QScrollArea;
class QWidget;

namespace velkarin::ui {

// The size of the scroll area that shows a form of `form` size in `room`: the whole form when it
// fits, else the room, with space for the scroll bar that the cut needs (a vertical bar takes
// width, which may in turn call for a horizontal one).
QSize ScrollAreaSize(QSize form, QSize room, int scrollBarExtent);

// Puts `form` into a scroll area, makes that the window's central widget and returns it.
QScrollArea* PutInScrollArea(QMainWindow* window, QWidget* form);

// Gives the scroll area the size that fits the window's screen (its available geometry, less the
// window's frame, menu bar and status bar) and moves the window inside that area. Call when the
// window is shown and when it moves to another screen.
void FitToScreen(QMainWindow* window, QScrollArea* area);

}  // namespace velkarin::ui
