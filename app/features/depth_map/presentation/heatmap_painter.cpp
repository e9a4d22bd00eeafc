#include "features/depth_map/presentation/heatmap_painter.h"

#include "features/depth_map/presentation/direct_blend.h"
#include "features/depth_map/presentation/panel_parts.h"

#include "ui/orvanta_theme.h"
#include "utils/fixed_decimals.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace depth_map {

namespace {

// Grid and axis loops stop after this many ticks whatever the step, so a tiny or broken range
// cannot keep the UI thread in a loop.
constexpr int heatMaxTicks = 400;

QColor heatArgb(quint32 argb) {
    return QColor::fromRgba(argb);
}

QFont heatFont(int pixelSize, int weight) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Writes `text` with its top-left corner at `topLeft`.
void heatText(QPainter &painter, QPointF topLeft, const QString &text, const QFont &font, const QColor &colour) {
    const QFontMetricsF metrics(font, painter.device());
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QRectF(topLeft, QSizeF(metrics.horizontalAdvance(text) + 1, metrics.height())),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
}

QSizeF heatTextSize(QPainter &painter, const QString &text, const QFont &font) {
    const QFontMetricsF metrics(font, painter.device());
    return {metrics.horizontalAdvance(text), metrics.height()};
}

void heatStrokeLine(QPainter &painter, QLineF line, const QColor &colour, double width) {
    if (direct_blend::strokeStraight(painter, line, colour, width))
        return;
    painter.setPen(QPen(colour, width));
    painter.drawLine(line);
}

// A text on a rounded box: the box from (x, centreY − (h + 4) / 2), text width + 8 wide.
void heatTaggedText(QPainter &painter, double x, double centreY, const QString &text, const QFont &font,
                    const QColor &box, const QColor &ink) {
    const QSizeF size = heatTextSize(painter, text, font);
    painter.setPen(Qt::NoPen);
    painter.setBrush(box);
    painter.drawRoundedRect(QRectF(x, centreY - (size.height() + 4) / 2, size.width() + 8, size.height() + 4), 2, 2);
    painter.setBrush(Qt::NoBrush);
    heatText(painter, QPointF(x + 4, centreY - size.height() / 2), text, font, ink);
}

QString heatClock(qint64 ms, bool seconds) {
    // The system's local wall clock, as traders read the exchange's tape.
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(seconds ? QStringLiteral("HH:mm:ss")
                                                                             : QStringLiteral("HH:mm"));
}

struct HeatStop {
    double position;
    quint32 argb;
};

constexpr std::array<HeatStop, 9> heatStops{{{0.0, 0xFF000005},
                                             {0.1, 0xFF080822},
                                             {0.22, 0xFF0033AA},
                                             {0.36, 0xFF0066DD},
                                             {0.5, 0xFF00AA77},
                                             {0.64, 0xFFAAAA00},
                                             {0.78, 0xFFDD9900},
                                             {0.9, 0xFFFF8800},
                                             {1.0, 0xFFFFAA22}}};

// Where time zero lies on the pixel grid of the kept frames: a little over half a pixel, so that the
// clock's round times (grid ticks, column edges) fall near pixel centres and cell edges near pixel
// borders, never on the middle of a pixel where the last digit of a sum could round them either way.
constexpr double heatGridOffset = 0.5 + 1.0 / 4096;

// Nearest integer, halves away from zero (as lround, without its library call in the cell loop).
inline int heatRound(double v) {
    return v >= 0 ? int(v + 0.5) : -int(-v + 0.5);
}

// `rgb` at `alpha` opacity as a premultiplied pixel, with the rounding the painter gives a QColor.
quint32 heatSource(QRgb rgb, double alpha) {
    return QRgba64::fromRgba64(quint16(qRed(rgb) * 257), quint16(qGreen(rgb) * 257), quint16(qBlue(rgb) * 257),
                               quint16(qRound(float(alpha) * float(USHRT_MAX))))
        .premultiplied()
        .toArgb32();
}

// The cells straight into the painter's image: tens of thousands of small translucent rectangles a
// frame cost several times more through the painter's per-call set-up, and at long windows two to
// four drawn columns overlap on every pixel column. The cells of one price row share their pixel
// rows, so each row slot's cells are blended once along a line, column by column in their painting
// order, and the line laid over each pixel row the slot alone covers; a pixel row two slots share,
// and a pixel whose ground is not plain black, get the cells one by one as the painter gives them.
// The pixels match the painter's solid source-over fills on the same pixel edges, inside `clip`.
class HeatCellRaster final {
public:
    struct Cell {
        int slot;       // row + 1
        quint32 source; // premultiplied
    };
    struct Column {
        int x1, x2;             // the pixel columns it covers, x2 excluded
        std::size_t first, end; // its cells
    };
    // A cell filed under its slot, with its place in the painting order.
    struct Placed {
        int x1, x2;
        quint32 source;
        int column, rank;
    };
    // What the pass keeps between frames.
    struct Buffers {
        std::vector<Cell> cells;
        std::vector<Column> columns;
        std::vector<Placed> placed;
        std::vector<std::size_t> starts, cursor; // each slot's run of `placed`
        std::vector<int> tops, bottoms;          // each slot's pixel rows
        std::vector<int> used;                   // the slots with a cell, in order
        std::vector<int> coverFirst, coverCount; // per pixel row: its slots among `used`
        std::vector<quint32> line;
        std::vector<std::pair<int, int>> runs;
        std::vector<std::size_t> heads;
    };

    // Null when the painter cannot be bypassed (another device or format, a transform, a scaled image).
    static std::optional<HeatCellRaster> of(QPainter &painter, const QRectF &clip) {
        QImage *image = direct_blend::imageOf(painter, true);
        if (!image)
            return std::nullopt;
        const QRect bounds = QRect(int(std::lround(clip.left())), int(std::lround(clip.top())),
                                   int(std::lround(clip.right())) - int(std::lround(clip.left())),
                                   int(std::lround(clip.bottom())) - int(std::lround(clip.top())))
                                 .intersected(image->rect());
        return HeatCellRaster(image, bounds);
    }

    // The pixel columns a cell from `left`, `width` wide covers; empty when it lies outside.
    std::pair<int, int> columnsOf(double left, double width) const {
        return {std::max(heatRound(left), _bounds.left()), std::min(heatRound(left + width), _bounds.right() + 1)};
    }

    // The recorded cells (`b.cells`, `b.columns` in painting order) over the image; the cells of
    // the `slots` row slots are `rowH` + 0.5 high around their rows.
    void blend(Buffers &b, int slots, double rowH) const {
        if (b.columns.empty() || _bounds.isEmpty())
            return;
        const std::size_t slotCount = std::size_t(slots);
        b.tops.resize(slotCount);
        b.bottoms.resize(slotCount);
        for (int slot = 0; slot < slots; ++slot) {
            const double top = (slot - 1) - rowH / 2;
            b.tops[std::size_t(slot)] = std::max(heatRound(top), _bounds.top());
            b.bottoms[std::size_t(slot)] = std::min(heatRound(top + (rowH + 0.5)), _bounds.bottom() + 1);
        }

        // The cells by slot, each slot's in painting order.
        b.starts.assign(slotCount + 1, 0);
        for (const Cell &cell : b.cells)
            ++b.starts[std::size_t(cell.slot) + 1];
        for (std::size_t s = 0; s < slotCount; ++s)
            b.starts[s + 1] += b.starts[s];
        b.cursor.assign(b.starts.begin(), b.starts.end() - 1);
        b.placed.resize(b.cells.size());
        // The lookup of a pixel's cells needs each slot's cells ordered by both edges, which the
        // engine's time order gives; a list out of that order is searched through.
        bool ordered = true;
        for (std::size_t j = 0; j < b.columns.size(); ++j) {
            const Column &c = b.columns[j];
            if (j > 0 && (c.x1 < b.columns[j - 1].x1 || c.x2 < b.columns[j - 1].x2))
                ordered = false;
            for (std::size_t k = c.first; k < c.end; ++k) {
                const Cell cell = b.cells[k];
                b.placed[b.cursor[std::size_t(cell.slot)]++] = {c.x1, c.x2, cell.source, int(j), int(k - c.first)};
            }
        }
        b.used.clear();
        for (std::size_t s = 0; s < slotCount; ++s)
            if (b.starts[s + 1] > b.starts[s] && b.tops[s] < b.bottoms[s])
                b.used.push_back(int(s));
        // Both edges grow with the slot, so the slots over a pixel row are a run of `used`.
        const std::size_t pixelRows = std::size_t(_bounds.bottom()) + 1;
        b.coverFirst.assign(pixelRows, 0);
        b.coverCount.assign(pixelRows, 0);
        for (std::size_t u = 0; u < b.used.size(); ++u) {
            const std::size_t slot = std::size_t(b.used[u]);
            for (int y = b.tops[slot]; y < b.bottoms[slot]; ++y)
                if (b.coverCount[std::size_t(y)]++ == 0)
                    b.coverFirst[std::size_t(y)] = int(u);
        }
        b.line.assign(std::size_t(_bounds.right()) + 1, 0);

        for (std::size_t u = 0; u < b.used.size(); ++u) {
            const std::size_t slot = std::size_t(b.used[u]);
            const Placed *first = b.placed.data() + b.starts[slot];
            const Placed *end = b.placed.data() + b.starts[slot + 1];
            int alone = 0;
            for (int y = b.tops[slot]; y < b.bottoms[slot]; ++y)
                alone += b.coverCount[std::size_t(y)] == 1 ? 1 : 0;
            if (alone >= 2)
                layLine(b, first, end, slot, ordered);
            for (int y = b.tops[slot]; y < b.bottoms[slot]; ++y) {
                const int count = b.coverCount[std::size_t(y)];
                if (count == 1 && alone < 2)
                    blendRow(first, end, y);
                else if (count > 1 && b.coverFirst[std::size_t(y)] == int(u))
                    blendSharedRow(b, y); // once, from the first of its slots
            }
        }
    }

private:
    HeatCellRaster(QImage *image, QRect bounds)
        : _bits(image->bits()), _stride(image->bytesPerLine()), _bounds(bounds) {}

    static quint32 over(quint32 source, quint32 destination) {
        return source + direct_blend::byteMul(destination, 255 - (source >> 24));
    }

