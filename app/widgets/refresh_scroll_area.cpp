#include "widgets/refresh_scroll_area.h"

#include <QScrollBar>
#include <QWheelEvent>

RefreshScrollArea::RefreshScrollArea(QWidget *parent) : QScrollArea(parent) {}

void RefreshScrollArea::wheelEvent(QWheelEvent *event) {
    const int dy = event->angleDelta().y();
    if (dy > 0 && verticalScrollBar()->value() <= verticalScrollBar()->minimum()) {
        _pulled += dy;
        if (_pulled >= pullDistance) {
            _pulled = 0;
            Q_EMIT refreshRequested();
        }
        event->accept();
        return;
    }
    _pulled = 0;
    QScrollArea::wheelEvent(event);
}
