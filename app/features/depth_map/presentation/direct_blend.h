#pragma once

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRect>
#include <QRectF>

#include <algorithm>
#include <cmath>

// Blending straight into a painter's image, for the layers whose many small translucent shapes a frame
// cost too much through the painter's own fillers. The arithmetic is the raster engine's, so that a
// shape blended here matches the same shape painted.
namespace depth_map::direct_blend {

// The painter's image when it can be written directly: the raster engine on a premultiplied ARGB32 or
// an RGB32 image at scale 1, no transform, full opacity, source-over and, unless `callerClipAllowed`,
// no clip of the caller's. Null otherwise.
inline QImage *imageOf(QPainter &painter, bool callerClipAllowed) {
    QPaintDevice *device = painter.device();
    if (!device || device->devType() != QInternal::Image || !painter.paintEngine() ||
        painter.paintEngine()->type() != QPaintEngine::Raster || (!callerClipAllowed && painter.hasClipping()) ||
        painter.deviceTransform().type() != QTransform::TxNone || painter.opacity() != 1.0 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return nullptr;
    auto *image = static_cast<QImage *>(device);
    if (image->devicePixelRatio() != 1.0 ||
        (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32))
        return nullptr;
    return image;
}

// The pixels of `image` whose centres lie inside `clip`.
inline QRect pixelsCentredIn(const QRectF &clip, const QImage &image) {
    return QRect(QPoint(int(std::ceil(clip.left())), int(std::ceil(clip.top()))),
                 QPoint(int(std::floor(clip.right())) - 1, int(std::floor(clip.bottom())) - 1))
        .intersected(image.rect());
}

// Each byte of `x` times `a` / 255, rounded as the raster engine rounds.
inline quint32 byteMul(quint32 x, quint32 a) {
    quint32 t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

// `rgb` at alpha `a` (0 to 255), premultiplied.
inline quint32 premultiplied(QRgb rgb, quint32 a) {
    return (a << 24) | (byteMul(rgb & 0xFFFFFF, a) & 0xFFFFFF);
}

// Length of the overlap of [a1, a2] and [b1, b2], 0 when they do not meet.
inline double overlap(double a1, double a2, double b1, double b2) {
    return std::max(0.0, std::min(a2, b2) - std::max(a1, b1));
}

// A row of 32-bit pixels of an image's bits.
inline quint32 *lineOf(uchar *bits, qsizetype stride, int y) {
    return reinterpret_cast<quint32 *>(bits + qsizetype(y) * stride);
}

} // namespace depth_map::direct_blend
