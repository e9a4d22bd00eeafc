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

QIcon clock(const QColor &colour) {
    QPixmap pm(96, 96);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 8));
    p.drawEllipse(QRectF(10, 10, 76, 76));
    p.setPen(QPen(colour, 8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(48, 48), QPointF(48, 26));
    p.drawLine(QPointF(48, 48), QPointF(64, 58));
    return QIcon(pm);
}

QIcon info(const QColor &colour) {
    QPixmap pm(96, 96);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 8));
    p.drawEllipse(QRectF(10, 10, 76, 76));
    p.setPen(QPen(colour, 9, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(48, 44), QPointF(48, 68));
    p.drawPoint(QPointF(48, 30));
    return QIcon(pm);
}

QIcon search(const QColor &colour) {
    QPixmap pm(96, 96);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 9));
    p.drawEllipse(QRectF(14, 14, 50, 50));
    p.setPen(QPen(colour, 10, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(58, 58), QPointF(82, 82));
    return QIcon(pm);
}

} // namespace icons
