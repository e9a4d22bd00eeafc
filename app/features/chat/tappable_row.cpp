#include "features/chat/tappable_row.h"

#include "ui/orvanta_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

TappableRow::TappableRow(std::function<void()> onTap, qreal cornerRadius, QWidget *parent)
    : QWidget(parent), _onTap(std::move(onTap)), _cornerRadius(cornerRadius) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void TappableRow::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
}

void TappableRow::paintEvent(QPaintEvent *) {
    if (!underMouse())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), _cornerRadius, _cornerRadius);
    p.fillPath(path, OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 10));
}
