#pragma once

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The pixels a rectangular clip of the caller's leaves to a direct route that honours it (the image
// without a clip): the chart draws a kept frame's new pixel columns through such a clip.
inline QRect callerClip(QPainter &painter, const QImage &image) {
    if (!painter.hasClipping())
        return image.rect();
    return pixelsCentredIn(painter.clipBoundingRect(), image);
}

// Whether the painter's clip, if any, is one rectangle, which `callerClip` describes.
inline bool rectangularClip(QPainter &painter) {
    return !painter.hasClipping() || painter.clipRegion().rectCount() == 1;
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

// One premultiplied `source` whose alpha is 255 - `inverse` over `count` pixels from `p`: the same
// pixels as `source + byteMul(p[i], inverse)` one by one, four at a time where the processor can.
inline void blendRun(quint32 *p, int count, quint32 source, quint32 inverse) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i factor = _mm_set1_epi16(short(inverse));
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i add = _mm_set1_epi32(int(source));
    const auto scale = [&](__m128i channels) {
        channels = _mm_mullo_epi16(channels, factor);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(channels, _mm_srli_epi16(channels, 8)), half), 8);
    };
    for (; i + 4 <= count; i += 4) {
        auto *at = reinterpret_cast<__m128i *>(p + i);
        const __m128i d = _mm_loadu_si128(at);
        const __m128i scaled = _mm_packus_epi16(scale(_mm_unpacklo_epi8(d, zero)), scale(_mm_unpackhi_epi8(d, zero)));
        _mm_storeu_si128(at, _mm_add_epi32(scaled, add));
    }
#endif
    for (; i < count; ++i)
        p[i] = source + byteMul(p[i], inverse);
}

// An opaque `rgb` at each of `alphas` (0 to 255) over `count` pixels from `p`: the same pixels as
// `premultiplied(rgb, a) + byteMul(p[i], 255 - a)` one by one, four at a time where the processor can.
inline void blendMasked(quint32 *p, const quint8 *alphas, int count, QRgb rgb) {
    const quint32 opaque = rgb | 0xFF000000u;
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i full = _mm_set1_epi16(255);
    const __m128i colour = _mm_unpacklo_epi8(_mm_set1_epi32(int(opaque)), zero);
    const auto scale = [&](__m128i channels, __m128i factor) {
        channels = _mm_mullo_epi16(channels, factor);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(channels, _mm_srli_epi16(channels, 8)), half), 8);
    };
    for (; i + 4 <= count; i += 4) {
        int four;
        std::memcpy(&four, alphas + i, sizeof four);
        if (four == 0)
            continue;
        const __m128i a = _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero); // a0 a1 a2 a3 as 16 bits
        const __m128i pairs = _mm_unpacklo_epi16(a, a);                     // a0 a0 a1 a1 a2 a2 a3 a3
        const __m128i aLow = _mm_unpacklo_epi32(pairs, pairs);              // a0 x4, a1 x4
        const __m128i aHigh = _mm_unpackhi_epi32(pairs, pairs);             // a2 x4, a3 x4
        auto *at = reinterpret_cast<__m128i *>(p + i);
        const __m128i d = _mm_loadu_si128(at);
        const __m128i low =
            _mm_add_epi16(scale(colour, aLow), scale(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(full, aLow)));
        const __m128i high =
            _mm_add_epi16(scale(colour, aHigh), scale(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(full, aHigh)));
        _mm_storeu_si128(at, _mm_packus_epi16(low, high));
    }
#endif
    for (; i < count; ++i)
        if (const quint32 a = alphas[i])
            p[i] = byteMul(opaque, a) + byteMul(p[i], 255 - a);
}

// `rgb` at alpha `a` (0 to 255), premultiplied.
inline quint32 premultiplied(QRgb rgb, quint32 a) {
    return (a << 24) | (byteMul(rgb & 0xFFFFFF, a) & 0xFFFFFF);
}

