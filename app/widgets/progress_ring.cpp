#include "widgets/progress_ring.h"

#include "ui/orvanta_theme.h"

#include <QPainter>
#include <QVariantAnimation>

ProgressRing::ProgressRing(int diameter, QWidget *parent, bool boxed)
    : QWidget(parent)
    , _diameter(diameter)
    , _boxed(boxed)
    , _colour(OrvantaTheme::primary)
    , _turn(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("progress_ring"));
    _turn->setDuration(1000);
    _turn->setStartValue(0);
    _turn->setEndValue(360);
    _turn->setLoopCount(-1);
    connect(_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

QSize ProgressRing::sizeHint() const {
    return {_diameter + 8, _diameter + 8};
}

void ProgressRing::setStrokeWidth(qreal width) {
    _strokeWidth = width;
    update();
}

void ProgressRing::setColour(const QColor &colour) {
    _colour = colour;
    update();
}

bool ProgressRing::isTurning() const {
    return _turn->state() == QAbstractAnimation::Running;
}

void ProgressRing::showEvent(QShowEvent *) {
    _turn->start();
}

void ProgressRing::hideEvent(QHideEvent *) {
    _turn->stop();
}

void ProgressRing::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_boxed) {
        p.setPen(Qt::NoPen);
        p.setBrush(OrvantaTheme::cardDeep);
        p.drawRoundedRect(rect(), 12, 12);
    }
    const qreal d = _diameter;
    const QRectF ring(width() / 2.0 - d / 2, height() / 2.0 - d / 2, d, d);
    p.setPen(
        QPen(_colour.isValid() ? _colour : OrvantaTheme::primary, _strokeWidth > 0 ? _strokeWidth : std::max(2.0, d / 10), Qt::SolidLine, Qt::RoundCap));
    p.drawArc(ring, -_turn->currentValue().toInt() * 16, 270 * 16);
}
