/*
 * Draws where the latest cumulative delta lies between the extremes of the newest points, as a
 * half circle. paint asks fraction for a place from 0 to 1, and that number sets the colour, the
 * length of the value arc, its glow and the dot's angle; without it nothing is drawn. The blurred
 * glow is the costly step, so it is kept in a static cache keyed by size, rounded fraction and
 * pixel ratio. The cache has no lock, so painting belongs on one thread.
 */
#include "features/depth_map/presentation/cvd_gauge_painter.h"

#include "ui/painted_glow.h"
#include "utils/fixed_decimals.h"

#include <QCache>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace depth_map {

namespace {

constexpr double gaugeGlowSigma = 4;
constexpr double gaugeStroke = 6;
constexpr double gaugeGlowStroke = 14;
// The glow is blurred for the fraction rounded to this many steps of the half circle, so that a
// gauge repainted ten times a second over a steady delta blurs once.
constexpr double gaugeGlowSteps = 720;

QColor gaugeArgb(quint32 argb, double opacity = 1) {
    // An opacity of 1 leaves the alpha held in `argb`; a lower one replaces that alpha rather than
    // scaling it.
    QColor colour = QColor::fromRgba(argb);
    if (opacity < 1)
        colour.setAlphaF(float(opacity));
    return colour;
}

QFont gaugeFont(int pixelSize, int weight, double letterSpacing = 0) {
    // DejaVu Sans draws every digit at one width, so the figure does not jitter as it changes.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

void gaugeText(QPainter &painter, QPointF topLeft, const QString &text, const QFont &font, const QColor &colour) {
    // Measured for the device painted on, so that the width used for centring fits its resolution.
    const QFontMetricsF metrics(font, painter.device());
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QRectF(topLeft, QSizeF(metrics.horizontalAdvance(text) + 1, metrics.height())),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
}

void gaugeTextCentred(QPainter &painter, double centreX, double top, const QString &text, const QFont &font,
                      const QColor &colour) {
    const QFontMetricsF metrics(font, painter.device());
    gaugeText(painter, QPointF(centreX - metrics.horizontalAdvance(text) / 2, top), text, font, colour);
}

QPainterPath gaugeArc(const QRectF &square, double fraction) {
    // The toolkit counts degrees anticlockwise: from the left end a negative sweep runs over the top.
    QPainterPath arc;
    // Without this move the path would start at the origin and arcTo would join it to the arc with
    // a straight line. A fraction of 0.5 then sweeps 90 degrees and ends at the top.
    arc.arcMoveTo(square, 180);
    arc.arcTo(square, 180, -180 * fraction);
    return arc;
}

QCache<QString, QImage> &gaugeGlows() {
    static QCache<QString, QImage> cache(4 * 1024 * 1024); // cost in bytes
    return cache;
}

// The blurred value arc over the whole box, in the colour of its (rounded) fraction.
const QImage *gaugeGlow(QSizeF size, const QRectF &square, double fraction, qreal ratio) {
    const double rounded = std::round(fraction * gaugeGlowSteps) / gaugeGlowSteps;
    // The square is not part of the key: paint derives it from the size, and a square from another
    // rule would be given the wrong picture.
    const QString key = QStringLiteral("%1x%2 g%3 d%4").arg(size.width()).arg(size.height()).arg(rounded).arg(ratio);
    if (QImage *cached = gaugeGlows().object(key))
        return cached;
    const QSize pixels = (size * ratio).toSize();
    if (pixels.isEmpty())
        return nullptr;
    QImage mask(pixels, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(ratio, ratio);
        QPen pen(QColor(0, 0, 0, 255), gaugeGlowStroke);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawPath(gaugeArc(square, rounded));
    }
    // The sigma is in logical pixels and the mask in device pixels, so a ratio of 2 blurs with 8.
    painted_glow::blurMask(mask, gaugeGlowSigma * ratio);
    auto *glow = new QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    glow->fill(gaugeArgb(CvdGaugePainter::colourAt(rounded).rgba(), 0.15));
    {
        QPainter p(glow);
        // Keeps the flat colour in proportion to the mask's alpha, so the glow's strength is 0.15
        // at most and fades with the blur.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask);
    }
    // Set after the mask went in pixel for pixel; from here on the image draws at its logical
    // size.
    glow->setDevicePixelRatio(ratio);
    const qsizetype cost = glow->sizeInBytes();
    // The cache takes ownership and deletes an image that costs more than its limit at once, so
    // `glow` may not be used after a failed insert. The pointer returned holds until a later
    // insert evicts the image.
    return gaugeGlows().insert(key, glow, cost) ? gaugeGlows().object(key) : nullptr;
}

} // namespace

CvdGaugePainter::CvdGaugePainter(const CappedList<PricePoint> &history) : _history(history) {}

std::optional<double> CvdGaugePainter::fraction(const CappedList<PricePoint> &history) {
    if (history.empty())
        return std::nullopt;
    const std::size_t n = history.size();
    // With 1200 points the scan runs from 700 to 1199; with 500 or fewer it takes them all.
    const std::size_t first = n > recentPoints ? n - recentPoints : 0;
    double minValue = history[first].value;
    double maxValue = minValue;
    for (std::size_t i = first + 1; i < n; ++i) {
        minValue = std::min(minValue, history[i].value);
        maxValue = std::max(maxValue, history[i].value);
    }
    const double range = maxValue - minValue;
    // Written as a negation so that a NaN range ends here too, as does a flat one that would
    // divide by zero.
    if (!(range > 0))
        return std::nullopt;
    // Recent values from 10 to 30 with 25 as the latest give a position of 0.5 and a fraction of
    // 0.75.
    const double position = std::clamp((history.back().value - minValue) / range * 2 - 1, -1.0, 1.0);
    return (position + 1) / 2;
}

QColor CvdGaugePainter::colourAt(double g) {
    const QColor red = QColor::fromRgba(sellColour);
    const QColor green = QColor::fromRgba(buyColour);
    const auto mix = [g](int a, int b) {
        // Halfway, the red channel goes from 221 to 0 and gives 110.5, rounded to 111.
        return int(std::lround(a + (b - a) * g));
    };
    return QColor(mix(red.red(), green.red()), mix(red.green(), green.green()), mix(red.blue(), green.blue()));
}

QString CvdGaugePainter::valueText(double value) {
    return (value >= 0 ? QStringLiteral("+") : QString()) + fixedDecimals(value, 1);
}

void CvdGaugePainter::paint(QPainter &painter, QSizeF size) const {
    const std::optional<double> g = fraction(_history);
    const double w = size.width();
    const double h = size.height();
    if (!g || !(w > 0) || !(h > 0))
        return;
    const double last = _history.back().value;
    // A box of 100 by 70 gives a radius of 22.4 around the hub at (50, 45.5).
    const double r = 0.32 * std::min(w, h);
    const QPointF centre(w / 2, 0.65 * h);
    const QRectF square(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
    const QColor colour = colourAt(*g);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);

    QPen track(QColor::fromRgba(0x15FFFFFF), gaugeStroke);
    track.setCapStyle(Qt::RoundCap);
    painter.setPen(track);
    painter.drawPath(gaugeArc(square, 1));

    QPen value(gaugeArgb(colour.rgba(), 0.7), gaugeStroke);
    value.setCapStyle(Qt::RoundCap);
    painter.setPen(value);
    painter.drawPath(gaugeArc(square, *g));
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (const QImage *glow = gaugeGlow(size, square, *g, ratio))
        painter.drawImage(QPointF(0, 0), *glow);

    // With y growing downwards, a fraction of 0 gives pi, the left end, 0.5 gives 1.5 pi, straight
    // above the hub, and 1 gives 2 pi, the right end. The dot thus points at the end of the value
    // arc, 8 px inside it.
    const double a = std::numbers::pi * (1 + *g);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QPointF(centre.x() + std::cos(a) * (r - 8), centre.y() + std::sin(a) * (r - 8)), 3, 3);
    painter.setBrush(QColor::fromRgba(0x44FFFFFF));
    painter.drawEllipse(centre, 2, 2);
    painter.setBrush(Qt::NoBrush);

    gaugeTextCentred(painter, centre.x(), centre.y() + 6, valueText(last), gaugeFont(10, 700), colour);
    gaugeTextCentred(painter, centre.x(), 4, QStringLiteral("CVD"), gaugeFont(8, 600, 1), QColor::fromRgba(0x44FFFFFF));
    gaugeText(painter, QPointF(centre.x() - r - 8, centre.y() + 3), QStringLiteral("S"), gaugeFont(8, 600),
              QColor::fromRgba(0x66DD2222));
    gaugeText(painter, QPointF(centre.x() + r + 3, centre.y() + 3), QStringLiteral("B"), gaugeFont(8, 600),
              QColor::fromRgba(0x6600AA44));
    painter.restore();
}

} // namespace depth_map
