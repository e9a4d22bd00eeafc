#include "features/depth_map/presentation/heatmap_painter.h"
#include "heatmap_fixture.h"
#include "recording_paint_device.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include <gtest/gtest.h>

using namespace depth_map;
using namespace depth_map::fixture;

namespace {

// Share of the pixels of `area` for which `pred` holds.
double share(const QImage &image, const QRect &area, auto pred) {
    int hits = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            hits += pred(image.pixel(x, y)) ? 1 : 0;
    return double(hits) / double(area.width() * area.height());
}

QImage render(const HeatmapFixture &f, const DepthMapView &view, bool heatmapOn) {
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    if (heatmapOn) {
        const QList<HeatmapColumn> visible = fixtureVisible(f.columns, view);
        HeatmapPainter(visible, f.currentPrice, view, f.forward, 0, f.bbo, true, f.volumeBars, true, true, 0)
            .paint(painter, QSizeF(image.size()));
    } else {
        EmptyBgPainter().paint(painter, QSizeF(image.size()));
    }
    return image;
}

TEST(HeatmapImage, AnHourAroundOneHundredThousandAtFullHd) {
    const HeatmapFixture f = makeHeatmapFixture();
    const DepthMapView view = fixtureView();
    const QImage image = render(f, view, true);
    testing_support::saveImage(image, QStringLiteral("heatmap_hour"));

    const double w = 1920 - 64;
    const double h = 1080 - 24 - 40;
    const double x0 = w * 0.8; // the live edge
    // The book's band glows in the recorded part around the prices it covered.
    const int bookTop = int(view.priceToY(100020, h));
    const int bookBottom = int(view.priceToY(99980, h));
    EXPECT_GT(share(image, QRect(20, bookTop, int(x0) - 40, bookBottom - bookTop),
                    [](QRgb p) { return qRed(p) + qGreen(p) + qBlue(p) > 12; }),
              0.6);
    // Far from any level the plot stays black apart from the grid.
    EXPECT_GT(share(image, QRect(20, 2, 600, 20), [](QRgb p) { return qRed(p) + qGreen(p) + qBlue(p) < 40; }), 0.9);
    // The forward space on its own ground above the book, and the live book's bars beside the price.
    EXPECT_GT(share(image, QRect(int(x0) + 40, 30, int(w - x0) - 50, 40), [](QRgb p) { return p == 0xFF010306; }), 0.8);
    const int priceY = int(view.priceToY(f.currentPrice, h));
    EXPECT_GT(share(image, QRect(int(x0) + 3, priceY + 6, 2, 30), [](QRgb p) { return qGreen(p) > 2 * qRed(p) + 20; }),
              0.5);
    EXPECT_GT(share(image, QRect(int(x0) + 3, priceY - 36, 2, 30), [](QRgb p) { return qRed(p) > 2 * qGreen(p) + 20; }),
              0.5);
    // The axis strips, the price tag at the current price and the volume strip.
    EXPECT_EQ(image.pixel(1917, 3), 0xFF050910u);
    EXPECT_EQ(image.pixel(300, 1078), 0xFF050910u);
    EXPECT_EQ(image.pixel(int(w) + 3, priceY), 0xFF00AACCu);
    EXPECT_GT(share(image, QRect(0, int(h) + 28, int(x0) - 2, 8), [](QRgb p) { return qRed(p) + qGreen(p) > 40; }),
              0.5);
}

TEST(HeatmapImage, FourHoursAndTheHeatMapOff) {
    const HeatmapFixture f = makeHeatmapFixture();
    const QImage fourHours = render(f, fixtureView(14400000), true);
    testing_support::saveImage(fourHours, QStringLiteral("heatmap_four_hours"));
    const double w = 1920 - 64;
    // The hour of data fills the last quarter before the live edge; the three hours before it are empty.
    const int y = int(fixtureView().priceToY(100000, 1016));
    EXPECT_GT(share(fourHours, QRect(int(w * 0.8 * 0.8), y - 40, int(w * 0.8 * 0.15), 80),
                    [](QRgb p) { return qRed(p) + qGreen(p) + qBlue(p) > 12; }),
              0.5);
    EXPECT_GT(share(fourHours, QRect(20, y - 40, int(w * 0.5), 80),
                    [](QRgb p) { return qRed(p) + qGreen(p) + qBlue(p) < 40; }),
              0.9);

    const QImage off = render(f, fixtureView(), false);
    testing_support::saveImage(off, QStringLiteral("heatmap_off"));
    EXPECT_EQ(share(off, off.rect(), [](QRgb p) { return p == 0xFF020408; }), 1.0);
}

TEST(HeatmapImage, CellsBlendedIntoTheImageMatchThePainters) {
    // An image target takes the direct blend; a pixmap goes through the painter. Ten minutes of the
    // fixture, so the cells are wide and overlap one another.
    const HeatmapFixture f = makeHeatmapFixture(6000);
    DepthMapView view = fixtureView(600000);
    view.crosshair.reset();
    const QList<HeatmapColumn> visible = fixtureVisible(f.columns, view);
    const auto draw = [&](QPaintDevice &device) {
        QPainter painter(&device);
        HeatmapPainter(visible, f.currentPrice, view, f.forward, 0, f.bbo, false, f.volumeBars, false, false, 0)
            .paint(painter, QSizeF(device.width(), device.height()));
    };
    QImage direct(800, 500, QImage::Format_ARGB32_Premultiplied);
    direct.fill(Qt::transparent);
    draw(direct);
    QPixmap pixmap(800, 500);
    pixmap.fill(Qt::transparent);
    draw(pixmap);
    const QImage painted = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);

