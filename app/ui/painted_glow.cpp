/*
 * Draws soft coloured glows around rounded rectangles and blurs whole images, both through one
 * box-blur routine on 8-bit masks. Painting a glow looks up a finished image in a shared cache
 * and, on a miss, draws the shape as a mask, blurs it and tints it. The underlay widget sits
 * beneath a target as its sibling, follows the target's events to keep its geometry and visibility
 * in step, and paints the glow from there.
 */
#include "ui/painted_glow.h"

#include <QCache>
#include <QEvent>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

qreal sigmaOf(qreal blur) {
    return blur > 0 ? blur * 0.57735 + 0.5 : 0;
}

// One pass of a box blur of radius r along the rows (or, transposed, the columns) of an 8-bit mask.
void boxPass(uchar *data, int width, int height, qsizetype stride, int r, bool alongRows) {
    const int length = alongRows ? width : height;
    const int lines = alongRows ? height : width;
    const qsizetype step = alongRows ? 1 : stride;
    const qsizetype lineStep = alongRows ? stride : 1;
    // The pass writes in place, so each line is copied first; otherwise the window would read
    // pixels that are already blurred.
    std::vector<uchar> line(length);
    const int window = 2 * r + 1;
    for (int l = 0; l < lines; ++l) {
        uchar *p = data + l * lineStep;
        for (int i = 0; i < length; ++i)
            line[i] = p[i * step];
        // The sum starts as the window around pixel 0 and then slides, one pixel entering and one
        // leaving, so the cost per pixel does not depend on r. Positions beyond the line count as
        // zero, which makes content fade towards the image's edges.
        int sum = 0;
        for (int i = -r; i <= r; ++i)
            sum += (i >= 0 && i < length) ? line[i] : 0;
        for (int i = 0; i < length; ++i) {
            p[i * step] = uchar((sum + window / 2) / window);
            const int out = i - r;
            const int in = i + r + 1;
            sum += (in < length ? line[in] : 0) - (out >= 0 ? line[out] : 0);
        }
    }
}

// Three box passes each way approximate a Gaussian of the given sigma.
void gaussianBlur(QImage &mask, qreal sigma) {
    if (sigma <= 0)
        return;
    // Finds the box width whose three passes match sigma, then mixes the two neighbouring odd
    // widths, since a box needs a centre pixel. For sigma 2 the ideal is 4.12, so lower is 3 and
    // upper 5; m is 1.5 and rounds to 2, giving two passes of radius 1 and one of radius 2.
    const qreal ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const qreal m = (12.0 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9.0) / (-4.0 * lower - 4.0);
    const int useLower = int(std::round(m));
    for (int pass = 0; pass < 3; ++pass) {
        const int r = ((pass < useLower ? lower : upper) - 1) / 2;
        if (r <= 0)
            continue;
        boxPass(mask.bits(), mask.width(), mask.height(), mask.bytesPerLine(), r, true);
        boxPass(mask.bits(), mask.width(), mask.height(), mask.bytesPerLine(), r, false);
    }
}

// Holds what shapes the pixels but not the position, so a glow that only moves reuses its image.
QString keyOf(const QSizeF &size, qreal radius, const GlowLook &look, qreal ratio) {
    return QStringLiteral("%1x%2 r%3 b%4 s%5 c%6 d%7")
        .arg(size.width())
        .arg(size.height())
        .arg(radius)
        .arg(look.blur)
        .arg(look.spread)
        .arg(look.colour.rgba(), 0, 16)
        .arg(ratio);
}

QCache<QString, QImage> &blurredImages() {
    static QCache<QString, QImage> cache(16 * 1024 * 1024); // cost in bytes
    return cache;
}

} // namespace

void painted_glow::blurMask(QImage &mask, qreal sigma) {
    gaussianBlur(mask, sigma);
}

// The result keeps the source's size, so the blur is cut off at the borders. Sigma is in logical
// pixels and is scaled by the image's ratio, whereas blurMask takes it in the mask's own pixels.
QImage painted_glow::blurred(const QImage &image, qreal sigma) {
    // Each premultiplied channel is blurred on its own, through the same passes as the glow's mask.
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
    const int w = source.width();
    const int h = source.height();
    std::vector<QImage> planes;
    for (int channel = 0; channel < 4; ++channel) {
        QImage plane(source.size(), QImage::Format_Grayscale8);
        for (int y = 0; y < h; ++y) {
            const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
            uchar *to = plane.scanLine(y);
            for (int x = 0; x < w; ++x)
                to[x] = uchar((in[x] >> (8 * channel)) & 0xFF);
        }
        gaussianBlur(plane, sigma * source.devicePixelRatio());
        planes.push_back(std::move(plane));
    }
    for (int y = 0; y < h; ++y) {
        auto *to = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            QRgb pixel = 0;
            for (int channel = 0; channel < 4; ++channel)
                pixel |= QRgb(planes[channel].constScanLine(y)[x]) << (8 * channel);
            to[x] = pixel;
        }
    }
    out.setDevicePixelRatio(source.devicePixelRatio());
    return out;
}

