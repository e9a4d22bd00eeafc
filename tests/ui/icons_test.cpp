#include "ui/icons.h"

#include "test_support.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

int opaquePixels(const QImage &image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 128;
    return count;
}

// The colour of the most opaque pixel: the glyph's own colour.
QColor inkOf(const QImage &image) {
    QColor best(0, 0, 0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > best.alpha())
                best = image.pixelColor(x, y);
    return best;
}

// Equal but for the rounding of a faded pixel.
bool sameHue(const QColor &a, const QColor &b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
}

} // namespace

TEST(Icons, TheFontIsFoundAndKnowsTheNamesTheScreensUse) {
    ASSERT_TRUE(Icons::isAvailable()) << "fonts-material-design-icons-iconfont is not installed";
    EXPECT_FALSE(Icons::fontPath().isEmpty());
    for (const char *name : {"dashboard",
                             "trending_up",
                             "analytics",
                             "school",
                             "groups",
                             "menu_book",
                             "waterfall_chart",
                             "admin_panel_settings",
                             "person",
                             "chevron_left",
                             "chevron_right",
                             "candlestick_chart",
                             "emoji_events",
                             "rocket_launch",
                             "bolt",
                             "check",
                             "mail",
                             "lock",
                             "visibility",
                             "visibility_off",
                             "error_outline",
                             "arrow_back",
                             "close",
                             "card_giftcard",
                             "lock_reset",
                             "vpn_key",
                             "check_circle",
                             "radio_button_unchecked",
                             "warning_amber",
                             "person_add",
                             "person_remove",
                             "schedule",
                             "info",
                             "search"})
        EXPECT_TRUE(Icons::has(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(Icons::has(QStringLiteral("no_such_icon")));
    EXPECT_FALSE(Icons::has(QString()));
}

TEST(Icons, ARoundedStyleNameDrawsItsBaseGlyph) {
    if (!Icons::isAvailable())
        GTEST_SKIP() << "the Material Icons font is not installed";
    // The names the course categories carry.
    for (const char *name : {"school_rounded", "computer_rounded", "lightbulb_rounded", "insights_rounded"})
        EXPECT_TRUE(Icons::has(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(Icons::has(QStringLiteral("no_such_icon_rounded")));
    EXPECT_FALSE(Icons::has(QStringLiteral("_rounded")));
}

TEST(Icons, AGlyphIsDrawnInItsColourAndAnUnknownNameAsAnEmptySquare) {
    const QColor red(0xFF, 0x3B, 0x30);
    const QImage person = Icons::pixmap(QStringLiteral("person"), 48, red, 1).toImage();
    EXPECT_EQ(person.size(), QSize(48, 48));
    EXPECT_GT(opaquePixels(person), 48 * 48 / 6) << "a filled glyph, not a hairline";
    EXPECT_EQ(inkOf(person).rgb(), red.rgb());

    const QImage unknown = Icons::pixmap(QStringLiteral("no_such_icon"), 48, red, 1).toImage();
    EXPECT_EQ(qAlpha(unknown.pixel(24, 24)), 0) << "the square is empty";
    EXPECT_GT(qAlpha(unknown.pixel(24, 10)), 128) << "its top edge is drawn";
    EXPECT_GT(qAlpha(unknown.pixel(10, 24)), 128) << "its left edge is drawn";
    EXPECT_LT(opaquePixels(unknown), opaquePixels(person));
}

TEST(Icons, PixmapsAreDrawnAtTheRatioTheyAreShownAtAndKeptForReuse) {
    const QPixmap one = Icons::pixmap(QStringLiteral("search"), 24, Qt::white, 1);
    const QPixmap two = Icons::pixmap(QStringLiteral("search"), 24, Qt::white, 2);
    EXPECT_EQ(one.size(), QSize(24, 24));
    EXPECT_EQ(two.size(), QSize(48, 48));
    EXPECT_EQ(two.devicePixelRatio(), 2.0);
    EXPECT_EQ(two.deviceIndependentSize(), QSizeF(24, 24));
    // Drawn again at the finer ratio, not scaled up: four times the ink, give or take the edges.
    const double ratio = double(opaquePixels(two.toImage())) / opaquePixels(one.toImage());
    EXPECT_NEAR(ratio, 4.0, 0.6);
    EXPECT_EQ(Icons::pixmap(QStringLiteral("search"), 24, Qt::white, 2).cacheKey(), two.cacheKey());
    EXPECT_NE(Icons::pixmap(QStringLiteral("search"), 24, Qt::red, 2).cacheKey(), two.cacheKey());

    const QIcon icon = Icons::icon(QStringLiteral("search"), Qt::white);
    const QPixmap fromIcon = icon.pixmap(QSize(24, 24), 2.0);
    EXPECT_EQ(fromIcon.size(), QSize(48, 48));
    EXPECT_EQ(fromIcon.devicePixelRatio(), 2.0);
    EXPECT_NEAR(opaquePixels(fromIcon.toImage()), opaquePixels(two.toImage()), opaquePixels(two.toImage()) / 10);
}

TEST(Icons, AnIconHasItsOwnColourForTheDisabledAndSelectedModes) {
    const QColor cyan(0x00, 0xCF, 0xFF);
    const QIcon icon = Icons::icon(QStringLiteral("lock"), cyan, Qt::gray, Qt::black);
    const auto ink = [&](QIcon::Mode mode) {
        return inkOf(icon.pixmap(QSize(32, 32), 1.0, mode).toImage());
    };
    EXPECT_EQ(ink(QIcon::Normal).rgb(), cyan.rgb());
    EXPECT_EQ(ink(QIcon::Disabled).rgb(), QColor(Qt::gray).rgb());
    EXPECT_EQ(ink(QIcon::Selected).rgb(), QColor(Qt::black).rgb());

    const QIcon derived = Icons::icon(QStringLiteral("lock"), cyan);
    const QColor dim = inkOf(derived.pixmap(QSize(32, 32), 1.0, QIcon::Disabled).toImage());
    EXPECT_TRUE(sameHue(dim, cyan)) << dim.name().toStdString();
    EXPECT_LT(dim.alpha(), 128) << "disabled is the same colour, faded";
}

TEST(Icons, PaintingIntoAWidePainterCentresASquareGlyph) {
    QImage canvas(QSize(100, 40), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    Icons::paint(p, QStringLiteral("dashboard"), QRectF(0, 0, 100, 40), Qt::white);
    p.end();
    int left = 100, right = -1;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x)
            if (qAlpha(canvas.pixel(x, y)) > 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(right, left);
    EXPECT_LE(right - left, 40);
    EXPECT_NEAR((left + right) / 2.0, 50, 2);
}
