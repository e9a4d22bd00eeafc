#include "features/market/sentiment_gauge.h"

#include "features/market/fear_greed.h"

#include "ui/orvanta_theme.h"
#include "ui/painted_glow.h"
#include "ui/plain_label.h"
#include "widgets/progress_ring.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kPi = 3.14159265358979323846;
constexpr qreal kArcWidth = 8;
constexpr qreal kGlowWidth = 12;
constexpr qreal kGlowSigma = 6;
constexpr qreal kNeedleHalfBase = 8;
// The number and the label sit this far under the dial; the glow of the arc's ends spills into it.
constexpr int kDialGap = 28;
const QColor kSkeleton{0x15, 0x15, 0x15};

int sixteenths(qreal radians) {
    return int(std::lround(radians * 180.0 / kPi * 16.0));
}

QPointF onCircle(const QPointF &centre, qreal radius, qreal angle) {
    return centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
}

void drawArc(QPainter &p, const QRectF &box, const GaugeArc &arc) {
    p.drawArc(box, arc.qtStart, arc.qtSpan);
}

// The five fifths in the band colours, each with a faint white line along it. The fifths do not
// follow the band bounds.
struct GaugeBackgroundPainter {
    static void paint(QPainter &p, const GaugeGeometry &g) {
        static const FgCategory bands[] = {FgCategory::extremeFear, FgCategory::fear, FgCategory::neutral,
                                           FgCategory::greed, FgCategory::extremeGreed};
        for (int i = 0; i < 5; ++i) {
            p.setPen(
                QPen(OrvantaTheme::withAlpha(categoryColor(bands[i]), 64), kArcWidth, Qt::SolidLine, Qt::RoundCap));
            drawArc(p, g.arcBox, g.backgroundArcs[i]);
            p.setPen(QPen(OrvantaTheme::withAlpha(Qt::white, 20), 1, Qt::SolidLine, Qt::FlatCap));
            drawArc(p, g.arcBox, g.backgroundArcs[i]);
        }
    }
};

// The lit part of the value's fifth, with its blurred glow. The glow is blurred once per value
// and device-pixel ratio and kept.
class GaugeActiveSegmentPainter {
public:
    void paint(QPainter &p, const GaugeGeometry &g, const QColor &colour, const QSize &canvas) {
        if (g.activeArc.qtSpan == 0)
            return; // a zero sweep with round ends would still leave a dot
        p.setPen(QPen(colour, kArcWidth, Qt::SolidLine, Qt::RoundCap));
        drawArc(p, g.arcBox, g.activeArc);
        const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        if (_glow.isNull() || _value != g.value || _ratio != ratio || _canvas != canvas)
            renderGlow(g, colour, canvas, ratio);
        p.drawImage(QPointF(0, 0), _glow);
    }

private:
    void renderGlow(const GaugeGeometry &g, const QColor &colour, const QSize &canvas, qreal ratio) {
        const QSize pixels = (QSizeF(canvas) * ratio).toSize();
        QImage mask(pixels, QImage::Format_Alpha8);
        mask.fill(0);
        {
            QPainter m(&mask);
            m.setRenderHint(QPainter::Antialiasing);
            m.scale(ratio, ratio);
            m.setPen(QPen(QColor(0, 0, 0, 255), kGlowWidth, Qt::SolidLine, Qt::RoundCap));
            drawArc(m, g.arcBox, g.activeArc);
        }
        painted_glow::blurMask(mask, kGlowSigma * ratio);
        _glow = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        QColor faint = colour;
        faint.setAlphaF(0.25f);
        _glow.fill(faint);
        {
            QPainter c(&_glow);
            c.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            c.drawImage(0, 0, mask);
        }
        _glow.setDevicePixelRatio(ratio);
        _value = g.value;
        _ratio = ratio;
        _canvas = canvas;
    }

    QImage _glow;
    int _value = -1;
    qreal _ratio = 0;
    QSize _canvas;
};

