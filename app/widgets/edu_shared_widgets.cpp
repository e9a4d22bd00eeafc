#include "widgets/edu_shared_widgets.h"

#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/painted_glow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

const QColor &cyan = OrvantaTheme::primary;
const QColor &green = OrvantaTheme::secondary;
const QColor &yellow = OrvantaTheme::tertiary;

QColor at(const QColor &colour, qreal opacity) {
    QColor c = colour;
    c.setAlphaF(float(colour.alphaF() * opacity));
    return c;
}

QLabel *plainLabel(const QString &text, const QString &css, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(css);
    return label;
}

// The theme's medium title style at weight 700 with a little letter spacing.
QFont pillFont(const QFont &base) {
    QFont f = base;
    f.setPixelSize(16);
    f.setWeight(QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
    return f;
}

} // namespace

// --- GlassCard ---------------------------------------------------------------------------------

GlassCard::GlassCard(QWidget *child, std::optional<QMargins> padding, QWidget *parent, int radius)
    : QFrame(parent), _radius(radius) {
    setObjectName(QStringLiteral("glass_card"));
    auto *layout = new QVBoxLayout(this);
    const QMargins m = padding.value_or(QMargins(defaultPadding, defaultPadding, defaultPadding, defaultPadding));
    layout->setContentsMargins(m);
    layout->setSpacing(0);
    setChild(child);
    _glow = new GlowUnderlay(this, radius);
    _glow->setLook({at(cyan, 0.10), 20, 2});
}

void GlassCard::setChild(QWidget *child) {
    _child = child;
    if (child)
        layout()->addWidget(child);
}

QMargins GlassCard::padding() const {
    return layout()->contentsMargins();
}

void GlassCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(at(cyan, 0.30), 1));
    p.setBrush(at(OrvantaTheme::shade, 0.30));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
}

// --- NeonProgressBar ---------------------------------------------------------------------------

NeonProgressBar::NeonProgressBar(double value, QWidget *parent) : QWidget(parent), _value(value) {
    setObjectName(QStringLiteral("neon_progress_bar"));
    setFixedHeight(trackHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _glow = new GlowUnderlay(this, trackHeight / 2.0, [this] { return fillRect(); });
    _glow->setLook({at(green, 0.50), 4, 1});
}

void NeonProgressBar::setValue(double value) {
    _value = value;
    _glow->follow();
    update();
}

double NeonProgressBar::fraction() const {
    if (std::isnan(_value))
        return 0;
    return std::clamp(_value, 0.0, 1.0);
}

QRectF NeonProgressBar::fillRect() const {
    return QRectF(0, 0, fraction() * width(), height());
}

QSize NeonProgressBar::sizeHint() const {
    return {200, trackHeight};
}

QSize NeonProgressBar::minimumSizeHint() const {
    return {trackHeight, trackHeight};
}

void NeonProgressBar::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _glow->follow();
}

void NeonProgressBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const qreal r = height() / 2.0;
    p.setBrush(at(OrvantaTheme::textPrimary, 0.10));
    p.drawRoundedRect(QRectF(rect()), r, r);
    const QRectF fill = fillRect();
    if (fill.width() <= 0)
        return;
    QLinearGradient gradient(fill.topLeft(), fill.topRight());
    gradient.setColorAt(0, green);
    gradient.setColorAt(1, cyan);
    p.setBrush(gradient);
    p.drawRoundedRect(fill, std::min(r, fill.width() / 2), r);
}

// --- ProgressHeaderCard ------------------------------------------------------------------------