qreal GlowLook::extent() const {
    // Three sigmas hold practically all of the blur. With blur 20 and spread 2, sigma is 12.05 and
    // the margin 2 + 37 = 39. A negative spread shrinks the shape but not the margin.
    return std::max<qreal>(0, spread) + std::ceil(3 * sigmaOf(blur));
}

void painted_glow::paint(QPainter &painter, const QRectF &shape, qreal radius, const GlowLook &look) {
    if (!look.isVisible() || shape.isEmpty())
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const qreal margin = look.extent();
    const QRectF area = shape.adjusted(-margin, -margin, margin, margin);
    const QString key = keyOf(shape.size(), radius, look, ratio);
    QImage *image = blurredImages().object(key);
    if (!image) {
        const QSize pixels = (area.size() * ratio).toSize();
        QImage mask(pixels, QImage::Format_Alpha8);
        mask.fill(0);
        {
            QPainter p(&mask);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(ratio, ratio);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 255));
            const QRectF grown = QRectF(QPointF(margin, margin), shape.size())
                                     .adjusted(-look.spread, -look.spread, look.spread, look.spread);
            p.drawRoundedRect(grown, radius + std::max<qreal>(0, look.spread),
                              radius + std::max<qreal>(0, look.spread));
        }
        gaussianBlur(mask, sigmaOf(look.blur) * ratio);
        auto *glow = new QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // The fill carries the colour's own alpha; DestinationIn then multiplies it by the blurred
        // mask.
        glow->fill(look.colour);
        {
            QPainter p(glow);
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.drawImage(0, 0, mask);
        }
        // Set only after the mask is drawn, because a ratio on the glow would scale that painter
        // and the mask would no longer land pixel on pixel.
        glow->setDevicePixelRatio(ratio);
        image = glow;
        blurredImages().insert(key, glow, int(glow->sizeInBytes()));
    }
    // Like a shadow, the glow lies under the whole shape: a translucent fill shows a hint of it.
    painter.drawImage(area.topLeft(), *image);
}

GlowUnderlay::GlowUnderlay(QWidget *target, qreal radius, Shape shape)
    : QWidget(target->parentWidget()), _target(target), _radius(radius), _shape(std::move(shape)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    target->installEventFilter(this);
    // The underlay is the target's sibling, not its child, so the target's destruction does not
    // remove it.
    connect(target, &QObject::destroyed, this, [this] {
        hide();
        deleteLater();
    });
    follow();
}

GlowUnderlay::~GlowUnderlay() {
    if (_target)
        _target->removeEventFilter(this);
}

void GlowUnderlay::setLook(const GlowLook &look) {
    _look = look;
    follow();
    update();
}

QRectF GlowUnderlay::shapeInTarget() const {
    return _shape ? _shape() : QRectF(_target->rect());
}

void GlowUnderlay::follow() {
    if (!_target)
        return;
    // stackUnder needs both widgets under one parent, so a moved target is followed first. A
    // target without a parent leaves the underlay hidden, as it would otherwise become a window of
    // its own.
    if (parentWidget() != _target->parentWidget()) {
        setParent(_target->parentWidget());
    }
    if (!parentWidget() || !_target->isVisible() || !_look.isVisible()) {
        hide();
        return;
    }
    const qreal margin = _look.extent();
    const QRectF shape = shapeInTarget().translated(_target->pos());
    // Rounds outwards to whole pixels so that a fractional shape is not clipped.
    setGeometry(shape.adjusted(-margin, -margin, margin, margin).toAlignedRect());
    stackUnder(_target);
    show();
    update();
}

bool GlowUnderlay::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _target) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
            follow();
            break;
        default:
            break;
        }
    }
    // The event is passed on, so the target still handles it.
    return QWidget::eventFilter(watched, event);
}

void GlowUnderlay::paintEvent(QPaintEvent *) {
    if (!_target)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Worked out again from the target's position instead of the widget's rounded rectangle, which
    // keeps the glow aligned with fractional shapes.
    const QRectF shape = shapeInTarget().translated(QPointF(_target->pos() - pos()));
    painted_glow::paint(p, shape, _radius, _look);
}