    int worst = 0;
    int lit = 0;
    for (int y = 0; y < 476; ++y)
        for (int x = 0; x < 736; ++x) {
            const QRgb a = direct.pixel(x, y);
            const QRgb b = painted.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            lit += qRed(a) + qGreen(a) + qBlue(a) > 12 ? 1 : 0;
        }
    EXPECT_LE(worst, 1);
    EXPECT_GT(lit, 736 * 476 / 10);
}


TEST(HeatmapImage, TheRasterPassKeepsThePaintersPictureOverAFullHour) {
    // The chart's own case: an hour at full HD with the liquidity bands on, the oldest columns
    // synthetic and half faded. The raster pass (an image target) against the painter's cells (a
    // pixmap), pixel by pixel.
    HeatmapFixture f = makeHeatmapFixture();
    for (qsizetype i = 0; i < 3000; ++i)
        f.columns[i].isSynthetic = true;
    DepthMapView view = fixtureView();
    view.crosshair.reset();
    const QList<HeatmapColumn> visible = fixtureVisible(f.columns, view);
    const auto draw = [&](QPaintDevice &device) {
        QPainter painter(&device);
        HeatmapPainter(visible, f.currentPrice, view, f.forward, 0.5, f.bbo, false, f.volumeBars, false, true, 0)
            .paint(painter, QSizeF(device.width(), device.height()));
    };
    QImage raster(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    raster.fill(Qt::transparent);
    draw(raster);
    QPixmap pixmap(1920, 1080);
    pixmap.fill(Qt::transparent);
    draw(pixmap);
    const QImage painted = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);

    int worst = 0;
    int off = 0;
    int lit = 0;
    const int w = 1920 - 64;
    const int h = 1080 - 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb a = raster.pixel(x, y);
            const QRgb b = painted.pixel(x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            worst = std::max(worst, d);
            off += d > 1 ? 1 : 0;
            lit += qRed(a) + qGreen(a) + qBlue(a) > 12 ? 1 : 0;
        }
    EXPECT_LE(worst, 2);
    EXPECT_LT(off, w * h / 1000) << "pixels more than one step apart";
    EXPECT_GT(lit, w * h / 5);
}

} // namespace