ProgressHeaderCard::ProgressHeaderCard(const QString &title, const QString &subtitle, int percent, bool completed,
                                       QWidget *parent)
    : GlassCard(nullptr, QMargins(20, 20, 20, 20), parent, 24) {
    setObjectName(QStringLiteral("progress_header_card"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    const QString headline = QStringLiteral("color: %1; font-size: 16px; font-weight: 600;")
                                 .arg(OrvantaTheme::hex(OrvantaTheme::textPrimary));
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto *icon = new QLabel(content);
    icon->setObjectName(QStringLiteral("progress_header_icon"));
    icon->setPixmap(Icons::pixmap(QStringLiteral("trending_up"), 20, cyan));
    titleRow->addWidget(icon);
    _title = plainLabel(title, headline, content);
    _title->setObjectName(QStringLiteral("progress_header_title"));
    titleRow->addWidget(_title, 1);
    column->addLayout(titleRow);

    auto *progressRow = new QHBoxLayout;
    progressRow->setSpacing(8);
    _subtitle = plainLabel(subtitle, headline, content);
    _subtitle->setObjectName(QStringLiteral("progress_header_subtitle"));
    progressRow->addWidget(_subtitle, 1);
    _percentLabel = plainLabel(
        {}, QStringLiteral("color: %1; font-size: 18px; font-weight: 700;").arg(OrvantaTheme::hex(yellow)), content);
    _percentLabel->setObjectName(QStringLiteral("progress_header_percent"));
    progressRow->addWidget(_percentLabel);
    _chip =
        plainLabel(completedChipText,
                   QStringLiteral("color: %1; font-size: 10px; font-weight: 700; background: %2;"
                                  " border: 1px solid %3; border-radius: 12px; padding: 4px 10px;")
                       .arg(OrvantaTheme::hex(green), OrvantaTheme::rgba(green, 0.20), OrvantaTheme::rgba(green, 0.50)),
                   content);
    _chip->setObjectName(QStringLiteral("progress_header_chip"));
    progressRow->addWidget(_chip);
    column->addLayout(progressRow);

    _bar = new NeonProgressBar(0, content);
    column->addWidget(_bar);

    setChild(content);
    setProgress(percent, completed);
}

void ProgressHeaderCard::setProgress(int percent, bool completed) {
    _percent = percent;
    _completed = completed;
    _percentLabel->setText(QStringLiteral("🔥 ") + QString::number(percent) + u'%');
    _chip->setVisible(completed);
    _bar->setValue(percent / 100.0);
}

// --- SegmentedPillButton -----------------------------------------------------------------------

SegmentedPillButton::SegmentedPillButton(const QString &label, Action action, bool filled, QWidget *parent)
    : QAbstractButton(parent), _filled(filled), _ripple(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("segmented_pill_button"));
    setText(label);
    setFont(pillFont(font()));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _ripple->setStartValue(0.0);
    _ripple->setEndValue(1.0);
    _ripple->setDuration(350);
    _ripple->setEasingCurve(QEasingCurve::OutCubic);
    connect(_ripple, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_action)
            _action();
    });
    _glow = new GlowUnderlay(this, radius);
    setAction(std::move(action));
}

void SegmentedPillButton::setAction(Action action) {
    _action = std::move(action);
    setEnabled(bool(_action));
    updateGlow();
    update();
}

void SegmentedPillButton::updateGlow() {
    // Only the enabled filled look glows.
    _glow->setLook(_filled && isEnabled() ? GlowLook{at(cyan, 0.30), 8, 1} : GlowLook{});
}

void SegmentedPillButton::changeEvent(QEvent *event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        updateGlow();
    else if (event->type() == QEvent::FontChange)
        updateGeometry();
}

qreal SegmentedPillButton::pillRadius() const {
    return std::min<qreal>(radius, height() / 2.0);
}

QSize SegmentedPillButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2 * horizontalPadding, metrics.height() + 2 * verticalPadding};
}

QSize SegmentedPillButton::minimumSizeHint() const {
    return sizeHint();
}

void SegmentedPillButton::mousePressEvent(QMouseEvent *event) {
    QAbstractButton::mousePressEvent(event);
    if (!isEnabled() || event->button() != Qt::LeftButton)
        return;
    _rippleCentre = event->position();
    _ripple->stop();
    _ripple->start();
}

void SegmentedPillButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const qreal r = pillRadius();
    const QRectF box = QRectF(rect());
    QPainterPath pill;
    pill.addRoundedRect(box, r, r);

    QColor label;
    if (_filled) {
        label = OrvantaTheme::onPrimary;
        if (enabled) {
            QLinearGradient gradient(box.topLeft(), box.topRight());
            gradient.setColorAt(0, cyan);
            gradient.setColorAt(1, green);
            p.fillPath(pill, gradient);
        }
    } else {
        const qreal inset = 1.0; // half the 2-wide border, which stays inside the pill
        const QRectF ring = box.adjusted(inset, inset, -inset, -inset);
        if (!enabled)
            p.fillPath(pill, at(OrvantaTheme::shade, 0.20));
        p.setPen(QPen(enabled ? cyan : at(cyan, 0.25), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(ring, r - inset, r - inset);
        label = enabled ? cyan : at(cyan, 0.45);
    }

    if (_ripple->state() == QAbstractAnimation::Running) {
        const qreal t = _ripple->currentValue().toReal();
        const qreal reach = std::hypot(std::max(_rippleCentre.x(), box.width() - _rippleCentre.x()),
                                       std::max(_rippleCentre.y(), box.height() - _rippleCentre.y()));
        p.save();
        p.setClipPath(pill);
        p.setPen(Qt::NoPen);
        p.setBrush(at(_filled ? OrvantaTheme::textPrimary : cyan, 0.25 * (1 - t)));
        p.drawEllipse(_rippleCentre, reach * t, reach * t);
        p.restore();
    }

    p.setPen(label);
    p.setFont(font());
    p.drawText(box, Qt::AlignCenter, text());
}