struct GaugeTickPainter {
    static void paint(QPainter &p, const GaugeGeometry &g) {
        p.setPen(QPen(OrvantaTheme::withAlpha(Qt::white, 77), 2, Qt::SolidLine, Qt::RoundCap));
        for (const QLineF &tick : g.ticks)
            p.drawLine(tick);
    }
};

struct GaugeNeedlePainter {
    static void paint(QPainter &p, const GaugeGeometry &g) {
        p.setPen(Qt::NoPen);
        p.setBrush(OrvantaTheme::withAlpha(OrvantaTheme::shade, 128));
        p.drawPolygon(g.needle.translated(2, 2));
        p.setBrush(Qt::white);
        p.drawPolygon(g.needle);
    }
};

// The dial box with the painters stacked in order and the white dot in its middle; as tall as
// the box and the gap under it, so that the glow is not cut at the box's bottom edge.
class GaugeDial final : public QWidget {
public:
    GaugeDial(int value, const QColor &colour, int width, QWidget *parent)
        : QWidget(parent)
        , _box(width, width * SentimentGauge::dialHeightRatio)
        , _geometry(gaugeGeometry(_box, value))
        , _colour(colour) {
        setObjectName(QStringLiteral("gauge_dial"));
        setFixedSize(width, int(std::ceil(_box.height())) + kDialGap);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        GaugeBackgroundPainter::paint(p, _geometry);
        _active.paint(p, _geometry, _colour, size());
        GaugeTickPainter::paint(p, _geometry);
        GaugeNeedlePainter::paint(p, _geometry);
        const QRectF dot(_box.width() / 2 - 8, _box.height() / 2 - 8, 16, 16);
        painted_glow::paint(p, dot.translated(0, 2), 8, GlowLook{OrvantaTheme::withAlpha(OrvantaTheme::shade, 77), 4});
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(dot);
    }

private:
    QSizeF _box;
    GaugeGeometry _geometry;
    QColor _colour;
    GaugeActiveSegmentPainter _active;
};

// The value in large figures, growing from nothing when first built.
class GaugeNumber final : public QWidget {
public:
    GaugeNumber(int value, QWidget *parent) : QWidget(parent), _text(QString::number(value)) {
        setObjectName(QStringLiteral("gauge_value"));
        _font = font();
        _font.setPixelSize(64);
        _font.setBold(true);
        _font.setLetterSpacing(QFont::AbsoluteSpacing, -1);
        setFixedHeight(QFontMetrics(_font).height());
        setAccessibleName(_text);
        auto *grow = new QVariantAnimation(this);
        grow->setDuration(300);
        grow->setStartValue(0.0);
        grow->setEndValue(1.0);
        connect(grow, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            _scale = v.toReal();
            update();
        });
        grow->start(QAbstractAnimation::DeleteWhenStopped);
    }
    QString text() const { return _text; }

protected:
    void paintEvent(QPaintEvent *) override {
        if (_scale <= 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(_scale, _scale);
        p.translate(-width() / 2.0, -height() / 2.0);
        p.setFont(_font);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, _text);
    }

private:
    QString _text;
    QFont _font;
    qreal _scale = 0;
};

QFrame *skeletonBlock(int width, int height, int radius, QWidget *parent) {
    auto *block = new QFrame(parent);
    block->setObjectName(QStringLiteral("gauge_skeleton_block"));
    block->setFixedSize(width, height);
    block->setAttribute(Qt::WA_StyledBackground);
    block->setStyleSheet(QStringLiteral("QFrame#gauge_skeleton_block { background: %1; border-radius: %2px; }")
                             .arg(OrvantaTheme::hex(kSkeleton))
                             .arg(radius));
    return block;
}

} // namespace

GaugeArc GaugeArc::ofFractions(qreal from, qreal to) {
    GaugeArc arc;
    arc.start = from * kPi - kPi;
    arc.sweep = (to - from) * kPi;
    // y points down on screen and up in QPainter's angles: both signs flip.
    arc.qtStart = -sixteenths(arc.start);
    arc.qtSpan = -sixteenths(arc.sweep);
    return arc;
}