// Length of the overlap of [a1, a2] and [b1, b2], 0 when they do not meet.
inline double overlap(double a1, double a2, double b1, double b2) {
    return std::max(0.0, std::min(a2, b2) - std::max(a1, b1));
}

// A premultiplied `source` over the pixels a plain (not antialiased) fill of `rect` covers, those
// between its edges rounded half up, inside `bounds`.
inline void fillPlain(uchar *bits, qsizetype stride, const QRect &bounds, const QRectF &rect, quint32 source) {
    if (!(std::isfinite(rect.left()) && std::isfinite(rect.right()) && std::isfinite(rect.top()) &&
          std::isfinite(rect.bottom())))
        return;
    const auto edge = [](double v) {
        return int(std::clamp(std::floor(v + 0.5), -1e9, 1e9));
    };
    const QRect pixels =
        QRect(QPoint(edge(rect.left()), edge(rect.top())), QPoint(edge(rect.right()) - 1, edge(rect.bottom()) - 1))
            .intersected(bounds);
    const quint32 inverse = 255 - (source >> 24);
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        quint32 *line = reinterpret_cast<quint32 *>(bits + qsizetype(y) * stride) + pixels.left();
        if (inverse == 0)
            std::fill(line, line + pixels.width(), source);
        else
            blendRun(line, pixels.width(), source, inverse);
    }
}

// An opaque `rgb` over the pixels a plain (not antialiased) fill of `rect` covers, written straight
// into the painter's image: a fill of the whole chart through the painter is split over the thread pool,
// which on a busy or single core costs more than the fill. False when the painter cannot be bypassed
// (or the colour is not opaque), for the caller to fill through it.
inline bool fillOpaque(QPainter &painter, const QRectF &rect, QRgb rgb) {
    QImage *image = imageOf(painter, false);
    if (!image || qAlpha(rgb) != 255 || !rect.isValid())
        return false;
    fillPlain(image->bits(), image->bytesPerLine(), image->rect(), rect, rgb);
    return true;
}

// How far ahead a walk down the image asks for its rows.
constexpr int prefetchRows = 8;

// `rgb` at `opacity` over `rect` as an antialiased fill gives it: each pixel inside `bounds` takes the
// share of its area the rectangle covers, less the share `hole` covers (for an outline, the inner
// rectangle; empty for none).
inline void fillCovered(uchar *bits, qsizetype stride, const QRect &bounds, const QRectF &rect, const QRectF &hole,
                        QRgb rgb, double opacity) {
    if (!(std::isfinite(rect.left()) && std::isfinite(rect.right()) && std::isfinite(rect.top()) &&
          std::isfinite(rect.bottom())) ||
        !(rect.width() > 0) || !(rect.height() > 0))
        return;
    const auto pixel = [](double v) {
        return int(std::clamp(std::floor(v), -1e9, 1e9));
    };
    const QRect pixels =
        QRect(QPoint(pixel(rect.left()), pixel(rect.top())),
              QPoint(pixel(std::nextafter(rect.right(), -1e300)), pixel(std::nextafter(rect.bottom(), -1e300))))
            .intersected(bounds);
    if (pixels.isEmpty())
        return;
    const bool holed = hole.width() > 0 && hole.height() > 0;
    const quint32 full = quint32(std::clamp(opacity, 0.0, 1.0) * 255 + 0.5);
    // A row's pixels as runs of one alpha, worked out again only when the row's vertical shares change:
    // the rows between a tall shape's ends all take the same runs.
    struct Run {
        int from, to;
        quint32 alpha, source;
    };
    std::vector<Run> runs;
    double lastCy = -1, lastHy = -1;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        const double cy = overlap(y, y + 1, rect.top(), rect.bottom());
        const double hy = holed ? overlap(y, y + 1, hole.top(), hole.bottom()) : 0;
        if (cy != lastCy || hy != lastHy) {
            lastCy = cy;
            lastHy = hy;
            runs.clear();
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                double c = cy * overlap(x, x + 1, rect.left(), rect.right());
                if (hy > 0)
                    c -= hy * overlap(x, x + 1, hole.left(), hole.right());
                const quint32 a = quint32(std::clamp(c, 0.0, 1.0) * full + 0.5);
                if (!runs.empty() && runs.back().alpha == a && runs.back().to == x - 1)
                    runs.back().to = x;
                else
                    runs.push_back({x, x, a, premultiplied(rgb, a)});
            }
        }
        auto *line = reinterpret_cast<quint32 *>(bits + qsizetype(y) * stride);
        // A tall shape walks down the image a row (and a page) at a time, which the processor does not
        // fetch ahead by itself.
        if (y + prefetchRows <= pixels.bottom()) {
            const auto *ahead = reinterpret_cast<const quint32 *>(bits + qsizetype(y + prefetchRows) * stride);
            for (int x = pixels.left(); x <= pixels.right(); x += 16)
                __builtin_prefetch(ahead + x, 1);
            __builtin_prefetch(ahead + pixels.right(), 1);
        }
        for (const Run &r : runs) {
            if (r.alpha == 0)
                continue;
            if (r.alpha == 255)
                std::fill(line + r.from, line + r.to + 1, r.source);
            else
                blendRun(line + r.from, r.to - r.from + 1, r.source, 255 - r.alpha);
        }
    }
}