    // One slot's cells blended along a line, laid over each pixel row the slot alone covers.
    void layLine(Buffers &b, const Placed *first, const Placed *end, std::size_t slot, bool ordered) const {
        quint32 *line = b.line.data();
        // The runs of pixels the cells cover; out of order, one run from the first to the last.
        std::vector<std::pair<int, int>> &runs = b.runs;
        runs.clear();
        for (const Placed *p = first; p != end; ++p) {
            for (int x = p->x1; x < p->x2; ++x)
                line[x] = over(p->source, line[x]);
            if (runs.empty())
                runs.emplace_back(p->x1, p->x2);
            else if (ordered && p->x1 > runs.back().second)
                runs.emplace_back(p->x1, p->x2);
            else
                runs.back() = {std::min(runs.back().first, p->x1), std::max(runs.back().second, p->x2)};
        }
        for (int y = b.tops[slot]; y < b.bottoms[slot]; ++y) {
            if (b.coverCount[std::size_t(y)] != 1)
                continue;
            quint32 *row = direct_blend::lineOf(_bits, _stride, y);
            for (const auto &[from, to] : runs)
                for (int x = from; x < to; ++x) {
                    const quint32 sum = line[x];
                    if (!sum)
                        continue;
                    // Over opaque black the cells one by one give the line's colour exactly.
                    if (row[x] == 0xFF000000u)
                        row[x] = sum | 0xFF000000u;
                    else
                        row[x] = cellsAt(first, end, x, row[x], ordered);
                }
        }
        for (const auto &[from, to] : runs)
            std::fill(line + from, line + to, 0);
    }

    // Pixel column `x` of a slot's cells over `ground`, one by one in their order.
    static quint32 cellsAt(const Placed *first, const Placed *end, int x, quint32 ground, bool ordered) {
        if (!ordered) {
            for (const Placed *p = first; p != end; ++p)
                if (p->x1 <= x && x < p->x2)
                    ground = over(p->source, ground);
            return ground;
        }
        // The cells that started by x; of those, the last ones still reach it.
        const Placed *stop = std::upper_bound(first, end, x, [](int at, const Placed &p) { return at < p.x1; });
        const Placed *start = stop;
        while (start != first && (start - 1)->x2 > x)
            --start;
        for (const Placed *p = start; p != stop; ++p)
            ground = over(p->source, ground);
        return ground;
    }

    void blendRow(const Placed *first, const Placed *end, int y) const {
        quint32 *row = direct_blend::lineOf(_bits, _stride, y);
        for (const Placed *p = first; p != end; ++p)
            for (int x = p->x1; x < p->x2; ++x)
                row[x] = over(p->source, row[x]);
    }

    // A pixel row under several slots: their cells merged into the painting order, column by
    // column and in a column by their order.
    void blendSharedRow(Buffers &b, int y) const {
        const int first = b.coverFirst[std::size_t(y)];
        const int count = b.coverCount[std::size_t(y)];
        quint32 *row = direct_blend::lineOf(_bits, _stride, y);
        const auto before = [](const Placed &p, const Placed &q) {
            return p.column < q.column || (p.column == q.column && p.rank < q.rank);
        };
        if (count == 2) { // the common case: two runs merged
            const std::size_t s1 = std::size_t(b.used[std::size_t(first)]);
            const std::size_t s2 = std::size_t(b.used[std::size_t(first + 1)]);
            const Placed *p1 = b.placed.data() + b.starts[s1];
            const Placed *e1 = b.placed.data() + b.starts[s1 + 1];
            const Placed *p2 = b.placed.data() + b.starts[s2];
            const Placed *e2 = b.placed.data() + b.starts[s2 + 1];
            while (p1 != e1 || p2 != e2) {
                const Placed &p = (p2 == e2 || (p1 != e1 && before(*p1, *p2))) ? *p1++ : *p2++;
                for (int x = p.x1; x < p.x2; ++x)
                    row[x] = over(p.source, row[x]);
            }
            return;
        }
        std::vector<std::size_t> &heads = b.heads;
        heads.clear();
        for (int k = 0; k < count; ++k)
            heads.push_back(b.starts[std::size_t(b.used[std::size_t(first + k)])]);
        for (;;) {
            int best = -1;
            for (int k = 0; k < count; ++k) {
                const std::size_t slot = std::size_t(b.used[std::size_t(first + k)]);
                if (heads[std::size_t(k)] == b.starts[slot + 1])
                    continue;
                const Placed &p = b.placed[heads[std::size_t(k)]];
                if (best < 0)
                    best = k;
                else {
                    const Placed &q = b.placed[heads[std::size_t(best)]];
                    if (before(p, q))
                        best = k;
                }
            }
            if (best < 0)
                return;
            const Placed &p = b.placed[heads[std::size_t(best)]++];
            for (int x = p.x1; x < p.x2; ++x)
                row[x] = over(p.source, row[x]);
        }
    }

    uchar *_bits;
    qsizetype _stride;
    QRect _bounds;
};

QRgb heatRampRgb(double t);

// Room for `count` items in `v`, its pages written once when it grows, so that the memory a
// buffer holds is all resident from the frame that sized it on.
template <typename T> void reserveTouched(std::vector<T> &v, std::size_t count) {
    if (v.capacity() >= count)
        return;
    v.clear();
    v.resize(count);
    v.clear();
}

// A drawn column's rows with their smoothed sums, before the scale is known.
struct SweptCell {
    int row;
    double q;
};
struct SweptColumn {
    double left, width; // the cells' left edge and width
    double factor;      // the opacity factor
    bool synthetic;
    std::size_t first, end;
};

// What the cell pass keeps from frame to frame: the logarithmic scale for the frame's largest level
// and the colour ramp as premultiplied pixels at each opacity factor, rebuilt only when those change
// (the scale with the data, the ramps with the intensity and the synthetic fade), and the pass's
// per-row buffers. One per thread, as painting happens on the UI thread.
class HeatCellTables final {
public:
    static constexpr int mantissaBits = 12;
    static constexpr int mantissaSteps = 1 << mantissaBits;
    static constexpr int rampSteps = 65536;

    static HeatCellTables &instance() {
        thread_local HeatCellTables tables;
        return tables;
    }

    // log(q + 1) / log(max + 1): the exponent of q + 1 and its mantissa's logarithm from a fixed table,
    // interpolated (within 1e-8 of the library's logarithm, so that the ramp's steep stretches give the
    // same colours).
    void setScale(double logMax) { _inverseLogMax = 1 / logMax; }

    // The scale as a value, for the cell loop: through the thread's tables each call costs a lookup.
    struct Scale {
        double inverseLogMax;
        const double *logs;

        double operator()(double q) const {
            const double x = q + 1;
            if (!(x >= 1 && x < 1e300))
                return std::log(x) * inverseLogMax;
            std::uint64_t bits;
            std::memcpy(&bits, &x, sizeof bits);
            const int exponent = int(bits >> 52) - 1023;
            const std::uint64_t mantissa = bits & ((std::uint64_t(1) << 52) - 1);
            const std::size_t i = std::size_t(mantissa >> (52 - mantissaBits));
            const double f = double(mantissa & ((std::uint64_t(1) << (52 - mantissaBits)) - 1)) /
                             double(std::uint64_t(1) << (52 - mantissaBits));
            const double logMantissa = logs[i] + (logs[i + 1] - logs[i]) * f;
            return (exponent * std::numbers::ln2 + logMantissa) * inverseLogMax;
        }
    };
    Scale scale() const { return {_inverseLogMax, mantissaLogs().data()}; }

    // The premultiplied cell pixel of t in [0, 1] at opacity t × `factor` (at most 0.85), for slot 0
    // (live columns) or 1 (synthetic ones).
    const quint32 *ramp(int slot, double factor) {
        Ramp &r = _ramps[std::size_t(slot)];
        if (r.factor != factor) {
            r.factor = factor;
            const std::array<QRgb, rampSteps + 1> &rgb = rampRgb();
            for (int k = 0; k <= rampSteps; ++k) {
                const double t = double(k) / rampSteps;
                r.pixels[std::size_t(k)] = heatSource(rgb[std::size_t(k)], std::min(std::max(t * factor, 0.0), 0.85));
            }
        }
        return r.pixels.data();
    }

    std::vector<double> sumsA, sumsB;
    std::vector<qint64> stampsA, stampsB;
    std::vector<int> rows;
    std::vector<SweptCell> sweptCells;
    std::vector<SweptColumn> sweptColumns;
    std::vector<double> lastSums; // per row slot: the last live sum given a pixel, and that pixel
    std::vector<quint32> lastSources;
    HeatCellRaster::Buffers raster;
    // The liquidity bands' per-row sums and counts, zero between frames.
    std::vector<double> bandSums;
    std::vector<int> bandCounts;
    std::vector<int> bandRows;

    std::size_t heldBytes() const {
        const auto bytes = [](const auto &v) {
            return v.capacity() * sizeof(v[0]);
        };
        return bytes(sumsA) + bytes(sumsB) + bytes(stampsA) + bytes(stampsB) + bytes(rows) + bytes(bandSums) +
               bytes(bandCounts) + bytes(bandRows) + bytes(sweptCells) + bytes(sweptColumns) + bytes(lastSums) +
               bytes(lastSources) + bytes(raster.cells) + bytes(raster.columns) + bytes(raster.placed) +
               bytes(raster.starts) + bytes(raster.cursor) + bytes(raster.tops) + bytes(raster.bottoms) +
               bytes(raster.used) + bytes(raster.coverFirst) + bytes(raster.coverCount) + bytes(raster.line) +
               bytes(raster.runs) + bytes(raster.heads);
    }

    // Everything that grows with the data; the ramps and the scale stay.
    void release() {
        const auto drop = [](auto &v) {
            std::remove_reference_t<decltype(v)>().swap(v);
        };
        drop(sumsA);
        drop(sumsB);
        drop(stampsA);
        drop(stampsB);
        drop(rows);
        drop(bandSums);
        drop(bandCounts);
        drop(bandRows);
        drop(sweptCells);
        drop(sweptColumns);
        drop(lastSums);
        drop(lastSources);
        raster = HeatCellRaster::Buffers();
    }

private:
    struct Ramp {
        double factor = std::numeric_limits<double>::quiet_NaN();
        std::array<quint32, rampSteps + 1> pixels{};
    };

    static const std::array<QRgb, rampSteps + 1> &rampRgb() {
        static const std::array<QRgb, rampSteps + 1> table = [] {
            std::array<QRgb, rampSteps + 1> t{};
            for (int k = 0; k <= rampSteps; ++k)
                t[std::size_t(k)] = heatRampRgb(double(k) / rampSteps);
            return t;
        }();
        return table;
    }

    static const std::array<double, mantissaSteps + 1> &mantissaLogs() {
        static const std::array<double, mantissaSteps + 1> table = [] {
            std::array<double, mantissaSteps + 1> t{};
            for (int i = 0; i <= mantissaSteps; ++i)
                t[std::size_t(i)] = std::log(1 + double(i) / mantissaSteps);
            return t;
        }();
        return table;
    }

