/*
 * Draws the volume-delta strip, the delta gauge and the volume profile into off-screen images and
 * checks them by their pixels. Each test fills a ground, lets one painter draw the fixture's data,
 * saves the picture for viewing, and then counts or samples colours in areas whose place follows
 * from the view's numbers. Colour thresholds instead of a stored reference picture keep small
 * differences in smoothing from failing a test. The fixture's fixed clock and formulas make the
 * input the same on each run.
 */
#include "features/depth_map/presentation/cqc_painter.h"
#include "features/depth_map/presentation/cvd_gauge_painter.h"
#include "features/depth_map/presentation/cvd_painter.h"
#include "recording_paint_device.h"
#include "side_panels_fixture.h"
#include "ui/orvanta_theme.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

#include <gtest/gtest.h>

using namespace depth_map;
using namespace depth_map::fixture;

namespace {

QImage ground(QSize size, const QColor &colour) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// The area must lie inside the image, since nothing is clipped here. QRect's bottom() and right()
// are the last row and column inside it, hence the inclusive loops.
int countPixels(const QImage &image, const QRect &area, auto pred) {
    int hits = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            hits += pred(image.pixel(x, y)) ? 1 : 0;
    return hits;
}

} // namespace

TEST(SidePanelImages, TheVolumeDeltaStripOverAnHour) {
    const CappedList<PricePoint> delta = panelsDelta();
    const DepthMapView view = panelsView();
    QImage image = ground(QSize(1300, 76), OrvantaTheme::heatPanelGround);
    {
        // The enclosing block ends the painter before the image is saved and read.
        QPainter painter(&image);
        CvdPainter(delta, view).paint(painter, QSizeF(image.size()));
    }
    testing_support::saveImage(image, QStringLiteral("cvd_strip_hour"));
    // The curve reaches the live edge at four fifths of the width, and nothing lies beyond it.
    const int edge = int(1300 * 0.8);
    const auto drawn = [](QRgb p) {
        return qRed(p) + qGreen(p) > 60;
    };
    // The view holds 60 minutes of past and 15 ahead, so the present lies at 60/75 of the width, x
    // = 1040. Columns 1020 to 1037 must hold some of the curve; the check beyond starts at 1044 to
    // leave room for the line's thickness.
    EXPECT_GT(countPixels(image, QRect(edge - 20, 0, 18, 76), drawn), 0);
    EXPECT_EQ(countPixels(image, QRect(edge + 4, 0, 1300 - edge - 4, 76), drawn), 0);
}

TEST(SidePanelImages, TheGaugeAtBothEndsAndBetween) {
    enum class Last { Lowest, Highest, Middle };
    const struct {
        const char *file;
        Last last;
    } cases[] = {
        {"cvd_gauge_sellers", Last::Lowest}, {"cvd_gauge_buyers", Last::Highest}, {"cvd_gauge_middle", Last::Middle}};
    for (const auto &c : cases) {
        CappedList<PricePoint> delta = panelsDelta();
        double low = delta.back().value;
        double high = low;
        // Takes the range of the latest 499 points, so that together with the one appended below
        // they make 500. That last point lies on or between the two extremes and never widens the
        // range.
        for (std::size_t i = delta.size() - 499; i < delta.size(); ++i) {
            low = std::min(low, delta[i].value);
            high = std::max(high, delta[i].value);
        }
        const double last = c.last == Last::Lowest ? low : c.last == Last::Highest ? high : (low + high) / 2;
        delta.append(PricePoint{panelsNowMs, last});
        QImage image = ground(QSize(280, 100), OrvantaTheme::heatPanelGround);
        {
            QPainter painter(&image);
            CvdGaugePainter(delta).paint(painter, QSizeF(image.size()));
        }
        testing_support::saveImage(image, QString::fromLatin1(c.file));
        // The value arc: red only near the left end, green reaching round to the right end.
        const auto red = [](QRgb p) {
            return qRed(p) > 120 && qGreen(p) < 80;
        };
        const auto green = [](QRgb p) {
            return qGreen(p) > 110 && qRed(p) < 60;
        };
        // The two areas mirror each other in the 280 px width: columns 100 to 115 and 164 to 179.
        const QRect leftEnd(100, 40, 16, 30);
        const QRect rightEnd(164, 40, 16, 30);
        // Comparing presence with the case also demands absence: the middle case must show neither
        // red at the left end nor green at the right.
        EXPECT_EQ(countPixels(image, leftEnd, red) > 0, c.last == Last::Lowest) << c.file;
        EXPECT_EQ(countPixels(image, rightEnd, green) > 0, c.last == Last::Highest) << c.file;
    }
}