// Premultiplied `sources` over `count` pixels from `p`, source-over, as the painter blends a solid
// colour's covered pixels.
inline void blendSources(quint32 *p, const quint32 *sources, int count) {
    for (int i = 0; i < count; ++i)
        if (const quint32 s = sources[i])
            p[i] = s + byteMul(p[i], 255 - (s >> 24));
}

// A horizontal or vertical `line` of `width` in `colour`, as the painter strokes it, straight into its
// image: a line as tall or as wide as the chart otherwise goes through the painter's thread pool. A line
// met again (the axes' hairlines, frame after frame) is drawn once by the painter into a layer of its own,
// kept while the line stays the same and laid over the image from then on, as the painter lays a solid
// colour's covered pixels. False when the painter cannot be bypassed, for a slanted line, and for a line
// seen for the first time (one that moves with the pointer never is laid), for the caller to draw it
// through the painter.
inline bool strokeStraight(QPainter &painter, const QLineF &line, const QColor &colour, double width) {
    QImage *image = imageOf(painter, false);
    if (!image || !(width > 0) || !(line.x1() == line.x2() || line.y1() == line.y2()) ||
        !(std::abs(line.x1()) < 1e6 && std::abs(line.y1()) < 1e6 && std::abs(line.x2()) < 1e6 &&
          std::abs(line.y2()) < 1e6))
        return false;
    struct Layer {
        QLineF line;
        QRgb argb;
        double width;
        bool smooth;
        QPoint origin;
        QImage pixels; // null until the line is met a second time
    };
    thread_local std::vector<Layer> layers; // the few lines of a frame, the latest met last
    const QRgb argb = colour.rgba();
    const bool smooth = painter.testRenderHint(QPainter::Antialiasing);
    const auto found = std::find_if(layers.begin(), layers.end(), [&](const Layer &l) {
        return l.line == line && l.argb == argb && l.width == width && l.smooth == smooth;
    });
    if (found == layers.end()) {
        if (layers.size() >= 16)
            layers.erase(layers.begin());
        layers.push_back({line, argb, width, smooth, {}, {}});
        return false;
    }
    std::rotate(found, found + 1, layers.end());
    Layer &layer = layers.back();
    if (layer.pixels.isNull()) {
        const double margin = std::ceil(width) + 2;
        const QRectF reach = QRectF(line.p1(), line.p2()).normalized().adjusted(-margin, -margin, margin, margin);
        const QRect cover = QRect(QPoint(int(std::floor(reach.left())), int(std::floor(reach.top()))),
                                  QPoint(int(std::ceil(reach.right())), int(std::ceil(reach.bottom()))));
        if (qint64(cover.width()) * cover.height() > 4'000'000)
            return false; // not a line of the chart's
        layer.origin = cover.topLeft();
        layer.pixels = QImage(cover.size(), QImage::Format_ARGB32_Premultiplied);
        layer.pixels.fill(Qt::transparent);
        QPainter drawn(&layer.pixels);
        drawn.setRenderHint(QPainter::Antialiasing, smooth);
        drawn.translate(-cover.topLeft());
        drawn.setPen(QPen(colour, width));
        drawn.drawLine(line);
    }
    const QRect onImage = QRect(layer.origin, layer.pixels.size()).intersected(image->rect());
    uchar *bits = image->bits();
    for (int y = onImage.top(); y <= onImage.bottom(); ++y) {
        const auto *from = reinterpret_cast<const quint32 *>(layer.pixels.constScanLine(y - layer.origin.y())) +
                           (onImage.left() - layer.origin.x());
        blendSources(reinterpret_cast<quint32 *>(bits + qsizetype(y) * image->bytesPerLine()) + onImage.left(), from,
                     onImage.width());
    }
    return true;
}

