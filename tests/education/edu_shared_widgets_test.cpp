// The learning widgets as they draw: the bar's fill at and beyond its ends, the header's percent
// and chip, the four looks of the pill button and what a tap does, and the card's padding.
// Screenshots of each go to the build's screenshot folder.

#include "ui/orvanta_theme.h"
#include "ui/painted_glow.h"
#include "widgets/edu_shared_widgets.h"

#include "test_support.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using testing_support::pump;
using testing_support::saveScreenshot;

namespace {

// A dark page, as the learning screens are, holding the widgets under test.
struct Page {
    QWidget window;
    QVBoxLayout *layout;
    // The height of 10 is only a start; show() sets the real one once the widgets are in.
    explicit Page(int width = 420) {
        window.resize(width, 10);
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, OrvantaTheme::screenBackground);
        window.setPalette(palette);
        layout = new QVBoxLayout(&window);
        layout->setContentsMargins(40, 40, 40, 40);
        layout->setSpacing(32);
    }
    // Hands the widget back with its own type, so a test can add it and keep it in one line. The
    // layout makes it a child of the window, which then owns it.
    template <typename W> W *add(W *widget) {
        layout->addWidget(widget);
        return widget;
    }
    // Call it after the last add(), since the height is taken from the layout's size hint at this
    // moment. The short wait lets the window be laid out and painted before anything is measured
    // or grabbed.
    void show() {
        window.adjustSize();
        window.resize(window.width(), window.sizeHint().height());
        window.show();
        pump(20);
    }
    QImage image() { return window.grab().toImage(); }
};

// Takes a point in the widget's own coordinates and finds it in the picture of the whole window.
// The picture is in device pixels, hence the scaling: at a ratio of 2, window point (10, 4) is
// pixel (20, 8). Points just outside the widget work too, which the glow checks use.
QColor pixelAt(QImage &image, const QWidget *widget, QPointF local) {
    const QPoint p = widget->mapTo(widget->window(), local.toPoint());
    return image.pixelColor(p * image.devicePixelRatio());
}

// Compares each channel by itself, so no single one may be off by more than the tolerance. Alpha
// is not compared.
bool close(const QColor &a, const QColor &b, int tolerance = 24) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string describe(const QColor &c) {
    return c.name(QColor::HexArgb).toStdString();
}

} // namespace

TEST(NeonProgressBar, FillsItsValueClampedToTheWholeTrack) {
    Page page;
    struct Case {
        double value;
        double drawn;
    };
    // Values beyond either end are held to 0 or 1, and a value that is no number draws nothing.
    // The checks below pick bars by their place here: 0 is empty, 1 is half full, and 2 is full
    // from a value of 1.4.
    const Case cases[] = {{0, 0}, {0.5, 0.5}, {1.4, 1}, {-0.2, 0}, {1, 1}, {std::nan(""), 0}};
    QList<NeonProgressBar *> bars;
    for (const Case &c : cases)
        bars.append(page.add(new NeonProgressBar(c.value)));
    page.show();
    saveScreenshot(&page.window, "neon_progress_bars");
    QImage image = page.image();

    for (qsizetype i = 0; i < bars.size(); ++i) {
        NeonProgressBar *bar = bars[i];
        const Case &c = cases[i];
        EXPECT_DOUBLE_EQ(bar->fraction(), c.drawn) << c.value;
        EXPECT_EQ(bar->height(), NeonProgressBar::trackHeight);
        const qreal y = bar->height() / 2.0;
        // Inside the fill the gradient's green or cyan shows; past it only the faint track.
        for (double at : {0.03, 0.25, 0.45, 0.55, 0.75, 0.97}) {
            const QColor seen = pixelAt(image, bar, {at * bar->width(), y});
            // No sample sits on the edge of a half-filled bar: 0.45 lies inside the fill and 0.55
            // outside. The green channel decides, as both ends of the gradient are strong in it
            // and the bare track is not.
            const bool filled = at < c.drawn;
            EXPECT_EQ(seen.green() > 150, filled) << "value " << c.value << " at " << at << ": " << describe(seen);
        }
    }
    // Green on the left, cyan on the right of a full bar.
    const QColor left = pixelAt(image, bars[2], {3, 4});
    const QColor right = pixelAt(image, bars[2], {bars[2]->width() - 4.0, 4});
    EXPECT_TRUE(close(left, OrvantaTheme::secondary, 40)) << describe(left);
    EXPECT_TRUE(close(right, OrvantaTheme::primary, 40)) << describe(right);
    // The glow lies under the filled part only: above an empty bar the page stays dark.
    const QColor aboveEmpty = pixelAt(image, bars[0], {bars[0]->width() / 2.0, -2});
    // Two pixels above the bar is the page itself, so only a glow that spills out of the widget
    // can brighten it. The empty bar is the measure to compare with.
    const QColor aboveFull = pixelAt(image, bars[2], {bars[2]->width() / 2.0, -2});
    EXPECT_TRUE(close(aboveEmpty, OrvantaTheme::screenBackground, 3)) << describe(aboveEmpty);
    EXPECT_GT(aboveFull.green(), aboveEmpty.green() + 10) << describe(aboveFull);

    bars[1]->setValue(0.25);
    // The fill is a quarter of the bar's width as soon as the value is set, without waiting for a
    // repaint.
    EXPECT_DOUBLE_EQ(bars[1]->fillRect().width(), bars[1]->width() * 0.25);
}