TEST(SidePanelImages, TheVolumeProfileBesideAFullHdChart) {
    const CappedList<AggTrade> trades = panelsTrades();
    DepthMapView view = panelsView();
    const double current = trades.back().price;
    // The chart at 1920 x 1080 less toolbar, sliders, the delta strip and the status bar.
    const QSize size(280, 1080 - 36 - 28 - 100 - 20);
    // On black, whatever passes the bar test below was put there by the painter.
    QImage image = ground(size, Qt::black);
    {
        QPainter painter(&image);
        CqcPainter(trades, view, current).paint(painter, QSizeF(size));
    }
    testing_support::saveImage(image, QStringLiteral("volume_profile_fixture"));
    // Rows of bars fill the band, the header keeps its own ground.
    const auto bar = [](QRgb p) {
        return (qGreen(p) > 90 && qRed(p) < 60) || (qRed(p) > 110 && qGreen(p) < 60);
    };
    EXPECT_GT(countPixels(image, QRect(38, 40, 60, size.height() - 120), bar), 2000);
    // All 600 pixels of the corner must have exactly the header's colour, so a bar or text
    // straying into it fails.
    EXPECT_EQ(countPixels(image, QRect(0, 0, 30, 20), [](QRgb p) { return p == 0xFF080C14; }), 30 * 20);
}

TEST(SidePanelImages, ACrowdedStripFillsUnderItsLineColumnByColumn) {
    // 5000 points rising across 1000 px, five to a column, with a ripple on top.
    const DepthMapView view = panelsView();
    CappedList<PricePoint> delta(10000);
    // A 64-bit span matters, because span * i reaches about 1.8e10 in the loop, beyond what an int
    // holds.
    const qint64 span = view.liveNow.value() - view.timeStart;
    for (int i = 0; i < 5000; ++i)
        delta.append(PricePoint{view.timeStart + span * i / 5000, 10.0 * i / 5000 + 0.05 * (i % 2)});
    QImage image = ground(QSize(1000, 80), Qt::black);
    {
        QPainter painter(&image);
        CvdPainter(delta, view).paint(painter, QSizeF(image.size()));
    }
    testing_support::saveImage(image, QStringLiteral("cvd_strip_crowded"));
    // On the black ground red and green are equal, so an untouched pixel does not count as tinted.
    const auto tinted = [](QRgb p) {
        return qGreen(p) > qRed(p);
    };
    // The live edge is at four fifths of the width; the line climbs from the bottom to the top.
    for (int x : {100, 400, 700}) {
        const double share = double(x) / 800;
        // The value climbs over the full height of 80 px: x = 400 is half way and gives 40, x =
        // 100 gives 70 and x = 700 gives 10. The samples lie 8 px off the line, far more than the
        // ripple, which is 0.05 of a range of 10, or about 0.4 px.
        const int lineY = int(80 - share * 80);
        EXPECT_FALSE(tinted(image.pixel(x, std::max(0, lineY - 8)))) << "above the line at " << x;
        EXPECT_TRUE(tinted(image.pixel(x, std::min(79, lineY + 8)))) << "under the line at " << x;
        EXPECT_TRUE(tinted(image.pixel(x, 79))) << "down to the bottom at " << x;
    }
    EXPECT_FALSE(tinted(image.pixel(900, 79))) << "nothing after the last point";
}