    double _inverseLogMax = 1;
    std::array<Ramp, 2> _ramps;
};

// The liquidity bands' rows (0 to the plot's height) with their summed quantities and level counts, in
// the order first seen, in the thread's tables: the sums and counts go back to zero as the bands read them.
struct LiquidityRows {
    bool on;
    double height;
    int lastRow;
    double *sums = nullptr;
    int *counts = nullptr;
    std::vector<int> *seen = nullptr;

    LiquidityRows(HeatCellTables &tables, double h, bool gather) : on(gather), height(h), lastRow(int(h)) {
        if (!on)
            return;
        if (tables.bandSums.size() < std::size_t(lastRow) + 1) {
            tables.bandSums.resize(std::size_t(lastRow) + 1, 0);
            tables.bandCounts.resize(std::size_t(lastRow) + 1, 0);
        }
        // Plain pointers in the level loop: through the thread's tables each access costs a lookup.
        sums = tables.bandSums.data();
        counts = tables.bandCounts.data();
        seen = &tables.bandRows;
        seen->clear();
    }

    void add(int row, double quantity) {
        if (row < 0 || row > lastRow)
            return;
        if (counts[std::size_t(row)] == 0)
            seen->push_back(row);
        sums[std::size_t(row)] += quantity;
        ++counts[std::size_t(row)];
    }

    void addColumn(const HeatmapColumn &column, const DepthMapView &view) {
        for (const HeatmapLevel &level : column.levels)
            if (level.price >= view.priceMin && level.price <= view.priceMax)
                add(heatRound(view.priceToY(level.price, height)), level.quantity);
    }
};

QRgb heatLerp(QRgb a, QRgb b, double f) {
    f = std::clamp(f, 0.0, 1.0);
    const auto channel = [f](int x, int y) {
        return int(std::lround(x + (y - x) * f));
    };
    return qRgba(channel(qRed(a), qRed(b)), channel(qGreen(a), qGreen(b)), channel(qBlue(a), qBlue(b)),
                 channel(qAlpha(a), qAlpha(b)));
}

QRgb heatRampRgb(double t) {
    for (std::size_t i = 0; i + 1 < heatStops.size(); ++i) {
        const HeatStop &a = heatStops[i];
        const HeatStop &b = heatStops[i + 1];
        if (t <= b.position)
            return heatLerp(a.argb, b.argb, (t - a.position) / (b.position - a.position));
    }
    return heatStops.back().argb; // above 1, or NaN
}

} // namespace

std::size_t HeatmapPainter::heldBufferBytes() {
    return HeatCellTables::instance().heldBytes();
}

void HeatmapPainter::releaseBuffers() {
    HeatCellTables::instance().release();
}

void EmptyBgPainter::paint(QPainter &painter, QSizeF size) const {
    const QRectF all(QPointF(0, 0), size);
    if (!direct_blend::fillOpaque(painter, all, QColor(OrvantaTheme::heatGround).rgba()))
        painter.fillRect(all, OrvantaTheme::heatGround);
}

HeatmapPainter::HeatmapPainter(const QList<HeatmapColumn> &columns, double currentPrice, DepthMapView view,
                               const QList<ForwardLevel> &forwardLevels, double syntheticFade,
                               const CappedList<BboPoint> &bboHistory, bool showBbo,
                               const CappedList<VolumeBar> &volumeBars, bool showVolumeBars, bool showLiquidityWalls,
                               double orderSizeFilter)
    : _columns(columns)
    , _currentPrice(currentPrice)
    , _view(std::move(view))
    , _forwardLevels(forwardLevels)
    , _syntheticFade(syntheticFade)
    , _bboHistory(bboHistory)
    , _showBbo(showBbo)
    , _volumeBars(volumeBars)
    , _showVolumeBars(showVolumeBars)
    , _showLiquidityWalls(showLiquidityWalls)
    , _orderSizeFilter(orderSizeFilter) {}

QColor HeatmapPainter::heatColor(double t) {
    return QColor::fromRgba(heatRampRgb(t));
}

double HeatmapPainter::niceStep(double rough) {
    if (!(rough > 0) || !std::isfinite(rough))
        return 1;
    const double magnitude = std::pow(10.0, std::floor(std::log(rough) / std::log(10.0)));
    const double f = rough / magnitude;
    if (f <= 1.5)
        return magnitude;
    if (f <= 3.5)
        return 2 * magnitude;
    if (f <= 7.5)
        return 5 * magnitude;
    return 10 * magnitude;
}

qint64 HeatmapPainter::adaptiveTimeStepMs(qint64 windowMs, double width) {
    if (windowMs < 1 || !(width > 0))
        return 60000;
    const qint64 labels = qint64(std::clamp(std::floor(width / 90), 2.0, 50.0));
    const qint64 rough = windowMs / labels;
    static constexpr std::array<qint64, 15> steps{1000,   2000,   5000,   10000,   15000,   30000,   60000,   120000,
                                                  300000, 600000, 900000, 1800000, 3600000, 7200000, 14400000};
    for (qint64 step : steps)
        if (step >= rough)
            return step;
    return steps.back();
}

qsizetype HeatmapPainter::columnStride(qint64 windowMs, double width) {
    const double colW = 100.0 / double(windowMs) * width;
    if (colW >= 0.8)
        return 1;
    if (!(colW > 0))
        return 1;
    return qsizetype(std::min(std::ceil(0.8 / colW), 1e15)); // windows of any length stay in range
}

void HeatmapPainter::paint(QPainter &painter, QSizeF size) const {
    paintBody(painter, size, nullptr, nullptr);
}

void HeatmapPainter::paint(QPainter &painter, QSizeF size, HeatCellLayer &layer) const {
    // The kept pixels are the image's own: elsewhere (a scaled or clipped target) the whole picture is drawn.
    if (!direct_blend::imageOf(painter, false))
        return paintBody(painter, size, nullptr, nullptr);
    paintBody(painter, size, &layer, nullptr);
}

void HeatmapPainter::paint(QPainter &painter, QSizeF size, KeptLayers &kept) const {
    kept.overlays = QRegion();
    if (!direct_blend::imageOf(painter, false))
        return paintBody(painter, size, nullptr, nullptr);
    paintBody(painter, size, &kept.cells, &kept);
}

