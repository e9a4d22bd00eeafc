#include "ui/icons.h"

#include <QPainter>
#include <QPixmap>

namespace {

// A head and shoulders on the left, with a mark (minus or plus) on the right.
QIcon person(const QColor &colour, bool plus) {
    QPixmap pm(96, 96);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(20, 14, 30, 30));
    p.drawRoundedRect(QRectF(6, 52, 58, 30), 15, 15);
    p.setPen(QPen(colour, 8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(66, 40), QPointF(90, 40));
    if (plus)
        p.drawLine(QPointF(78, 28), QPointF(78, 52));
    return QIcon(pm);
}

} // namespace

namespace icons {

QIcon personRemove(const QColor &colour) {
    return person(colour, false);
}

QIcon personAdd(const QColor &colour) {
    return person(colour, true);
}

} // namespace icons