namespace {

// The cells alone (no overlays) through the raster pass (an image) and through the painter (a
// pixmap): the worst channel difference over the plot, how many pixels differ by more than one
// step and how many the cells lit.
std::tuple<int, int, int> rasterAgainstPainter(const QList<HeatmapColumn> &columns, const DepthMapView &view, double fade,
                                         double filter, QSize size) {
    const auto draw = [&](QPaintDevice &device) {
        QPainter painter(&device);
        HeatmapPainter(columns, 0, view, {}, fade, CappedList<BboPoint>(1), false, CappedList<VolumeBar>(1), false,
                       false, filter)
            .paint(painter, QSizeF(device.width(), device.height()));
    };
    QImage raster(size, QImage::Format_ARGB32_Premultiplied);
    raster.fill(Qt::transparent);
    draw(raster);
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    draw(pixmap);
    const QImage painted = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int worst = 0;
    int off = 0;
    int lit = 0;
    for (int y = 0; y < size.height() - 24; ++y)
        for (int x = 0; x < size.width() - 64; ++x) {
            const QRgb a = raster.pixel(x, y);
            const QRgb b = painted.pixel(x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            worst = std::max(worst, d);
            off += d > 1 ? 1 : 0;
            lit += qRed(a) + qGreen(a) + qBlue(a) > 12 ? 1 : 0;
        }
    return {worst, off, lit};
}

TEST(HeatmapImage, TheRasterPassMatchesThePainterAcrossWindowsZoomsAndOrder) {
    const HeatmapFixture f = makeHeatmapFixture(6000);
    QList<HeatmapColumn> synthetic = f.columns;
    for (qsizetype i = 0; i < 2000; ++i)
        synthetic[i].isSynthetic = true;
    // Columns out of time order, as a broken list would give them: the pass must still paint the
    // painter's picture.
    QList<HeatmapColumn> shuffled = f.columns;
    for (qsizetype i = 0; i + 7 < shuffled.size(); i += 7)
        std::swap(shuffled[i], shuffled[i + 5]);
    const auto view = [](qint64 spanMs, double low, double high) {
        DepthMapView v = fixtureView(spanMs);
        v.crosshair.reset();
        v.priceMin = low;
        v.priceMax = high;
        return v;
    };
    struct Case {
        const char *name;
        const QList<HeatmapColumn> &columns;
        DepthMapView view;
        double fade, filter;
        QSize size;
    };
    const Case cases[] = {
        // Ten minutes, cells a few pixels high, many rows shared by two slots.
        {"ten minutes", f.columns, view(600000, 99700, 100300), 0, 0, {900, 560}},
        // Zoomed in: rows some 20 px high.
        {"tall rows", f.columns, view(300000, 99960, 100060), 0, 0, {700, 524}},
        // Zoomed out: several levels on one pixel row, cells 2 px high over one another.
        {"dense rows", f.columns, view(600000, 97000, 103000), 0, 0, {800, 500}},
        // Synthetic columns fading, and the order-size filter.
        {"fading and filtered", synthetic, view(600000, 99800, 100200), 0.6, 2.5, {800, 500}},
        // Every column drawn, each under a pixel.
        {"every column", f.columns, view(60000, 99800, 100200), 0, 0, {1400, 400}},
        {"out of order", shuffled, view(600000, 99700, 100300), 0, 0, {800, 500}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto [worst, off, lit] = rasterAgainstPainter(c.columns, c.view, c.fade, c.filter, c.size);
        const int plot = (c.size.width() - 64) * (c.size.height() - 24);
        // The painter rounds a cell's colour once more than the image's blend: at most two steps,
        // and those on a few pixels only.
        EXPECT_LE(worst, 2);
        EXPECT_LT(off, plot / 1000) << "pixels more than one step apart";
        EXPECT_GT(lit, plot / 20);
    }
}

} // namespace

namespace {

TEST(HeatmapImage, TheFrameBuffersGrowWithTheHistoryAndAreReleased) {
    HeatmapPainter::releaseBuffers();
    const std::size_t empty = HeatmapPainter::heldBufferBytes();
    EXPECT_LT(empty, 1024u);
    const HeatmapFixture f = makeHeatmapFixture();
    const QImage hour = render(f, fixtureView(), true);
    const std::size_t held = HeatmapPainter::heldBufferBytes();
    // 1,800 drawn columns of 100 levels: each level's sum, cell and place in the pass.
    EXPECT_GT(held, 4u * 1024 * 1024);
    HeatmapPainter::releaseBuffers();
    EXPECT_EQ(HeatmapPainter::heldBufferBytes(), empty);
    // Released, the pass builds them again and paints the same picture.
    EXPECT_EQ(render(f, fixtureView(), true), hour);
}

} // namespace

namespace {

// A kept cell layer driven through live beats, pans and zooms against the whole picture of each frame.
struct KeptRun {
    HeatCellLayer layer;
    QImage kept{1920, 1080, QImage::Format_ARGB32_Premultiplied};
    QImage whole{1920, 1080, QImage::Format_ARGB32_Premultiplied};

    // The frame both ways; the number of plot pixel columns that differ, and the pixel columns the layer drew.
    std::pair<int, int> frame(const HeatmapFixture &f, const QList<HeatmapColumn> &history, DepthMapView view) {
        view = HeatmapPainter::snappedToPixels(view, 1920 - 64);
        const QList<HeatmapColumn> visible = fixtureVisible(history, view);
        const auto painter = [&] {
            return HeatmapPainter(visible, f.currentPrice, view, f.forward, 0, f.bbo, true, f.volumeBars, true, true, 0);
        };
        {
            QPainter p(&kept);
            painter().paint(p, QSizeF(kept.size()), layer);
        }
        {
            QPainter p(&whole);
            painter().paint(p, QSizeF(whole.size()));
        }
        std::vector<bool> differs(1920 - 64);
        for (int y = 0; y < 1080 - 24 - 40; ++y) {
            const auto *a = reinterpret_cast<const QRgb *>(kept.constScanLine(y));
            const auto *b = reinterpret_cast<const QRgb *>(whole.constScanLine(y));
            for (int x = 0; x < 1920 - 64; ++x)
                if (a[x] != b[x])
                    differs[std::size_t(x)] = true;
        }
        const int off = int(std::count(differs.begin(), differs.end(), true));
        return {off, layer.lastDrawnPixelColumns()};
    }
};

TEST(HeatmapKeptLayer, LiveBeatsPansAndZoomsGiveTheWholePicture) {
    const HeatmapFixture f = makeHeatmapFixture();
    struct Case {
        const char *name;
        qint64 spanMs;
    };
    const Case cases[] = {{"an hour", 3600000}, {"four hours", 4 * 3600000}, {"ten minutes", 600000},
                          {"a minute", 60000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KeptRun run;
        const DepthMapView live = fixtureView(c.spanMs);
        const double pixelMs = double(live.windowMs()) / (1920 - 64);
        // Live: the history grows a column a beat and the window follows the clock.
        qsizetype known = f.columns.size() - 400;
        int drawnMost = 0;
        for (int beat = 0; beat < 60; ++beat, ++known) {
            const QList<HeatmapColumn> history = f.columns.mid(0, known);
            DepthMapView view = live;
            const qint64 back = (f.columns.size() - known) * 100;
            view.timeStart -= back;
            view.timeEnd -= back;
            view.liveNow = *view.liveNow - back;
            const auto [off, drawn] = run.frame(f, history, view);
            EXPECT_EQ(off, 0) << "beat " << beat;
            if (beat > 0)
                drawnMost = std::max(drawnMost, drawn);
        }
        // A beat draws the newest columns and what scrolled in, not the plot.
        EXPECT_LT(drawnMost, 420 + int(std::ceil(1000 / pixelMs)) + 12);

        // Panned by whole pixels into the past and back, then zoomed.
        const QList<HeatmapColumn> history = f.columns.mid(0, known - 1);
        DepthMapView view = live;
        const qint64 back = (f.columns.size() - known + 1) * 100;
        view.timeStart -= back;
        view.timeEnd -= back;
        view.liveNow.reset();
        for (int step = 0; step < 12; ++step) {
            const int pixels = step < 6 ? -3 : 2;
            view.timeStart += qint64(std::llround(pixels * pixelMs));
            view.timeEnd += qint64(std::llround(pixels * pixelMs));
            const auto [off, drawn] = run.frame(f, history, view);
            EXPECT_EQ(off, 0) << "pan step " << step;
            EXPECT_LT(drawn, 40) << "pan step " << step;
        }
        view.timeStart += view.windowMs() / 4;
        const auto [off, drawn] = run.frame(f, history, view);
        EXPECT_EQ(off, 0) << "zoomed";
        EXPECT_EQ(drawn, 1920 - 64) << "a zoom draws the whole plot";
    }
}

} // namespace
