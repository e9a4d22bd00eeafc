#include "desktop/shell/shell_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace shell_icons {

namespace {

// Every glyph is drawn on a 24 by 24 grid with 2-unit rounded strokes.
void draw(QPainter &p, Glyph glyph, const QColor &c) {
    QPen pen(c, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case Glyph::Dashboard:
        p.drawRoundedRect(QRectF(3, 3, 8, 10), 2, 2);
        p.drawRoundedRect(QRectF(13, 3, 8, 6), 2, 2);
        p.drawRoundedRect(QRectF(3, 15, 8, 6), 2, 2);
        p.drawRoundedRect(QRectF(13, 11, 8, 10), 2, 2);
        break;
    case Glyph::RisingChart:
        p.drawPolyline(QPolygonF({QPointF(3, 17), QPointF(9, 11), QPointF(13, 15), QPointF(21, 7)}));
        p.drawPolyline(QPolygonF({QPointF(15, 7), QPointF(21, 7), QPointF(21, 13)}));
        break;
    case Glyph::Analytics:
        p.drawRoundedRect(QRectF(3, 3, 18, 18), 3, 3);
        p.drawLine(QPointF(8, 16), QPointF(8, 12));
        p.drawLine(QPointF(12, 16), QPointF(12, 8));
        p.drawLine(QPointF(16, 16), QPointF(16, 13));
        break;
    case Glyph::GraduationCap: {
        p.drawPolygon(QPolygonF({QPointF(12, 4), QPointF(22, 9), QPointF(12, 14), QPointF(2, 9)}));
        QPainterPath gown;
        gown.moveTo(6, 11.5);
        gown.lineTo(6, 16);
        gown.cubicTo(9, 19, 15, 19, 18, 16);
        gown.lineTo(18, 11.5);
        p.drawPath(gown);
        p.drawLine(QPointF(22, 9), QPointF(22, 15));
        break;
    }
    case Glyph::Group:
        p.drawEllipse(QPointF(9, 8), 3.2, 3.2);
        p.drawEllipse(QPointF(16.5, 9), 2.6, 2.6);
        p.drawArc(QRectF(3, 14, 12, 10), 0, 180 * 16);
        p.drawArc(QRectF(13, 14.5, 8, 8), 20 * 16, 160 * 16);
        break;
    case Glyph::Book:
        p.drawRoundedRect(QRectF(5, 3, 14, 18), 2, 2);
        p.drawLine(QPointF(9, 3), QPointF(9, 21));
        p.drawLine(QPointF(12, 8), QPointF(16, 8));
        break;
    case Glyph::Waterfall:
        p.drawLine(QPointF(5, 20), QPointF(5, 8));
        p.drawLine(QPointF(9.5, 12), QPointF(9.5, 5));
        p.drawLine(QPointF(14, 15), QPointF(14, 10));
        p.drawLine(QPointF(18.5, 20), QPointF(18.5, 13));
        p.drawLine(QPointF(3, 21), QPointF(21, 21));
        break;
    case Glyph::AdminShield: {
        QPainterPath shield;
        shield.moveTo(12, 3);
        shield.lineTo(19, 6);
        shield.lineTo(19, 11);
        shield.cubicTo(19, 16, 15.5, 19.5, 12, 21);
        shield.cubicTo(8.5, 19.5, 5, 16, 5, 11);
        shield.lineTo(5, 6);
        shield.closeSubpath();
        p.drawPath(shield);
        p.drawEllipse(QPointF(12, 10.5), 2, 2);
        p.drawArc(QRectF(8.5, 13.5, 7, 5), 0, 180 * 16);
        break;
    }
    case Glyph::Person:
        p.drawEllipse(QPointF(12, 8), 4, 4);
        p.drawArc(QRectF(4, 14, 16, 12), 0, 180 * 16);
        break;
    case Glyph::ChevronLeft:
        p.drawPolyline(QPolygonF({QPointF(15, 5), QPointF(8, 12), QPointF(15, 19)}));
        break;
    case Glyph::ChevronRight:
        p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(16, 12), QPointF(9, 19)}));
        break;
    case Glyph::Candlestick:
        p.drawLine(QPointF(7, 3), QPointF(7, 21));
        p.drawLine(QPointF(17, 3), QPointF(17, 21));
        p.setBrush(c);
        p.drawRoundedRect(QRectF(4.5, 7, 5, 9), 1, 1);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(14.5, 9, 5, 7), 1, 1);
        break;
    case Glyph::Trophy: {
        QPainterPath cup;
        cup.moveTo(7, 4);
        cup.lineTo(17, 4);
        cup.lineTo(17, 9);
        cup.cubicTo(17, 12.5, 14.5, 14.5, 12, 14.5);
        cup.cubicTo(9.5, 14.5, 7, 12.5, 7, 9);
        cup.closeSubpath();
        p.drawPath(cup);
        p.drawArc(QRectF(3, 5, 5, 6), 90 * 16, 180 * 16);
        p.drawArc(QRectF(16, 5, 5, 6), -90 * 16, 180 * 16);
        p.drawLine(QPointF(12, 14.5), QPointF(12, 18));
        p.drawLine(QPointF(8, 20), QPointF(16, 20));
        break;
    }
    case Glyph::Rocket: {
        QPainterPath body;
        body.moveTo(12, 2.5);
        body.cubicTo(16, 5.5, 16.5, 11, 15, 16);
        body.lineTo(9, 16);
        body.cubicTo(7.5, 11, 8, 5.5, 12, 2.5);
        body.closeSubpath();
        p.drawPath(body);
        p.drawEllipse(QPointF(12, 9), 1.6, 1.6);
        p.drawPolyline(QPolygonF({QPointF(8.6, 12), QPointF(5.5, 15), QPointF(5.5, 18), QPointF(9, 16)}));
        p.drawPolyline(QPolygonF({QPointF(15.4, 12), QPointF(18.5, 15), QPointF(18.5, 18), QPointF(15, 16)}));
        p.drawLine(QPointF(12, 18.5), QPointF(12, 21.5));
        break;
    }
    case Glyph::Bolt:
        p.drawPolygon(QPolygonF({QPointF(13, 2.5), QPointF(5, 13.5), QPointF(11.5, 13.5), QPointF(10.5, 21.5),
                                 QPointF(19, 10), QPointF(12.5, 10)}));
        break;
    case Glyph::Check:
        p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19.5, 7)}));
        break;
    }
}

} // namespace

void paint(QPainter &painter, Glyph glyph, const QRectF &box, const QColor &colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    draw(painter, glyph, colour);
    painter.restore();
}

QPixmap pixmap(Glyph glyph, const QColor &colour, int size, qreal devicePixelRatio) {
    QPixmap pm(QSize(size, size) * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paint(p, glyph, QRectF(0, 0, size, size), colour);
    return pm;
}

} // namespace shell_icons