// A row of 32-bit pixels of an image's bits.
inline quint32 *lineOf(uchar *bits, qsizetype stride, int y) {
    return reinterpret_cast<quint32 *>(bits + qsizetype(y) * stride);
}

// The premultiplied `source` over `target` inside `rect` (the same place in both), source over, skipping
// what it leaves transparent four pixels at a time: a kept layer laid over the picture under it.
inline void blendOver(const QImage &source, QImage &target, QRect rect) {
    rect = rect.intersected(source.rect()).intersected(target.rect());
    if (rect.isEmpty())
        return;
    uchar *bits = target.bits();
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const auto *from = reinterpret_cast<const quint32 *>(source.constScanLine(y)) + rect.left();
        quint32 *to = lineOf(bits, target.bytesPerLine(), y) + rect.left();
        const int columns = rect.width();
        int x = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i half = _mm_set1_epi16(0x80);
        const __m128i full = _mm_set1_epi16(255);
        // Each pixel's 255 - alpha in all four of its 16-bit channels.
        const auto inverse = [&](__m128i pixels16) {
            const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels16, 0xFF), 0xFF);
            return _mm_sub_epi16(full, alpha);
        };
        // The raster engine's rounding of x * a / 255 on 16-bit channels.
        const auto scale = [&](__m128i channels, __m128i factor) {
            channels = _mm_mullo_epi16(channels, factor);
            return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(channels, _mm_srli_epi16(channels, 8)), half), 8);
        };
        for (; x + 4 <= columns; x += 4) {
            const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + x));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(pixels, zero)) == 0xFFFF)
                continue;
            auto *at = reinterpret_cast<__m128i *>(to + x);
            const __m128i ground = _mm_loadu_si128(at);
            const __m128i low = scale(_mm_unpacklo_epi8(ground, zero), inverse(_mm_unpacklo_epi8(pixels, zero)));
            const __m128i high = scale(_mm_unpackhi_epi8(ground, zero), inverse(_mm_unpackhi_epi8(pixels, zero)));
            _mm_storeu_si128(at, _mm_add_epi32(_mm_packus_epi16(low, high), pixels));
        }
#endif
        blendSources(to + x, from + x, columns - x);
    }
}

// The pixels of `source` inside `rect` copied to the same place in `target`.
inline void copyRect(const QImage &source, QImage &target, QRect rect) {
    rect = rect.intersected(source.rect()).intersected(target.rect());
    if (rect.isEmpty())
        return;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        std::memcpy(lineOf(target.bits(), target.bytesPerLine(), y) + rect.left(),
                    reinterpret_cast<const quint32 *>(source.constScanLine(y)) + rect.left(),
                    std::size_t(rect.width()) * 4);
}

} // namespace depth_map::direct_blend
