#include "widgets/skeleton_loader.h"

#include "ui/orvanta_theme.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

SkeletonLoader::SkeletonLoader(int width, int height, QWidget *parent, int radius)
    : QWidget(parent), _radius(radius), _animation(new QVariantAnimation(this)) {
    if (width > 0)
        setFixedSize(width, height);
    else {
        setFixedHeight(height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QEasingCurve easeInOut(QEasingCurve::BezierSpline);
    easeInOut.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    _animation->setStartValue(0.0);
    _animation->setEndValue(1.0);
    _animation->setDuration(animationMs);
    _animation->setEasingCurve(easeInOut);
    _animation->setLoopCount(-1);
    connect(_animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

SkeletonLoader::~SkeletonLoader() = default;

double SkeletonLoader::animationValue() const {
    return _animation->currentValue().toDouble();
}

bool SkeletonLoader::isAnimating() const {
    return _animation->state() == QAbstractAnimation::Running;
}

void SkeletonLoader::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    _animation->start();
}

void SkeletonLoader::hideEvent(QHideEvent *event) {
    _animation->stop();
    QWidget::hideEvent(event);
}

void SkeletonLoader::paintEvent(QPaintEvent *) {
    const double v = animationValue();
    const double outer = 0.10 + 0.15 * v;
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0.0, QColor::fromRgbF(1, 1, 1, float(outer)));
    gradient.setColorAt(0.5, QColor::fromRgbF(1, 1, 1, 0.10f));
    gradient.setColorAt(1.0, QColor::fromRgbF(1, 1, 1, float(outer)));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(QRectF(rect()), _radius, _radius);
}

SkeletonCard::SkeletonCard(QWidget *parent) : QFrame(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(0);
    layout->addWidget(new SkeletonLoader(0, 20, this));
    layout->addSpacing(12);
    layout->addWidget(new SkeletonLoader(0, 16, this));
    layout->addSpacing(16);
    auto *row = new QHBoxLayout;
    row->addWidget(new SkeletonLoader(100, 14, this));
    row->addStretch();
    row->addWidget(new SkeletonLoader(80, 14, this));
    layout->addLayout(row);
}

void SkeletonCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 20), 1));
    p.setBrush(OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 8));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}
