#include "ui/opaque_viewport.h"

#include <QColor>
#include <QPalette>
#include <QScrollArea>

void fillViewport(QScrollArea *scroll, const QColor &colour) {
    QPalette palette = scroll->viewport()->palette();
    palette.setColor(QPalette::Window, colour);
    scroll->viewport()->setPalette(palette);
    scroll->viewport()->setAutoFillBackground(true);
}
