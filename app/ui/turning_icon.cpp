#include "ui/turning_icon.h"

#include "ui/icons.h"

#include <QPainter>

TurningIcon::TurningIcon(QString icon, QColor colour, QWidget *parent)
    : QWidget(parent), _icon(std::move(icon)), _colour(colour) {
    setFixedSize(24, 24);
}

void TurningIcon::setTurn(qreal turn) {
    _turn = turn;
    update();
}

void TurningIcon::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(180.0 * _turn);
    Icons::paint(p, _icon, QRectF(-width() / 2.0, -height() / 2.0, width(), height()), _colour);
}