void HeatmapPainter::paintBody(QPainter &painter, QSizeF size, HeatCellLayer *layer, KeptLayers *kept) const {
    const double volH = _showVolumeBars ? _view.volumeBandHeight : 0;
    const double w = size.width() - chartPriceAxisWidth;
    if (!(w > 0))
        return;
    const double h = size.height() - chartTimeAxisHeight - volH;
    if (!(h > 0))
        return;
    const QRectF plot(0, 0, w, h);

    painter.save();
    const bool viewed = _view.priceMax - _view.priceMin > 0 && _view.windowMs() > 0;
    QImage *target = layer ? direct_blend::imageOf(painter, false) : nullptr;
    if (layer && viewed) {
        const bool cellsWhole = layer->update(*this, QSize(int(std::ceil(w)), int(std::ceil(h))));
        if (kept && (cellsWhole || kept->foregroundWhole)) {
            // A frame drawn whole (a zoom, a new size or setting) is composed in full, layer over layer: the
            // scene is made again at the next frame that moves on from it, not at every step of a zoom.
            kept->scene.invalidate();
            kept->overlays = QRegion(QRect(0, 0, int(std::ceil(w)), int(std::ceil(h))));
            kept = nullptr;
        }
        if (kept)
            updateScene(*kept, w, h);
        // The kept plot copied in; black around it.
        const QImage &from = kept ? kept->scene.image() : layer->image();
        const int rows = std::min(from.height(), target->height());
        const int columns = std::min(from.width(), target->width());
        const QRgb black = 0xFF000000u;
        for (int y = 0; y < target->height(); ++y) {
            quint32 *row = direct_blend::lineOf(target->bits(), target->bytesPerLine(), y);
            int start = 0;
            if (y < rows) {
                std::memcpy(row, from.constScanLine(y), std::size_t(columns) * 4);
                start = columns;
            }
            std::fill(row + start, row + target->width(), black);
        }
    } else if (const QRectF all(QPointF(0, 0), size); !direct_blend::fillOpaque(painter, all, 0xFF000000u)) {
        painter.fillRect(all, Qt::black);
    }
    if (!viewed) {
        if (kept) // the foreground goes over all of it
            kept->overlays = QRegion(QRect(0, 0, int(std::ceil(w)), int(std::ceil(h))));
        drawPriceAxis(painter, size, plot);
        drawTimeAxis(painter, plot, volH);
        painter.restore();
        return;
    }

    painter.save();
    painter.setClipRect(plot);
    std::vector<std::pair<int, double>> bands;
    if (layer && _showLiquidityWalls && !_columns.isEmpty())
        bands = layer->bestBands();
    if (kept) {
        // The scene is whole everywhere but under the overlays: there the frame is composed in full, from
        // the cells up, the foreground last (by the caller). The overlays reach no further, so they are
        // drawn under the plot's clip alone, as in a whole drawing (the painter rounds some fills under a
        // clip of many rectangles otherwise); the best bid and ask, which the scene holds, are kept to it.
        kept->overlays = overlayArea(bands, w, h);
        for (const QRect &r : kept->overlays)
            direct_blend::copyRect(layer->image(), *target, r);
    }
    if (layer) {
        if (!bands.empty())
            drawBands(painter, w, bands);
    } else {
        drawGrid(painter, w, h);
        if (!_columns.isEmpty()) {
            paintHeatmapCells(painter, w, h);
            if (_showLiquidityWalls)
                drawLiquidityHighlights(painter, w, h);
        }
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (_showBbo && !_bboHistory.empty() && !(kept && kept->overlays.isEmpty())) {
        painter.save();
        if (kept) {
            painter.setClipRegion(kept->overlays, Qt::IntersectClip);
            drawBboLines(painter, w, h, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(),
                         &kept->overlays);
        } else {
            drawBboLines(painter, w, h);
        }
        painter.restore();
    }
    drawCob(painter, w, h);
    drawPriceLine(painter, w, h);
    drawNowMarker(painter, w, h);
    if (_view.crosshair && !kept)
        drawCrosshairLines(painter, _view, w, h);
    painter.restore();

    if (_showVolumeBars && !_volumeBars.empty())
        drawVolumeBars(painter, w, h, volH);
    painter.setRenderHint(QPainter::Antialiasing, true);
    drawPriceAxis(painter, size, plot);
    drawTimeAxis(painter, plot, volH);
    if (_view.crosshair)
        drawCrosshairAxisLabels(painter, _view, plot, volH);
    painter.restore();
}

QRegion HeatmapPainter::overlayArea(const std::vector<std::pair<int, double>> &bands, double w, double h) const {
    const QRect plotPixels(0, 0, int(std::ceil(w)), int(std::ceil(h)));
    const auto columnsOf = [&](double left, double right) {
        return std::pair(int(std::floor(std::max(left, -1.0))) - 2, int(std::ceil(std::min(right, w + 1))) + 2);
    };
    QRegion area;
    const auto rows = [&](double top, double bottom, double right) {
        const auto [l, r] = columnsOf(0, right);
        const int y0 = int(std::floor(std::clamp(top, -1.0, h + 1))) - 2;
        const int y1 = int(std::ceil(std::clamp(bottom, -1.0, h + 1))) + 2;
        area += QRect(l, y0, r - l, y1 - y0);
    };
    const double bandWidth = _view.forwardRatio > 0 ? w * (1 - _view.forwardRatio) : w;
    for (const auto &band : bands)
        rows(band.first - 4, band.first + 4, bandWidth);
    if (!_forwardLevels.isEmpty() && _view.forwardRatio > 0) {
        const auto [l, r] = columnsOf((1 - _view.forwardRatio) * w, w);
        area += QRect(l, 0, r - l, plotPixels.height());
    }
    if (_view.priceMin < _currentPrice && _currentPrice < _view.priceMax) {
        const double y = _view.priceToY(_currentPrice, h);
        rows(y - 2, y + 2, w);
    }
    if (_view.liveNow) {
        const double x = _view.timeToX(*_view.liveNow, w);
        if (x > 0 && x < w) {
            const auto [l, r] = columnsOf(x, x);
            area += QRect(l, 0, r - l, plotPixels.height());
            // The label above the line.
            const auto [tl, tr] = columnsOf(x - 30, x + 30);
            area += QRect(tl, 0, tr - tl, 20);
        }
    }
    // A last row the plot covers in part is shared with the volume strip under it.
    if (std::ceil(h) != h)
        area += QRect(0, plotPixels.height() - 1, plotPixels.width(), 1);
    return area.intersected(plotPixels);
}

KeptScene::LineEnds HeatmapPainter::bboEnds(bool bids) const {
    KeptScene::LineEnds ends;
    const std::size_t n = _bboHistory.size();
    if (!_showBbo || n == 0)
        return ends;
    const std::size_t step = bboStep(n);
    const auto drawn = [&](std::size_t i) {
        const BboPoint &p = _bboHistory[i];
        const double price = bids ? p.bestBid : p.bestAsk;
        return p.time >= _view.timeStart && p.time <= _view.timeEnd && _view.priceMin <= price &&
               price <= _view.priceMax;
    };
    const auto byTime = [](const BboPoint &p, qint64 t) {
        return p.time < t;
    };
    std::size_t i = bboSampledFrom(
        std::size_t(std::lower_bound(_bboHistory.begin(), _bboHistory.end(), _view.timeStart, byTime) -
                    _bboHistory.begin()));
    for (; i < n && _bboHistory[i].time <= _view.timeEnd; i += step)
        if (drawn(i)) {
            ends.shown = true;
            ends.first = _bboHistory[i].time;
            break;
        }
    if (!ends.shown)
        return ends;
    const auto after = std::upper_bound(_bboHistory.begin(), _bboHistory.end(), _view.timeEnd,
                                        [](qint64 t, const BboPoint &p) { return t < p.time; });
    // The last sampled point inside (there is one: the first drawn), then back to one drawn.
    const std::size_t j = std::size_t(after - _bboHistory.begin()) - 1;
    std::size_t k = bboSampledFrom(j);
    if (k != j)
        k = k >= step ? k - step : n;
    for (; k < n && k >= i; k -= step) {
        if (drawn(k)) {
            ends.last = _bboHistory[k].time;
            break;
        }
        if (k < step)
            break;
    }
    return ends;
}

void HeatmapPainter::updateScene(KeptLayers &kept, double w, double h) const {
    KeptScene &scene = kept.scene;
    const QImage &cells = kept.cells.image();
    scene._lastDrawn = 0;
    KeptScene::Key key;
    key.size = cells.size();
    key.priceMin = _view.priceMin;
    key.priceMax = _view.priceMax;
    key.h = h;
    key.windowMs = _view.windowMs();
    key.bbo = _showBbo && !_bboHistory.empty();
    key.bboStep = key.bbo ? bboStep(_bboHistory.size()) : 0;
    const KeptScene::LineEnds bid = bboEnds(true);
    const KeptScene::LineEnds ask = bboEnds(false);
    const qint64 pixel = gridPixel(_view, w);
    const qint64 dx = pixel - scene._pixel;
    const int width = cells.width();
    const bool foregroundFits = kept.foreground.size() == cells.size();
    // The caller composes a frame whose layers were drawn whole in full and leaves the scene to the next.
    const bool whole =
        !scene._valid || scene._image.size() != cells.size() || !(key == scene._key) || std::abs(dx) >= width;
    std::vector<std::pair<int, int>> strips;
    if (whole) {
        scene._image.resize(cells.size());
        strips.emplace_back(0, width);
    } else {
        if (dx != 0) {
            scene._image.scroll(int(dx));
            strips.push_back(dx > 0 ? std::pair(width - int(dx), width) : std::pair(0, int(-dx)));
        }
        strips.insert(strips.end(), kept.cells.lastStrips().begin(), kept.cells.lastStrips().end());
        strips.insert(strips.end(), kept.foregroundStrips.begin(), kept.foregroundStrips.end());
        // Where a line of the best bid or ask now begins or ends elsewhere: between the old end and the new,
        // with the caps and joins there.
        const auto xOf = [&](qint64 t) {
            return std::clamp(_view.timeToX(t, w), -10.0, w + 10);
        };
        const auto moved = [&](const KeptScene::LineEnds &was, const KeptScene::LineEnds &now) {
            if (was.shown != now.shown) {
                strips.emplace_back(0, width);
                return;
            }
            if (!now.shown)
                return;
            for (const auto &[a, b] : {std::pair(was.first, now.first), std::pair(was.last, now.last)})
                if (a != b)
                    strips.emplace_back(int(std::floor(std::min(xOf(a), xOf(b)))) - 3,
                                        int(std::ceil(std::max(xOf(a), xOf(b)))) + 4);
        };
        moved(scene._bid, bid);
        moved(scene._ask, ask);
    }
    for (auto &[l, r] : strips) {
        l = std::clamp(l, 0, width);
        r = std::clamp(r, l, width);
    }
    std::erase_if(strips, [](const auto &strip) { return strip.first == strip.second; });
    const std::vector<std::pair<int, int>> merged = mergedRuns(std::move(strips));
    const double window = double(_view.windowMs());
    const auto timeOf = [&](double x) {
        return _view.timeStart + qint64(std::floor(x / w * window));
    };
    for (const auto &[l, r] : merged) {
        const QRect columns(l, 0, r - l, cells.height());
        scene._lastDrawn += r - l;
        direct_blend::copyRect(cells, scene._image.image(), columns);
        if (key.bbo) {
            QPainter painter(&scene._image.image());
            painter.setClipRect(QRectF(0, 0, w, h));
            painter.setClipRect(columns, Qt::IntersectClip);
            painter.setRenderHint(QPainter::Antialiasing, true);
            // From a few pixels either side, so that a line coming in or going out is drawn as it passes.
            drawBboLines(painter, w, h, timeOf(l - 3), timeOf(r + 3));
        }
        if (foregroundFits)
            direct_blend::blendOver(kept.foreground, scene._image.image(), columns);
    }
    scene._valid = true;
    scene._key = key;
    scene._pixel = pixel;
    scene._bid = bid;
    scene._ask = ask;
}

double HeatmapPainter::rowHeight(double h) const {
    const double range = _view.priceMax - _view.priceMin;
    double rowH = 1.5;
    if (!_columns.isEmpty())
        if (const HeatmapLevels &first = _columns.front().levels; first.size() >= 2) {
            const double gap = std::abs(first[1].price - first[0].price);
            if (gap > 0)
                rowH = std::max(gap / range * h, 1.5);
        }
    return std::min(rowH, h / 5);
}

qint64 HeatmapPainter::sampleBucketMs(qint64 windowMs, double width) {
    if (windowMs <= 0)
        return 0;
    return qint64(std::min(double(columnStride(windowMs, width)) * 100, 1e15));
}

qsizetype HeatmapPainter::nextSampled(const QList<HeatmapColumn> &columns, qsizetype i, qint64 bucketMs) {
    const qsizetype n = columns.size();
    if (bucketMs <= 0)
        return i + 1;
    const qint64 t = columns[i].time;
    const qint64 end = (t / bucketMs - (t % bucketMs < 0 ? 1 : 0)) * bucketMs + bucketMs;
    // Columns come some 100 ms apart: the guess is a stride on, then corrected either way.
    qsizetype j = std::min<qsizetype>(i + std::max<qint64>(bucketMs / 100, 1), n);
    if (j < n && columns[j - 1].time >= end) {
        while (j - 1 > i && columns[j - 1].time >= end)
            --j;
    } else {
        while (j < n && columns[j].time < end)
            ++j;
    }
    return j;
}

double HeatmapPainter::gridShiftMs(double) const {
    return _view.gridShiftMs;
}

qint64 HeatmapPainter::gridPixel(const DepthMapView &view, double width) {
    if (view.windowMs() <= 0)
        return 0;
    return std::llround(double(view.timeStart) * width / double(view.windowMs()) - heatGridOffset);
}

DepthMapView HeatmapPainter::snappedToPixels(const DepthMapView &view, double width) {
    const qint64 windowMs = view.windowMs();
    if (windowMs <= 0 || !(width >= 1))
        return view;
    const double pixelMs = double(windowMs) / width;
    const qint64 start =
        std::llround((std::round(double(view.timeStart) / pixelMs - heatGridOffset) + heatGridOffset) * pixelMs);
    DepthMapView out = view;
    out.timeEnd += start - view.timeStart;
    out.timeStart = start;
    // The grid's start less the whole milliseconds, worked out near zero so that its digits survive.
    const double k = std::round(double(view.timeStart) / pixelMs - heatGridOffset);
    const double shift = (k + heatGridOffset) * pixelMs - double(start);
    out.gridShiftMs = std::abs(shift) <= 0.5 ? shift : 0;
    return out;
}

void HeatmapPainter::paintHeatmapCells(QPainter &painter, double w, double h) const {
    const qint64 bucketMs = sampleBucketMs(_view.windowMs(), w);
    thread_local std::vector<const HeatmapColumn *> sampled;
    sampled.clear();
    for (qsizetype i = 0; i < _columns.size(); i = nextSampled(_columns, i, bucketMs))
        sampled.push_back(&_columns[i]);
    paintSampledCells(painter, w, h, sampled, -1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                      _showLiquidityWalls);
}

void HeatmapPainter::paintSampledCells(QPainter &painter, double w, double h,
                                       const std::vector<const HeatmapColumn *> &sampled, double givenMaxQ, int left,
                                       int right, bool gatherBands) const {
    const double priceMin = _view.priceMin;
    const double priceMax = _view.priceMax;
    const double range = priceMax - priceMin;
    const qint64 windowMs = _view.windowMs();
    if (!(range > 0) || windowMs <= 0)
        return;
    const double window = double(windowMs);
    const qint64 startMs = _view.timeStart;
    const double shiftMs = gridShiftMs(w);
    const double colW = 100.0 / window * w;
    const std::size_t n = sampled.size();
    if (n == 0)
        return;
    // Under 7.5 px the upper bound falls below the lower one: such a plot gets no cells.
    if (h / 5 < 1.5)
        return;
    const double rowH = rowHeight(h);

    // Rows run from -1 to truncate(h) + 1; slot = row + 1. Two generations of sums: this column's and
    // the previous drawn one's (raw, never smoothed). The buffers and tables outlive the frame; the
    // loops work on local handles of them.
    HeatCellTables &tables = HeatCellTables::instance();
    const int lastRow = int(h) + 1;
    const std::size_t slots = std::size_t(lastRow) + 2;
    for (std::vector<qint64> *stamps : {&tables.stampsA, &tables.stampsB})
        stamps->assign(slots, -1); // stamps only: a sum is read after its stamp matches
    tables.sumsA.resize(slots);
    tables.sumsB.resize(slots);
    double *sums = tables.sumsA.data();
    qint64 *stamps = tables.stampsA.data();
    double *prevSums = tables.sumsB.data();
    qint64 *prevStamps = tables.stampsB.data();
    qint64 generation = 0;
    qint64 prevGeneration = -1;
    std::vector<int> rows = std::move(tables.rows);
    std::vector<SweptCell> swept = std::move(tables.sweptCells);
    std::vector<SweptColumn> sweptColumns = std::move(tables.sweptColumns);
    rows.clear();
    swept.clear();
    sweptColumns.clear();
    // Room for every level of the drawn columns at once: the buffers reach their size on the first
    // frame and keep it, rather than growing by halves later on while the live book changes.
    std::size_t levelCount = 0;
    for (const HeatmapColumn *c : sampled)
        levelCount += std::size_t(c->levels.size());
    reserveTouched(swept, levelCount);
    reserveTouched(sweptColumns, n + 1);
    reserveTouched(tables.raster.cells, levelCount);
    reserveTouched(tables.raster.placed, levelCount);

    // One pass over the drawn columns: the largest level for the scale, and each column's rows with
    // their smoothed sums.
    const double intensity = _view.intensity;
    const bool filtering = _orderSizeFilter > 0;
    // The liquidity bands sum the same levels on the same rows: they are gathered in this pass rather
    // than in a second one over the history.
    LiquidityRows bands(tables, h, gatherBands);
    double maxQ = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // The drawn columns' levels lie apart on the heap and the pass waits on memory more than it
        // computes: the next columns' levels are asked for while this one is summed.
        if (i + 4 < n)
            __builtin_prefetch(sampled[i + 4]);
        if (i + 2 < n) {
            const HeatmapLevels &ahead = sampled[i + 2]->levels;
            const char *from = reinterpret_cast<const char *>(ahead.constData());
            const std::size_t bytes = std::size_t(ahead.size()) * sizeof(HeatmapLevel);
            for (std::size_t at = 0; at < bytes; at += 64)
                __builtin_prefetch(from + at);
        }
        const HeatmapColumn &column = *sampled[i];
        if (givenMaxQ < 0)
            for (const HeatmapLevel &level : column.levels)
                maxQ = std::max(maxQ, level.quantity);
        const double x = (double(column.time - startMs) - shiftMs) / window * w;
        double d = colW;
        if (i + 1 < n)
            d = (double(sampled[i + 1]->time - startMs) - shiftMs) / window * w - x;
        d = std::max(d, 1.0);
        const bool banded = bands.on && !column.isSynthetic;
        const double weight = column.isSynthetic ? _syntheticFade * 0.35 : 1.0;
        if (x + d < 0 || x > w || !(weight > 0.01)) {
            prevGeneration = -1;
            if (banded)
                bands.addColumn(column, _view);
            continue;
        }

        ++generation;
        rows.clear();
        for (const HeatmapLevel &level : column.levels) {
            if (!(level.price >= priceMin && level.price <= priceMax))
                continue;
            const int row = heatRound(h - (level.price - priceMin) / range * h);
            if (banded)
                bands.add(row, level.quantity);
            if (filtering && level.quantity < _orderSizeFilter)
                continue;
            if (row < -1 || row > lastRow)
                continue;
            const std::size_t slot = std::size_t(row + 1);
            if (stamps[slot] != generation) {
                stamps[slot] = generation;
                sums[slot] = 0;
                rows.push_back(row);
            }
            sums[slot] += level.quantity;
        }

        const std::size_t firstCell = swept.size();
        for (int row : rows) {
            const std::size_t slot = std::size_t(row + 1);
            double q = sums[slot];
            if (prevGeneration >= 0 && prevStamps[slot] == prevGeneration)
                q = (q + prevSums[slot]) / 2;
            swept.push_back({row, q});
        }
        // Outside the pixel columns asked for, a column only lends its sums to the next one's smoothing.
        if (heatRound(x - 0.5) < right && heatRound(x - 0.5 + d + 1.5) > left)
            sweptColumns.push_back(
                {x - 0.5, d + 1.5, intensity * weight * 0.6, column.isSynthetic, firstCell, swept.size()});
        else
            swept.resize(firstCell);
        std::swap(sums, prevSums);
        std::swap(stamps, prevStamps);
        prevGeneration = generation;
    }

    _bandsGathered = bands.on;
    if (givenMaxQ >= 0)
        maxQ = givenMaxQ;
    const double logMax = std::log(maxQ + 1);
    if (maxQ > 0 && logMax > 0 && std::isfinite(logMax)) {
        tables.setScale(logMax);
        const QRectF clip = QRectF(0, 0, w, h).intersected(
            QRectF(std::max(double(left), -1.0), 0, std::min(double(right), w + 1) - std::max(double(left), -1.0), h));
        if (std::optional<HeatCellRaster> raster = HeatCellRaster::of(painter, clip)) {
            std::vector<HeatCellRaster::Cell> cells = std::move(tables.raster.cells);
            std::vector<HeatCellRaster::Column> drawn = std::move(tables.raster.columns);
            cells.clear();
            drawn.clear();
            const quint32 *liveRamp = tables.ramp(0, intensity * 0.6);
            const HeatCellTables::Scale scale = tables.scale();
            const quint32 *syntheticRamp = nullptr;
            // The book changes little from one column to the next: a live row whose sum is the one it
            // had in the previous drawn column takes that column's pixel again.
            std::vector<double> &lastSum = tables.lastSums;
            std::vector<quint32> &lastSource = tables.lastSources;
            lastSum.assign(slots, std::numeric_limits<double>::quiet_NaN());
            lastSource.resize(slots);
            for (const SweptColumn &c : sweptColumns) {
                const auto [x1, x2] = raster->columnsOf(c.left, c.width);
                if (x1 >= x2)
                    continue;
                const quint32 *ramp = liveRamp;
                if (c.synthetic) {
                    if (!syntheticRamp)
                        syntheticRamp = tables.ramp(1, c.factor);
                    ramp = syntheticRamp;
                }
                const std::size_t first = cells.size();
                const auto sourceOf = [&](double q) -> quint32 {
                    const double t = scale(q);
                    if (!(t >= 0.01))
                        return 0;
                    const double alpha = std::min(std::max(t * c.factor, 0.0), 0.85);
                    if (alpha < 0.01)
                        return 0;
                    // Past the ramp's end the colour stays at its last stop while the opacity still grows.
                    return t <= 1 ? ramp[int(t * HeatCellTables::rampSteps + 0.5)]
                                  : heatSource(heatStops.back().argb, alpha);
                };
                for (std::size_t k = c.first; k < c.end; ++k) {
                    const int slot = swept[k].row + 1;
                    const double q = swept[k].q;
                    quint32 source;
                    if (c.synthetic) {
                        source = sourceOf(q);
                    } else if (lastSum[std::size_t(slot)] == q) {
                        source = lastSource[std::size_t(slot)];
                    } else {
                        source = sourceOf(q);
                        lastSum[std::size_t(slot)] = q;
                        lastSource[std::size_t(slot)] = source;
                    }
                    if (source != 0)
                        cells.push_back({slot, source});
                }
                if (cells.size() > first)
                    drawn.push_back({x1, x2, first, cells.size()});
            }
            tables.raster.cells = std::move(cells);
            tables.raster.columns = std::move(drawn);
            raster->blend(tables.raster, int(slots), rowH);
        } else {
            painter.save();
            painter.setClipRect(clip, Qt::IntersectClip);
            for (const SweptColumn &c : sweptColumns)
                for (std::size_t k = c.first; k < c.end; ++k) {
                    const double t = std::log(swept[k].q + 1) / logMax;
                    if (!(t >= 0.01))
                        continue;
                    const double alpha = std::min(std::max(t * c.factor, 0.0), 0.85);
                    if (alpha < 0.01)
                        continue;
                    QColor colour = QColor::fromRgba(heatRampRgb(t));
                    colour.setAlphaF(float(alpha));
                    const int row = swept[k].row;
                    painter.fillRect(QRectF(c.left, row - rowH / 2, c.width, rowH + 0.5), colour);
                }
            painter.restore();
        }
    }
    tables.rows = std::move(rows);
    tables.sweptCells = std::move(swept);
    tables.sweptColumns = std::move(sweptColumns);
}