TEST(ProgressHeaderCard, ShowsThePercentAndTheChipOnlyWhenCompleted) {
    Page page(520);
    auto *running = page.add(new ProgressHeaderCard("Kurs podstawowy", "Odcinek 3 z 8", 37, false));
    // At 100 percent but not flagged as completed: the chip follows the flag alone and not the
    // percent.
    auto *full = page.add(new ProgressHeaderCard("Kurs podstawowy", "Odcinek 8 z 8", 100, false));
    auto *done = page.add(new ProgressHeaderCard("Basic course", "Episode 8 of 8", 100, true));
    page.show();
    saveScreenshot(&page.window, "progress_header_cards");

    EXPECT_EQ(running->percentLabel()->text(), QString("🔥 37%"));
    EXPECT_DOUBLE_EQ(running->bar()->fraction(), 0.37);
    EXPECT_EQ(full->percentLabel()->text(), QString("🔥 100%"));
    EXPECT_FALSE(full->completedChip()->isVisible());
    EXPECT_TRUE(done->completedChip()->isVisible());
    // The chip's word is the card's own and stays Polish here, even next to an English title and
    // subtitle.
    EXPECT_EQ(done->completedChip()->text(), QString("Ukończono"));
    for (QLabel *label : {running->titleLabel(), running->subtitleLabel(), running->percentLabel()})
        EXPECT_EQ(label->textFormat(), Qt::PlainText);

    // The same card can be brought up to date in place: the label and the chip change together.
    running->setProgress(100, true);
    EXPECT_TRUE(running->completedChip()->isVisible());
    EXPECT_EQ(running->percentLabel()->text(), QString("🔥 100%"));
}

