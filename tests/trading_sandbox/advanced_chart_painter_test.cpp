#include "screens/trading_sandbox/advanced_chart_painter.h"
#include "services/trading_sandbox/buy_sell_quiz_service.h"
#include "services/trading_sandbox/quiz_random.h"

#include "recording_paint_device.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace chart_quiz;
using Level = AdvancedChartPainter::PriceLevel;

namespace {

const QColor background(0x0D, 0x11, 0x17);
const QSize chartSize(900, 320);

// A candle with the given extremes and its body in the middle.
QuizCandle candle(double high, double low) {
    const double mid = (high + low) / 2;
    return {mid - 0.1, high, low, mid + 0.1};
}

QList<QuizCandle> series(const QList<std::pair<double, double>> &extremes) {
    QList<QuizCandle> list;
    for (const auto &[high, low] : extremes)
        list << candle(high, low);
    return list;
}

QImage render(const AdvancedChartPainter &painter) {
    QImage image(chartSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter p(&image);
    painter.paint(p, QSizeF(chartSize));
    return image;
}

QString screenshotDir() {
    QString dir = qEnvironmentVariable("ORVANTA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// The draws of one side, then a seeded walk.
class SidedRandom final : public QuizRandom {
public:
    SidedRandom(bool isBuy, std::uint64_t seed) : _rest(seed), _side(isBuy ? 0.2 : 0.7) {}
    double nextDouble() override {
        ++_draws;
        return _draws == 2 ? _side : _rest.nextDouble();
    }

private:
    SeededQuizRandom _rest;
    double _side;
    int _draws = 0;
};

} // namespace

TEST(AdvancedChartPainterLevels, SwingSearchAndPerSideChoice) {
    struct Row {
        const char *name;
        QList<QuizCandle> candles;
        int revealCount;
        QList<Level> expected;
    };
    // Indexes 0, 1 and the last two shown candles never count; a swing needs both neighbours strictly beyond.
    const QList<QuizCandle> one = series({{10, 9}, {11, 8}, {12, 7}, {11, 8}, {10, 9}, {9, 8}});
    const QList<Row> rows = {
        {"fewer than five shown", series({{10, 9}, {10, 9}, {12, 7}, {10, 9}, {10, 9}}), 4, {}},
        {"five shown, one swing both ways",
         series({{10, 9}, {10, 9}, {12, 7}, {10, 9}, {10, 9}}),
         5,
         {{12, false}, {7, true}}},
        {"equal neighbours make no swing", series({{10, 9}, {12, 7}, {12, 7}, {10, 9}, {10, 9}, {10, 9}}), 6, {}},
        {"ends excluded", series({{10, 9}, {14, 5}, {10, 9}, {10, 9}, {10, 9}, {14, 5}, {10, 9}}), 7, {}},
        {"revealCount clamped to the series", one, 99, {{12, false}, {7, true}}},
        {"outcome candles ignored",
         series({{10, 9}, {10, 9}, {10, 9}, {10, 9}, {10, 9}, {12, 9}, {10, 9}, {10, 9}}),
         5,
         {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AdvancedChartPainter::_findKeyLevels(row.candles, row.revealCount), row.expected);
    }
}

// Four resistances above and three supports below the decision close: per side the two nearest stay, and a
// swing within 1 % of the price range of one found before it adds nothing.
TEST(AdvancedChartPainterLevels, TwoNearestPerSideAfterMerging) {
    QList<std::pair<double, double>> extremes = {{100, 99}, {100, 99}};
    for (double high : {120.0, 104.0, 104.05, 110.0, 103.0})
        extremes << std::pair{high, 99.0} << std::pair{100.0, 99.0};
    for (double low : {80.0, 96.0, 90.0})
        extremes << std::pair{100.0, low} << std::pair{100.0, 99.0};
    extremes << std::pair{100.0, 99.0} << std::pair{100.0, 99.0};
    const QList<QuizCandle> candles = series(extremes);
    // Range 80..120: 1 % is 0.4, so 104.05 merges into 104 and 103 stays (1.0 away).
    const QList<Level> expected = {{104, false}, {103, false}, {96, true}, {90, true}};
    EXPECT_EQ(AdvancedChartPainter::_findKeyLevels(candles, int(candles.size())), expected);
}

TEST(AdvancedChartPainter, RepaintsOnlyWhenRevealAnswerOrPulseChange) {
    const QList<QuizCandle> a = series({{10, 9}, {11, 8}});
    const QList<QuizCandle> b = series({{20, 9}});
    const AdvancedChartPainter base(a, 5, 10, false, true, 0.8);
    struct Row {
        AdvancedChartPainter next;
        bool repaint;
    };
    const Row rows[] = {
        {AdvancedChartPainter(b, 5, 33, false, false, 0.8), false},
        {AdvancedChartPainter(a, 6, 10, false, true, 0.8), true},
        {AdvancedChartPainter(a, 5, 10, true, true, 0.8), true},
        {AdvancedChartPainter(a, 5, 10, false, true, 0.81), true},
    };
    for (const Row &row : rows)
        EXPECT_EQ(row.next.shouldRepaint(base), row.repaint);
}

// Nothing to scale draws the grid alone: no candles, none revealed, or a flat series.
TEST(AdvancedChartPainter, GridAloneWithoutAScale) {
    const QImage grid = render(AdvancedChartPainter({}, 0, 0, false, true, 1));
    const QList<QuizCandle> flat = {{5, 5, 5, 5}, {5, 5, 5, 5}, {5, 5, 5, 5}};
    EXPECT_EQ(render(AdvancedChartPainter(flat, 3, 2, true, true, 1)), grid);
    EXPECT_EQ(render(AdvancedChartPainter(series({{10, 9}, {11, 8}}), 0, 1, false, true, 1)), grid);
    EXPECT_NE(render(AdvancedChartPainter(series({{10, 9}, {11, 8}}), 1, 1, false, true, 1)), grid);
}

// Each two-sided recipe on both sides in the three phases of a question, written as PNGs to look at.
TEST(AdvancedChartPainter, RendersTheThreePhasesOfEveryQuestion) {
    const QString dir = screenshotDir();
    int seed = 1;
    for (const auto recipe : BuySellQuizService::availableRecipes()) {
        for (const bool isBuy : {false, true}) {
            SidedRandom random(isBuy, seed++);
            const BuySellQuiz quiz = BuySellQuizService::generate(recipe, random);
            const int n = int(quiz.candles.size());
            const QString name = QStringLiteral("buy_sell_chart_%1_%2").arg(int(recipe)).arg(isBuy ? "buy" : "sell");
            SCOPED_TRACE(name.toStdString());

            const QImage half = render(
                AdvancedChartPainter(quiz.candles, quiz.revealCount / 2, quiz.revealCount, false, quiz.isBuy, 0.8));
            const QImage deciding =
                render(AdvancedChartPainter(quiz.candles, quiz.revealCount, quiz.revealCount, false, quiz.isBuy, 1.0));
            const QImage answered =
                render(AdvancedChartPainter(quiz.candles, n, quiz.revealCount, true, quiz.isBuy, 1.0));
            EXPECT_TRUE(half.save(dir + u'/' + name + QStringLiteral("_1_half.png")));
            EXPECT_TRUE(deciding.save(dir + u'/' + name + QStringLiteral("_2_decision.png")));
            EXPECT_TRUE(answered.save(dir + u'/' + name + QStringLiteral("_3_answered.png")));

            // The decision line sits at the decision candle's centre, yellow, glowing before the answer.
            const double slot = (chartSize.width() - 63.0) / n;
            const int lineX = int((quiz.revealCount - 0.5) * slot + 8);
            const auto yellowAround = [&](const QImage &image, int x) {
                int best = 0;
                for (int y = 15; y < chartSize.height() - 25; ++y) {
                    const QColor c = image.pixelColor(x, y);
                    best = std::max(best, std::min(c.red(), c.green()) - c.blue());
                }
                return best;
            };
            EXPECT_EQ(yellowAround(half, lineX), 0);
            EXPECT_GT(yellowAround(deciding, lineX), 100);
            EXPECT_GT(yellowAround(deciding, lineX + 3), 0); // the glow spreads past the stroke
            EXPECT_GT(yellowAround(deciding, lineX), yellowAround(answered, lineX));

            // The badge shows the correct answer in its colour.
            const QColor badge = answered.pixelColor(50, 23); // on its outline
            EXPECT_EQ(badge.green() > badge.red(), quiz.isBuy);
            EXPECT_EQ(deciding.pixelColor(50, 23), half.pixelColor(50, 23));

            // Outcome candles are drawn in the bright colours once answered.
            bool bright = false;
            const int outcomeX = int((n - 3.5) * slot + 8);
            for (int y = 0; y < chartSize.height(); ++y) {
                const QColor c = answered.pixelColor(outcomeX, y);
                bright = bright || (c.green() > 215 && c.red() < 40) || (c.red() > 240 && c.green() < 100);
            }
            EXPECT_TRUE(bright);
        }
    }
}

// While the question is open the price scale spans the shown candles alone, so the room above and below them
// says nothing of where the outcome goes; the answer widens it over the outcome. Ten candles between 99 and
// 101 take the plot from 12 % of their range above to 12 % below; the outcome runs to 80 or to 120.
TEST(AdvancedChartPainter, ScaleFitsTheShownCandlesUntilTheAnswer) {
    QList<std::pair<double, double>> shown;
    for (int i = 0; i < 5; ++i)
        shown << std::pair{101.0, 100.0} << std::pair{100.0, 99.0};
    const double plotHeight = chartSize.height() - 40;
    const auto yOf = [&](double price, double top, double bottom) {
        return (top - price) / (top - bottom) * plotHeight + 15;
    };
    struct Row {
        const char *name;
        QList<std::pair<double, double>> outcome;
        double lowest;
        double highest;
    };
    const Row rows[] = {
        {"falling outcome", {{99, 95}, {95, 90}, {90, 85}, {85, 80}}, 80, 101},
        {"rising outcome", {{105, 101}, {110, 105}, {115, 110}, {120, 115}}, 99, 120},
    };
    testing_support::RecordingPaintDevice device(chartSize);
    // The extent of the wicks of the shown candles, which keep their opaque colour.
    const auto shownWicks = [&](const AdvancedChartPainter &painter) {
        device.clear();
        {
            QPainter p(&device);
            painter.paint(p, QSizeF(chartSize));
        }
        double top = 1e9, bottom = -1e9;
        for (const auto &op : device.ofKind(testing_support::PaintOp::Kind::Line)) {
            if (op.colour != QColor(0xFF26A69A) && op.colour != QColor(0xFFEF5350))
                continue;
            if (op.line.x1() != op.line.x2() || op.line.x1() > chartSize.width() - 55)
                continue;
            top = std::min({top, op.line.y1(), op.line.y2()});
            bottom = std::max({bottom, op.line.y1(), op.line.y2()});
        }
        return std::pair{top, bottom};
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QList<QuizCandle> candles = series(shown + row.outcome);
        const int n = int(candles.size());
        for (const int visible : {4, 10}) {
            const auto [top, bottom] = shownWicks(AdvancedChartPainter(candles, visible, 10, false, true, 1));
            EXPECT_NEAR(top, yOf(101, 101.24, 98.76), 0.01) << visible;
            EXPECT_NEAR(bottom, yOf(99, 101.24, 98.76), 0.01) << visible;
        }
        const double margin = 0.12 * (row.highest - row.lowest);
        const auto [top, bottom] = shownWicks(AdvancedChartPainter(candles, n, 10, true, true, 1));
        EXPECT_NEAR(top, yOf(101, row.highest + margin, row.lowest - margin), 0.01);
        EXPECT_NEAR(bottom, yOf(99, row.highest + margin, row.lowest - margin), 0.01);
    }
}