void HeatmapPainter::drawGrid(QPainter &painter, double w, double h) const {
    const QPen pen(heatArgb(0x18FFFFFF), 0.5);
    painter.setPen(pen);
    const double range = _view.priceMax - _view.priceMin;
    const double step = niceStep(range / 8);
    if (step > 0 && std::isfinite(step)) {
        double p = std::ceil(_view.priceMin / step) * step;
        for (int k = 0; p <= _view.priceMax && k < heatMaxTicks; ++k, p += step) {
            const double y = _view.priceToY(p, h);
            painter.drawLine(QLineF(0, y, w, y));
        }
    }

    const qint64 windowMs = _view.windowMs();
    const qint64 stepMs = adaptiveTimeStepMs(windowMs, w);
    if (stepMs <= 0 || windowMs <= 0)
        return;
    const double shiftMs = gridShiftMs(w);
    qint64 t = qint64(std::ceil(double(_view.timeStart) / double(stepMs))) * stepMs;
    for (int k = 0; t <= _view.timeEnd && k < heatMaxTicks; ++k, t += stepMs) {
        const double x = (double(t - _view.timeStart) - shiftMs) / double(windowMs) * w;
        painter.drawLine(QLineF(x, 0, x, h));
    }
}

void HeatmapPainter::drawTimeAxis(QPainter &painter, const QRectF &plot, double volH) const {
    const double top = plot.bottom() + volH;
    if (const QRectF strip(0, top, plot.right(), chartTimeAxisHeight);
        !direct_blend::fillOpaque(painter, strip, QColor(OrvantaTheme::heatAxisStrip).rgba()))
        painter.fillRect(strip, OrvantaTheme::heatAxisStrip);
    heatStrokeLine(painter, QLineF(0, top, plot.right(), top), OrvantaTheme::heatAxisHairline, 0.5);

    const qint64 windowMs = _view.windowMs();
    if (windowMs <= 0)
        return;
    const double w = plot.width();
    const qint64 stepMs = adaptiveTimeStepMs(windowMs, w);
    const bool seconds = stepMs < 60000;
    const QFont font = heatFont(8, 400);
    const QColor ink = heatArgb(0x44FFFFFF);
    qint64 t = qint64(std::ceil(double(_view.timeStart) / double(stepMs))) * stepMs;
    for (int k = 0; t <= _view.timeEnd && k < heatMaxTicks; ++k, t += stepMs) {
        const double x = _view.timeToX(t, w);
        if (x < -20 || x > w + 20)
            continue;
        const QString label = heatClock(t, seconds);
        const QSizeF size = heatTextSize(painter, label, font);
        heatText(painter, QPointF(x - size.width() / 2, top + 5), label, font, ink);
    }
}