TEST(SegmentedPillButton, FourLooksAndOnlyAnEnabledButtonRunsItsAction) {
    Page page;
    int taps = 0;
    auto *filled = page.add(new SegmentedPillButton(
        "Dalej", [&] { ++taps; }, true));
    // A button without an action is a disabled one. There is no separate switch, so the empty
    // function is what gives the faded look.
    auto *filledOff = page.add(new SegmentedPillButton("Dalej", {}, true));
    auto *outlined = page.add(new SegmentedPillButton(
        "Wstecz", [&] { ++taps; }, false));
    auto *outlinedOff = page.add(new SegmentedPillButton("Wstecz", {}, false));
    for (auto *b : {filled, filledOff, outlined, outlinedOff})
        page.layout->setAlignment(b, Qt::AlignHCenter);
    page.show();
    saveScreenshot(&page.window, "segmented_pill_buttons");
    QImage image = page.image();

    const QColor background = OrvantaTheme::screenBackground;
    // Six pixels in from the left at half height: past the border and still at the very start of
    // the gradient.
    const QPointF nearLeft(6, filled->height() / 2.0);
    // Filled: the gradient starts cyan; disabled, no fill at all.
    EXPECT_TRUE(close(pixelAt(image, filled, nearLeft), OrvantaTheme::primary, 40))
        << describe(pixelAt(image, filled, nearLeft));
    EXPECT_TRUE(close(pixelAt(image, filledOff, nearLeft), background, 4))
        << describe(pixelAt(image, filledOff, nearLeft));
    // Outlined: a cyan ring, faint when disabled, round an unfilled (or darkened) inside.
    const QPointF onRing(filled->width() / 2.0, 1);
    const QColor ring = pixelAt(image, outlined, {outlined->width() / 2.0, 1});
    const QColor faintRing = pixelAt(image, outlinedOff, {outlinedOff->width() / 2.0, 1});
    EXPECT_TRUE(close(ring, OrvantaTheme::primary, 40)) << describe(ring);
    // The faint ring has to lie between two limits: clearly bluer than the page, by more than 30,
    // and clearly weaker than the enabled ring, by more than 80.
    EXPECT_GT(faintRing.blue(), background.blue() + 30) << describe(faintRing);
    EXPECT_LT(faintRing.blue(), ring.blue() - 80) << describe(faintRing);
    // Ten pixels further in, at x = 16, the point is clear of the ring and shows the unfilled
    // inside.
    EXPECT_TRUE(close(pixelAt(image, outlined, nearLeft + QPointF(10, 0)), background, 4));
    // Only the enabled filled look glows.
    EXPECT_TRUE(filled->glow()->look().isVisible());
    for (auto *b : {filledOff, outlined, outlinedOff})
        EXPECT_FALSE(b->glow()->look().isVisible());

    for (auto *b : {filledOff, outlinedOff}) {
        EXPECT_FALSE(b->isEnabled());
        QTest::mouseClick(b, Qt::LeftButton);
    }
    EXPECT_EQ(taps, 0);
    QTest::mouseClick(filled, Qt::LeftButton);
    QTest::mouseClick(outlined, Qt::LeftButton);
    EXPECT_EQ(taps, 2);

    // Given an action later, a disabled button takes the enabled look and glows.
    filledOff->setAction([&] { taps += 10; });
    // setAction alone enables the button and brings the glow back. The added 10 makes the next
    // total 2 + 10 = 12, which shows that the new action ran exactly once.
    EXPECT_TRUE(filledOff->isEnabled());
    EXPECT_TRUE(filledOff->glow()->look().isVisible());
    QTest::mouseClick(filledOff, Qt::LeftButton);
    EXPECT_EQ(taps, 12);
    // At least one line of text plus the padding above and below, so the label is not cut off in a
    // larger font.
    EXPECT_GE(filled->height(), QFontMetrics(filled->font()).height() + 2 * SegmentedPillButton::verticalPadding);
}

TEST(GlassCard, KeepsSixteenRoundItsChildUnlessToldOtherwise) {
    Page page;
    auto *a = new QLabel("16");
    auto *b = new QLabel("0");
    auto *c = new QLabel("16 x 12");
    // No margins are given here, so this card shows the default of 16 on each side.
    auto *standard = page.add(new GlassCard(a));
    auto *flush = page.add(new GlassCard(b, QMargins()));
    auto *infoBar = page.add(new GlassCard(c, QMargins(16, 12, 16, 12)));
    page.show();
    saveScreenshot(&page.window, "glass_cards");

    EXPECT_EQ(a->geometry().topLeft(), QPoint(16, 16));
    // Both corners are inclusive in QRect, so the difference is exactly the margin on the right
    // and at the bottom.
    EXPECT_EQ(standard->rect().bottomRight() - a->geometry().bottomRight(), QPoint(16, 16));
    // Without margins the child covers the card completely, edge to edge.
    EXPECT_EQ(b->geometry(), flush->rect());
    EXPECT_EQ(c->geometry().topLeft(), QPoint(16, 12));
    EXPECT_EQ(infoBar->padding(), QMargins(16, 12, 16, 12));
    // The glow spills round the card without taking layout room.
    EXPECT_EQ(standard->glow()->parentWidget(), &page.window);
    // The glow is a sibling of the card under the same window. As a child of the card it would be
    // clipped to the card's rectangle and could not reach past its edges.
    EXPECT_TRUE(standard->glow()->geometry().contains(standard->geometry()));
    EXPECT_GT(standard->glow()->geometry().width(), standard->width());
}