qreal gaugeAngle(qreal value) {
    return kPi * value / 100.0 - kPi;
}

GaugeGeometry gaugeGeometry(const QSizeF &box, int value) {
    GaugeGeometry g;
    g.value = std::clamp(value, 0, 100);
    g.pivot = QPointF(box.width() / 2, box.height());
    g.radius = 0.4 * box.width();
    g.arcBox = QRectF(g.pivot.x() - g.radius, g.pivot.y() - g.radius, 2 * g.radius, 2 * g.radius);
    for (int i = 0; i < 5; ++i)
        g.backgroundArcs[i] = GaugeArc::ofFractions(0.2 * i, 0.2 * (i + 1));

    const int segment = std::clamp(g.value / 20, 0, 4);
    const qreal within = (g.value - 20.0 * segment) / 20.0;
    g.activeArc = GaugeArc::ofFractions(0.2 * segment, 0.2 * segment + 0.2 * within);

    const int tickValues[] = {0, 25, 50, 75, 100};
    for (int i = 0; i < 5; ++i) {
        const qreal angle = gaugeAngle(tickValues[i]);
        g.ticks[i] = QLineF(onCircle(g.pivot, g.radius - 12, angle), onCircle(g.pivot, g.radius - 4, angle));
    }

    g.needleAngle = gaugeAngle(g.value);
    const qreal length = g.radius - 20;
    g.needle = QPolygonF({onCircle(g.pivot, length, g.needleAngle),
                          onCircle(g.pivot, kNeedleHalfBase, g.needleAngle + kPi / 2),
                          onCircle(g.pivot, kNeedleHalfBase, g.needleAngle - kPi / 2)});
    return g;
}

SentimentGauge::SentimentGauge(int value, int size, bool loading, QWidget *parent)
    : QWidget(parent), _value(std::clamp(value, 0, 100)), _size(size), _loading(loading) {
    setObjectName(QStringLiteral("sentiment_gauge"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 8, 4, 8);
    column->setSpacing(0);
    setFixedWidth(_size + 8);
    setMinimumHeight(292);
    if (_loading)
        _buildSkeleton();
    else
        buildReading();
}

void SentimentGauge::_buildSkeleton() {
    auto *column = static_cast<QVBoxLayout *>(layout());
    const int dialHeight = int(std::lround(_size * dialHeightRatio));
    auto *dialBlock = skeletonBlock(_size, dialHeight, dialHeight / 2, this);
    auto *ringRow = new QVBoxLayout(dialBlock);
    auto *ring = new ProgressRing(24, dialBlock);
    ring->setColour(OrvantaTheme::primary);
    ringRow->addWidget(ring, 0, Qt::AlignCenter);
    column->addWidget(dialBlock, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(skeletonBlock(80, 56, 8, this), 0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addWidget(skeletonBlock(120, 16, 4, this), 0, Qt::AlignHCenter);
    column->addStretch();
}

void SentimentGauge::buildReading() {
    auto *column = static_cast<QVBoxLayout *>(layout());
    const QColor colour = getCategoryColorFromValue(_value);
    _dial = new GaugeDial(_value, colour, _size, this);
    column->addWidget(_dial, 0, Qt::AlignHCenter);
    column->addWidget(new GaugeNumber(_value, this));
    column->addSpacing(10);
    _label = plainLabel(QString(), labelCss(colour, 15, 600, 0.4), this, QStringLiteral("gauge_label"));
    _label->setAlignment(Qt::AlignCenter);
    column->addWidget(_label);
    relabel();
}

QString SentimentGauge::labelText() const {
    return _label ? _label->text() : QString();
}

void SentimentGauge::relabel() {
    if (!_label)
        return;
    const QString label = categoryLabelLocalized(this, categoryFromValue(_value));
    _label->setText(label.toUpper());
    // The prefix reads the same in both languages.
    setAccessibleName(QStringLiteral("Fear & Greed Index: ") + QString::number(_value) + QStringLiteral(", ") + label);
}

void SentimentGauge::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange)
        relabel();
    QWidget::changeEvent(event);
}