void HeatmapPainter::drawPriceAxis(QPainter &painter, QSizeF size, const QRectF &plot) const {
    const double r = plot.right();
    if (const QRectF strip(r, 0, chartPriceAxisWidth, size.height());
        !direct_blend::fillOpaque(painter, strip, QColor(OrvantaTheme::heatAxisStrip).rgba()))
        painter.fillRect(strip, OrvantaTheme::heatAxisStrip);
    heatStrokeLine(painter, QLineF(r, 0, r, plot.bottom()), OrvantaTheme::heatAxisHairline, 0.5);

    const double range = _view.priceMax - _view.priceMin;
    if (!(range > 0))
        return;
    const double h = plot.height();
    const double step = niceStep(range / 8);
    const int decimals = _currentPrice > 100 ? 1 : 2;
    const QFont font = heatFont(9, 400);
    const QColor ink = heatArgb(0x55FFFFFF);
    if (step > 0 && std::isfinite(step)) {
        double p = std::ceil(_view.priceMin / step) * step;
        for (int k = 0; p <= _view.priceMax && k < heatMaxTicks; ++k, p += step) {
            const QString label = fixedDecimals(p, decimals);
            const double y = _view.priceToY(p, h);
            heatText(painter, QPointF(r + 6, y - heatTextSize(painter, label, font).height() / 2), label, font, ink);
        }
    }

    if (_view.priceMin <= _currentPrice && _currentPrice <= _view.priceMax)
        heatTaggedText(painter, r + 1, _view.priceToY(_currentPrice, h), fixedDecimals(_currentPrice, 2),
                       heatFont(9, 600), heatArgb(0xFF00AACC), Qt::black);
}

void HeatmapPainter::drawLiquidityHighlights(QPainter &painter, double w, double h) const {
    HeatCellTables &tables = HeatCellTables::instance();
    if (!std::exchange(_bandsGathered, false)) {
        // The cell pass drew nothing and so gathered nothing.
        LiquidityRows bands(tables, h, true);
        const qint64 bucketMs = sampleBucketMs(_view.windowMs(), w);
        for (qsizetype i = 0; i < _columns.size(); i = nextSampled(_columns, i, bucketMs))
            if (!_columns[i].isSynthetic)
                bands.addColumn(_columns[i], _view);
    }
    double *sums = tables.bandSums.data();
    int *counts = tables.bandCounts.data();
    const std::vector<int> &seen = tables.bandRows;
    if (seen.empty())
        return;

    // The five best rows, the earlier seen first among equal scores (as a stable sort would give);
    // the rows' sums and counts go back to zero for the next frame.
    struct Scored {
        int row;
        double score;
    };
    std::array<Scored, 5> best{};
    std::size_t kept = 0;
    for (int row : seen) {
        const Scored entry{row, sums[std::size_t(row)] * std::sqrt(double(counts[std::size_t(row)]))};
        sums[std::size_t(row)] = 0;
        counts[std::size_t(row)] = 0;
        std::size_t at = kept;
        while (at > 0 && best[at - 1].score < entry.score)
            --at;
        if (at >= best.size())
            continue;
        for (std::size_t k = std::min(kept, best.size() - 1); k > at; --k)
            best[k] = best[k - 1];
        best[at] = entry;
        kept = std::min(kept + 1, best.size());
    }
    std::vector<std::pair<int, double>> ranked;
    for (std::size_t k = 0; k < kept; ++k)
        ranked.emplace_back(best[k].row, best[k].score);
    drawBands(painter, w, ranked);
}

void HeatmapPainter::drawBands(QPainter &painter, double w, const std::vector<std::pair<int, double>> &best) const {
    if (best.empty())
        return;
    const double top = best.front().second;
    if (!(top > 0))
        return;
    const double bandWidth = _view.forwardRatio > 0 ? w * (1 - _view.forwardRatio) : w;
    const QColor amber = heatArgb(0xFFFFAA00);
    const QColor yellow = heatArgb(0xFFFFCC00);
    for (const auto &[row, score] : best) {
        const double f = score / top;
        painter.fillRect(QRectF(0, row - 4, bandWidth, 8), atOpacity(amber, f * 0.06 + 0.02));
        painter.fillRect(QRectF(0, row - 1, bandWidth, 2), atOpacity(yellow, f * 0.14 + 0.06));
    }
}

std::size_t HeatmapPainter::bboStep(std::size_t points) {
    return std::max<std::size_t>(1, points / 2000);
}

std::size_t HeatmapPainter::bboSampledFrom(std::size_t i) const {
    // Counted from the first point the list ever held, so that a point stays drawn or not while older
    // ones leave: a kept scene's columns drawn again join what it keeps.
    const auto step = (long long)bboStep(_bboHistory.size());
    const long long k = ((_bboHistory.firstIndex() + (long long)i) % step + step) % step;
    return k == 0 ? i : i + std::size_t(step - k);
}

std::vector<std::pair<int, int>> mergedRuns(std::vector<std::pair<int, int>> runs) {
    std::sort(runs.begin(), runs.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto &run : runs) {
        if (!merged.empty() && run.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, run.second);
        else
            merged.push_back(run);
    }
    return merged;
}

