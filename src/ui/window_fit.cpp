#include "ui/window_fit.h"

#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <algorithm>

namespace velkarin::ui {

QSize ScrollAreaSize(QSize form, QSize room, int scrollBarExtent) {
    bool vertical = form.height() > room.height();
    const bool horizontal = form.width() + (vertical ? scrollBarExtent : 0) > room.width();
    if (horizontal && !vertical) vertical = form.height() + scrollBarExtent > room.height();
    const int width = form.width() + (vertical ? scrollBarExtent : 0);
    const int height = form.height() + (horizontal ? scrollBarExtent : 0);
    return {std::max(1, std::min(width, room.width())), std::max(1, std::min(height, room.height()))};
}

QScrollArea* PutInScrollArea(QMainWindow* window, QWidget* form) {
    auto* area = new QScrollArea(window);
    area->setObjectName("formScrollArea");
    // Without a frame the form looks the same as without the area while it fits.
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(false);
    area->setWidget(form);
    window->setCentralWidget(area);
    return area;
}

void FitToScreen(QMainWindow* window, QScrollArea* area) {
    const QScreen* screen = window->screen();
    QWidget* form = area->widget();
    if (!screen || !form) return;
    const QRect available = screen->availableGeometry();
    // The frame is known once the window is shown; before that the title bar is a fair guess.
    QSize frame = window->frameGeometry().size() - window->geometry().size();
    if (frame.isEmpty()) {
        const int border = window->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
        frame = QSize(2 * border, window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window) + border);
    }
    int chrome = 0;
    if (QWidget* menu = window->menuWidget()) chrome += menu->sizeHint().height();
    if (QStatusBar* status = window->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        chrome += status->sizeHint().height();
    }
    const QSize room(available.width() - frame.width(), available.height() - frame.height() - chrome);
    const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
    area->setFixedSize(ScrollAreaSize(form->size(), room, bar));
    if (QLayout* layout = window->layout()) layout->activate();
    window->adjustSize();

    // Keep the window where it stands, but its whole frame (title bar and close box included)
    // inside the area the screen offers. The frame's corner is what is clamped: the client's top
    // lies a title bar lower, and clamping that put the title bar above the screen.
    const QSize outer = window->size() + frame;
    const QPoint corner = window->frameGeometry().topLeft();
    const int right = std::max(available.left(), available.right() + 1 - outer.width());
    const int bottom = std::max(available.top(), available.bottom() + 1 - outer.height());
    const int x = std::clamp(corner.x(), available.left(), right);
    const int y = std::clamp(corner.y(), available.top(), bottom);
    // move() places the frame's corner of a top-level window.
    if (x != corner.x() || y != corner.y()) window->move(x, y);
}

}  // namespace velkarin::ui