void HeatmapPainter::drawBboLines(QPainter &painter, double w, double h, qint64 from, qint64 until,
                                  const QRegion *near) const {
    const std::size_t n = _bboHistory.size();
    // Every step-th point (`bboSampledFrom`).
    const std::size_t step = bboStep(n);
    const auto byTime = [](const BboPoint &p, qint64 t) {
        return p.time < t;
    };
    // From the drawn point before `from` (so that the lines come in from the left) to the one after
    // `until`; a point's line is drawn only between points inside the view.
    std::size_t i = 0;
    if (from > _view.timeStart) {
        const std::size_t at =
            std::size_t(std::lower_bound(_bboHistory.begin(), _bboHistory.end(), from, byTime) - _bboHistory.begin());
        const std::size_t sampled = bboSampledFrom(at);
        i = sampled >= step ? sampled - step : 0;
        // The points between the view's start and there that a price out of range skipped join the line too.
        while (i >= step && _bboHistory[i].time >= _view.timeStart &&
               !(_view.priceMin <= _bboHistory[i].bestBid && _bboHistory[i].bestBid <= _view.priceMax &&
                 _view.priceMin <= _bboHistory[i].bestAsk && _bboHistory[i].bestAsk <= _view.priceMax))
            i -= step;
    }
    i = bboSampledFrom(i);
    std::vector<QPointF> bids;
    std::vector<QPointF> asks;
    bool bidPast = false;
    bool askPast = false;
    for (; i < n; i += step) {
        const BboPoint &point = _bboHistory[i];
        if (point.time < _view.timeStart || point.time > _view.timeEnd)
            continue;
        // On the grid the frame is anchored to, so that a frame a whole number of pixels on draws the
        // same line that number of pixels on.
        const double x = _view.timeToX(point.time, w);
        const bool past = point.time > until;
        if (_view.priceMin <= point.bestBid && point.bestBid <= _view.priceMax && !bidPast) {
            bids.emplace_back(x, _view.priceToY(point.bestBid, h));
            bidPast = past;
        }
        if (_view.priceMin <= point.bestAsk && point.bestAsk <= _view.priceMax && !askPast) {
            asks.emplace_back(x, _view.priceToY(point.bestAsk, h));
            askPast = past;
        }
        if (bidPast && askPast)
            break;
    }
    // With `near`, the segments far from it are left out: the painter strokes each segment on its own, so
    // they leave its pixels alone.
    std::vector<QRectF> nearRects;
    if (near)
        for (const QRect &r : *near)
            nearRects.emplace_back(QRectF(r).adjusted(-3, -3, 3, 3));
    const auto isNear = [&](const QPointF &a, const QPointF &b) {
        if (!near)
            return true;
        const double left = std::min(a.x(), b.x()), right = std::max(a.x(), b.x());
        const double top = std::min(a.y(), b.y()), bottom = std::max(a.y(), b.y());
        for (const QRectF &r : nearRects)
            if (left <= r.right() && right >= r.left() && top <= r.bottom() && bottom >= r.top())
                return true;
        return false;
    };
    const auto pathOf = [&](const std::vector<QPointF> &points) {
        // Segment k joins points k - 1 and k. A line's first and last segments are drawn with its caps,
        // which shift where the painter starts stepping along them (by a value in 255 here and there),
        // so a run of near segments takes one more at either end to carry the caps of its cut.
        std::vector<char> drawn(points.size(), 0);
        for (std::size_t k = 1; k < points.size(); ++k)
            if (isNear(points[k - 1], points[k])) {
                drawn[k - 1] = drawn[k] = 1;
                if (k + 1 < points.size())
                    drawn[k + 1] = 1;
            }
        QPainterPath path;
        bool open = false;
        for (std::size_t k = 1; k < points.size(); ++k) {
            if (!drawn[k]) {
                open = false;
                continue;
            }
            if (!open)
                path.moveTo(points[k - 1]);
            path.lineTo(points[k]);
            open = true;
        }
        return path;
    };
    painter.setBrush(Qt::NoBrush);
    if (const QPainterPath path = pathOf(bids); !path.isEmpty()) {
        painter.setPen(QPen(atOpacity(OrvantaTheme::bidGreen, 0.3), 1, Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(path);
    }
    if (const QPainterPath path = pathOf(asks); !path.isEmpty()) {
        painter.setPen(QPen(atOpacity(OrvantaTheme::askRed, 0.3), 1, Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(path);
    }
}

void HeatmapPainter::drawCob(QPainter &painter, double w, double h) const {
    const double r = _view.forwardRatio;
    if (_forwardLevels.isEmpty() || !(r > 0))
        return;
    const double x0 = (1 - r) * w;
    painter.fillRect(QRectF(x0, 0, w * r, h), OrvantaTheme::heatForwardGround);

    double maxQ = 0;
    for (const ForwardLevel &level : _forwardLevels)
        maxQ = std::max(maxQ, level.quantity);
    if (!(maxQ > 0))
        return;

    double barH = h / 100;
    if (_forwardLevels.size() >= 2) {
        std::vector<double> prices;
        prices.reserve(std::size_t(_forwardLevels.size()));
        for (const ForwardLevel &level : _forwardLevels)
            prices.push_back(level.price);
        std::sort(prices.begin(), prices.end());
        for (std::size_t i = 1; i < prices.size(); ++i) {
            const double gap = std::abs(prices[i] - prices[i - 1]);
            if (gap > 0) {
                barH = gap / (_view.priceMax - _view.priceMin) * h;
                break;
            }
        }
    }

    for (const ForwardLevel &level : _forwardLevels) {
        if (!(_view.priceMin <= level.price && level.price <= _view.priceMax))
            continue;
        const double share = std::clamp(level.quantity / maxQ, 0.0, 1.0);
        const QColor base = level.isBid ? OrvantaTheme::bidGreen : OrvantaTheme::askRed;
        const double y = _view.priceToY(level.price, h);
        const QRectF bar(x0 + 1, y - barH / 2, w * r * share * 0.9, barH + 0.3);
        painter.fillRect(bar, atOpacity(base, share * 0.45 + 0.25));
        if (share > 0.5) {
            painter.setPen(QPen(atOpacity(base, 0.12), 0.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(bar);
        }
    }
    heatStrokeLine(painter, QLineF(x0, 0, x0, h), heatArgb(0x22FFFFFF), 0.8);
}

void HeatmapPainter::drawPriceLine(QPainter &painter, double w, double h) const {
    if (!(_view.priceMin < _currentPrice && _currentPrice < _view.priceMax))
        return;
    const double y = _view.priceToY(_currentPrice, h);
    heatStrokeLine(painter, QLineF(0, y, w, y), atOpacity(Qt::white, 0.06), 4);
    std::vector<QLineF> dashes;
    dashes.reserve(std::size_t(w / 8) + 1);
    for (double e = 0; e < w; e += 8)
        dashes.emplace_back(e, y, std::min(e + 5, w), y);
    painter.setPen(QPen(atOpacity(Qt::white, 0.9), 1.5));
    painter.drawLines(dashes.data(), int(dashes.size()));
}

void HeatmapPainter::drawNowMarker(QPainter &painter, double w, double h) const {
    if (!_view.liveNow)
        return;
    const double x = _view.timeToX(*_view.liveNow, w);
    if (!(x > 0 && x < w))
        return;
    std::vector<QLineF> dashes;
    dashes.reserve(std::size_t(h / 8) + 1);
    for (double b = 0; b < h; b += 8)
        dashes.emplace_back(x, b, x, b + 3);
    painter.setPen(QPen(heatArgb(0x12FFFFFF), 0.5));
    painter.drawLines(dashes.data(), int(dashes.size()));

    QFont font = heatFont(7, 600);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    const QString label = QStringLiteral("NOW");
    heatText(painter, QPointF(x - heatTextSize(painter, label, font).width() / 2, 3), label, font,
             heatArgb(0x33FFFFFF));
}

void HeatmapPainter::paintCrosshair(QPainter &painter, QSizeF size, const DepthMapView &view, bool showVolumeBars) {
    if (!view.crosshair)
        return;
    const double volH = showVolumeBars ? view.volumeBandHeight : 0;
    const double w = size.width() - chartPriceAxisWidth;
    const double h = size.height() - chartTimeAxisHeight - volH;
    if (!(w > 0) || !(h > 0))
        return;
    const QRectF plot(0, 0, w, h);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (view.priceMax - view.priceMin > 0 && view.windowMs() > 0) {
        painter.save();
        painter.setClipRect(plot, Qt::IntersectClip);
        drawCrosshairLines(painter, view, w, h);
        painter.restore();
    }
    drawCrosshairAxisLabels(painter, view, plot, volH);
    painter.restore();
}

void HeatmapPainter::drawCrosshairLines(QPainter &painter, const DepthMapView &view, double w, double h) {
    const QPointF at = *view.crosshair;
    if (!(at.x() >= 0 && at.x() <= w && at.y() >= 0 && at.y() <= h))
        return;
    const QColor colour = heatArgb(0x33FFFFFF);
    heatStrokeLine(painter, QLineF(at.x(), 0, at.x(), h), colour, 0.5);
    heatStrokeLine(painter, QLineF(0, at.y(), w, at.y()), colour, 0.5);
}

void HeatmapPainter::drawVolumeBars(QPainter &painter, double w, double h, double volH) const {
    if (!(volH > 0))
        return;
    if (const QRectF strip(0, h, w, volH); !direct_blend::fillOpaque(painter, strip, 0xFF000000u))
        painter.fillRect(strip, Qt::black);
    heatStrokeLine(painter, QLineF(0, h, w, h), OrvantaTheme::heatAxisHairline, 0.5);

    double maxV = 0;
    for (const VolumeBar &bar : _volumeBars)
        maxV = std::max(maxV, bar.buyVolume + bar.sellVolume);
    if (!(maxV > 0))
        return;
    const double window = double(_view.windowMs());
    const double barW = std::max(1000.0 / window * w, 1.0);
    const double bottom = h + volH - 2;
    // A bar a second: thousands of thin fills a frame go straight into the image where they can.
    QImage *image = painter.testRenderHint(QPainter::Antialiasing) ? nullptr : direct_blend::imageOf(painter, false);
    for (const VolumeBar &bar : _volumeBars) {
        const double x = double(bar.time - _view.timeStart) / window * w;
        if (x + barW < 0 || x > w)
            continue;
        const double total = bar.buyVolume + bar.sellVolume;
        const double buyShare = total > 0 ? bar.buyVolume / total : 0.5;
        const double barH = total / maxV * (volH - 4);
        if (!(barH > 0))
            continue; // a second without trades leaves nothing to see
        const QColor colour = atOpacity(QColor::fromRgba(heatLerp(OrvantaTheme::heatSellVolume.rgba(),
                                                                  OrvantaTheme::heatBuyVolume.rgba(), buyShare)),
                                        0.65);
        const QRectF rect(x, bottom - barH, barW - 0.3, barH);
        if (image)
            direct_blend::fillPlain(image->bits(), image->bytesPerLine(), image->rect(), rect,
                                    direct_blend::premultiplied(colour.rgb(), quint32(colour.alpha())));
        else
            painter.fillRect(rect, colour);
    }
}

void HeatmapPainter::drawCrosshairAxisLabels(QPainter &painter, const DepthMapView &view, const QRectF &plot,
                                             double volH) {
    const QPointF at = *view.crosshair;
    if (at.x() < 0 || at.y() < 0)
        return;
    const double ph = plot.height();
    const double pw = plot.width();
    const QColor ink = heatArgb(0xCCFFFFFF);
    if (at.y() <= ph)
        heatTaggedText(painter, plot.right() + 1, at.y(), fixedDecimals(view.yToPrice(at.y(), ph), 2), heatFont(9, 500),
                       OrvantaTheme::heatLabelBox, ink);
    if (at.x() <= pw) {
        const QString label = heatClock(view.xToTimeMs(at.x(), pw), true);
        const QFont font = heatFont(8, 500);
        const QSizeF size = heatTextSize(painter, label, font);
        const double top = plot.bottom() + volH + 1;
        painter.setPen(Qt::NoPen);
        painter.setBrush(OrvantaTheme::heatLabelBox);
        painter.drawRoundedRect(QRectF(at.x() - (size.width() + 8) / 2, top, size.width() + 8, size.height() + 4), 2,
                                2);
        painter.setBrush(Qt::NoBrush);
        heatText(painter, QPointF(at.x() - size.width() / 2, plot.bottom() + volH + 3), label, font, ink);
    }
}

// ---- The kept cell layer ----------------------------------------------------------------------

HeatCellLayer::Entry HeatCellLayer::entryOf(const HeatmapColumn &column, double h, const DepthMapView &view,
                                            bool bands) {
    Entry e{column, 0, {}};
    for (const HeatmapLevel &level : column.levels)
        e.maxQ = std::max(e.maxQ, level.quantity);
    if (bands && !column.isSynthetic) {
        const int lastRow = int(h);
        for (const HeatmapLevel &level : column.levels)
            if (level.price >= view.priceMin && level.price <= view.priceMax) {
                const int row = heatRound(view.priceToY(level.price, h));
                if (row >= 0 && row <= lastRow)
                    e.bands.emplace_back(row, level.quantity);
            }
    }
    return e;
}

void HeatCellLayer::addBands(const Entry &e, int sign) {
    for (const auto &[row, quantity] : e.bands) {
        const std::size_t r = std::size_t(row);
        if (sign > 0) {
            if (_bandCounts[r]++ == 0) {
                _bandFirst[r] = ++_sequence;
                _bandSums[r] = 0;
            }
            _bandSums[r] += quantity;
        } else if (--_bandCounts[r] == 0) {
            _bandSums[r] = 0;
        } else {
            _bandSums[r] -= quantity;
        }
    }
}

std::vector<std::pair<int, double>> HeatCellLayer::bestBands() const {
    // The five best rows; among equal scores the one seen first, as the whole pass ranks them.
    struct Scored {
        int row;
        double score;
        qint64 first;
    };
    std::array<Scored, 5> best{};
    std::size_t kept = 0;
    for (std::size_t r = 0; r < _bandCounts.size(); ++r) {
        if (_bandCounts[r] == 0)
            continue;
        const Scored entry{int(r), _bandSums[r] * std::sqrt(double(_bandCounts[r])), _bandFirst[r]};
        std::size_t at = kept;
        while (at > 0 && (best[at - 1].score < entry.score ||
                          (best[at - 1].score == entry.score && best[at - 1].first > entry.first)))
            --at;
        if (at >= best.size())
            continue;
        for (std::size_t k = std::min(kept, best.size() - 1); k > at; --k)
            best[k] = best[k - 1];
        best[at] = entry;
        kept = std::min(kept + 1, best.size());
    }
    std::vector<std::pair<int, double>> out;
    for (std::size_t k = 0; k < kept; ++k)
        out.emplace_back(best[k].row, best[k].score);
    return out;
}

void HeatCellLayer::syncEntries(const QList<HeatmapColumn> &columns, qint64 bucketMs, bool rebuild, double h,
                                const DepthMapView &view, bool bands) {
    const auto same = [](const HeatmapColumn &a, const HeatmapColumn &b) {
        return a.time == b.time && a.isSynthetic == b.isSynthetic && a.levels.constData() == b.levels.constData();
    };
    const auto byTime = [](const HeatmapColumn &c, qint64 t) { return c.time < t; };
    _frontChanged = 0;
    _backFrom = std::numeric_limits<qint64>::max();
    _backRemoved = false;
    if (!rebuild && !_entries.empty() && !columns.isEmpty()) {
        // Columns after the window's end leave; the kept run's last one must then still be in the
        // list, the same one.
        while (!_entries.empty() && _entries.back().column.time > columns.back().time) {
            addBands(_entries.back(), -1);
            _backFrom = std::min(_backFrom, _entries.back().column.time);
            _backRemoved = true;
            _entries.pop_back();
        }
        if (!_entries.empty()) {
            const auto last =
                std::lower_bound(columns.begin(), columns.end(), _entries.back().column.time, byTime);
            if (last == columns.end() || !same(*last, _entries.back().column))
                rebuild = true;
        }
    }
    if (rebuild || _entries.empty() || columns.isEmpty()) {
        _entries.clear();
        const std::size_t rows = std::size_t(std::max(0, int(h))) + 1;
        _bandSums.assign(rows, 0);
        _bandCounts.assign(rows, 0);
        _bandFirst.assign(rows, 0);
        _sequence = 0;
        for (qsizetype i = 0; i < columns.size(); i = HeatmapPainter::nextSampled(columns, i, bucketMs)) {
            _entries.push_back(entryOf(columns[i], h, view, bands));
            addBands(_entries.back(), 1);
        }
        _frontChanged = qsizetype(_entries.size());
        _backFrom = std::numeric_limits<qint64>::min();
        return;
    }
    // The end: columns after the window's end leave, the new ones come, one of each time run.
    const qint64 lastTime = columns.back().time;

    while (!_entries.empty() && _entries.back().column.time > lastTime) {
        addBands(_entries.back(), -1);
        _backFrom = std::min(_backFrom, _entries.back().column.time);
        _backRemoved = true;
        _entries.pop_back();
    }
    if (!_entries.empty()) {
        const qsizetype at =
            qsizetype(std::lower_bound(columns.begin(), columns.end(), _entries.back().column.time, byTime) -
                      columns.begin());
        for (qsizetype i = HeatmapPainter::nextSampled(columns, at, bucketMs); i < columns.size();
             i = HeatmapPainter::nextSampled(columns, i, bucketMs)) {
            _backFrom = std::min(_backFrom, columns[i].time);
            _entries.push_back(entryOf(columns[i], h, view, bands));
            addBands(_entries.back(), 1);
        }
    }
    // The start: the window's first column is always drawn, then one of each time run.
    const qint64 firstTime = columns.front().time;
    while (!_entries.empty() && _entries.front().column.time < firstTime) {
        addBands(_entries.front(), -1);
        _entries.pop_front();
        _frontChanged = std::max<qsizetype>(_frontChanged, 1);
    }
    if (_entries.empty() || !same(_entries.front().column, columns.front())) {
        const qint64 until = _entries.empty() ? std::numeric_limits<qint64>::max() : _entries.front().column.time;
        std::vector<Entry> ahead;
        for (qsizetype i = 0; i < columns.size() && columns[i].time < until;
             i = HeatmapPainter::nextSampled(columns, i, bucketMs))
            ahead.push_back(entryOf(columns[i], h, view, bands));
        // The old first column was drawn as the window's first; a column of its time run now comes first.
        const auto run = [bucketMs](qint64 t) {
            return bucketMs > 0 ? t / bucketMs - (t % bucketMs < 0 ? 1 : 0) : t;
        };
        if (!ahead.empty() && !_entries.empty() &&
            run(ahead.back().column.time) == run(_entries.front().column.time)) {
            addBands(_entries.front(), -1);
            _entries.pop_front();
        }
        for (auto it = ahead.rbegin(); it != ahead.rend(); ++it) {
            addBands(*it, 1);
            _entries.push_front(std::move(*it));
        }
        _frontChanged = std::max<qsizetype>(_frontChanged, qsizetype(ahead.size()));
    }
}

void HeatCellLayer::drawStrip(const HeatmapPainter &p, int left, int right) {
    QImage &image = _image.image();
    left = std::max(left, 0);
    right = std::min(right, image.width());
    if (left >= right)
        return;
    _lastDrawn += right - left;
    _lastStrips.emplace_back(left, right);
    const double w = _key.w;
    const double h = _key.h;
    for (int y = 0; y < image.height(); ++y) {
        quint32 *row = direct_blend::lineOf(image.bits(), image.bytesPerLine(), y);
        std::fill(row + left, row + right, 0xFF000000u);
    }
    QPainter painter(&image);
    painter.setClipRect(QRect(left, 0, right - left, image.height()));
    p.drawGrid(painter, w, h);
    // The drawn columns over these pixels, and the one before them for its sums.
    const auto xOf = [&](std::size_t k) {
        return p._view.timeToX(_entries[k].column.time, w);
    };
    std::size_t lo = 0, hi = _entries.size();
    while (lo < hi) { // the first at or right of left - 1
        const std::size_t mid = (lo + hi) / 2;
        if (xOf(mid) < left - 1)
            lo = mid + 1;
        else
            hi = mid;
    }
    const std::size_t first = lo >= 2 ? lo - 2 : 0;
    std::size_t end = lo;
    while (end < _entries.size() && xOf(end) - 0.5 < right + 1)
        ++end;
    end = std::min(end + 1, _entries.size()); // its width follows the next one
    std::vector<const HeatmapColumn *> sampled;
    sampled.reserve(end - first);
    for (std::size_t k = first; k < end; ++k)
        sampled.push_back(&_entries[k].column);
    p.paintSampledCells(painter, w, h, sampled, _key.maxQ, left, right, false);
}

bool HeatCellLayer::update(const HeatmapPainter &p, QSize plot) {
    _lastDrawn = 0;
    _lastStrips.clear();
    const DepthMapView &v = p._view;
    if (plot.isEmpty() || v.windowMs() <= 0)
        return false;
    Key key;
    key.w = plot.width();
    key.h = plot.height();
    key.priceMin = v.priceMin;
    key.priceMax = v.priceMax;
    key.intensity = v.intensity;
    key.fade = p._syntheticFade;
    key.filter = p._orderSizeFilter;
    key.windowMs = v.windowMs();
    key.bucketMs = HeatmapPainter::sampleBucketMs(key.windowMs, key.w);
    key.bands = p._showLiquidityWalls;
    key.rowH = p.rowHeight(key.h);
    Key kept = _key;
    kept.maxQ = 0;
    kept.rowH = key.rowH;
    const bool sameFrame = _valid && _image.size() == plot && kept == key;
    const bool hadFront = !_entries.empty();
    const qint64 oldFront = hadFront ? _entries.front().column.time : 0;
    syncEntries(p._columns, key.bucketMs, !sameFrame, key.h, v, key.bands);
    for (const Entry &e : _entries)
        key.maxQ = std::max(key.maxQ, e.maxQ);
    const qint64 pixel = HeatmapPainter::gridPixel(v, key.w);
    const qint64 dx = pixel - _pixelIndex;
    const bool whole = !sameFrame || !(key == _key) || std::abs(dx) >= key.w;

    _key = key;
    _pixelIndex = pixel;
    if (whole) {
        _image.resize(plot);
        _valid = true;
        drawStrip(p, 0, key.w);
        return true;
    }
    const int width = key.w;
    _image.scroll(int(dx));
    // The strips to draw again, as [left, right) pixel ranges, merged where they overlap.
    std::vector<std::pair<int, int>> strips;
    if (dx > 0)
        strips.emplace_back(width - int(dx), width);
    if (dx < 0)
        strips.emplace_back(0, int(-dx));
    if (_frontChanged > 0) {
        // The new first columns, and the one after them, whose smoothing follows them.
        const std::size_t k = std::min(std::size_t(_frontChanged) + 1, _entries.size() - 1);
        double from = v.timeToX(_entries.front().column.time, key.w);
        if (hadFront)
            from = std::min(from, v.timeToX(oldFront, key.w));
        strips.emplace_back(int(std::floor(from)) - 2, int(std::ceil(v.timeToX(_entries[k].column.time, key.w))) + 3);
    }
    if (_backFrom != std::numeric_limits<qint64>::max()) {
        // From the drawn column before the first new one (its width reaches the next) to the newest
        // one's end, or to the plot's end where columns went.
        qint64 from = _backFrom;
        for (std::size_t k = _entries.size(); k-- > 0;)
            if (_entries[k].column.time < _backFrom) {
                from = _entries[k].column.time;
                break;
            }
        int to = width;
        if (!_backRemoved && !_entries.empty())
            to = std::min(width, int(std::ceil(v.timeToX(_entries.back().column.time, key.w))) + 4);
        strips.emplace_back(int(std::floor(v.timeToX(from, key.w))) - 2, to);
    }
    for (const auto &[left, right] : mergedRuns(std::move(strips)))
        drawStrip(p, left, right);
    return false;
}

std::size_t HeatCellLayer::heldBytes() const {
    std::size_t bytes = _image.heldBytes() + _entries.size() * sizeof(Entry);
    for (const Entry &e : _entries)
        bytes += e.bands.capacity() * sizeof(e.bands[0]);
    return bytes + _bandSums.capacity() * sizeof(double) + _bandCounts.capacity() * sizeof(int) +
           _bandFirst.capacity() * sizeof(qint64);
}

void HeatCellLayer::release() {
    _image.release();
    _valid = false;
    std::deque<Entry>().swap(_entries);
    std::vector<double>().swap(_bandSums);
    std::vector<int>().swap(_bandCounts);
    std::vector<qint64>().swap(_bandFirst);
}

} // namespace depth_map
