#include "widgets/trading_sandbox/chart_interaction_state.h"
#include "widgets/trading_sandbox/logical_viewport.h"

#include "chart_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace trading_sandbox;
using namespace chart_fixtures;

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(LogicalViewport, CreatesAtTheNewestBar) {
    EXPECT_EQ(LogicalViewport::createInitial(0), (LogicalViewport{0, 50, true}));
    EXPECT_EQ(LogicalViewport::createInitial(1), (LogicalViewport{0, 50, true}));
    EXPECT_EQ(LogicalViewport::createInitial(500), (LogicalViewport{499, 50, true}));
}

TEST(LogicalViewport, ClampKeepsIndexAndBarsInRange) {
    struct Case {
        LogicalViewport in;
        int count;
        LogicalViewport out;
    };
    const Case cases[] = {
        {{150, 400, false}, 0, {150, 400, false}}, // an empty list leaves it as it is
        {{150, 400, false}, 100, {99, 300, false}}, {{50, 10, true}, 100, {50, 20, true}},
        {{-3, 50, true}, 100, {0, 50, true}},       {{99, 300, true}, 100, {99, 300, true}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.in.clamp(c.count), c.out) << c.in.rightBarIndex << "/" << c.in.barsPerScreen << " of " << c.count;
}

TEST(LogicalViewport, VisibleIndicesAndCentre) {
    const LogicalViewport view{499, 50, true};
    EXPECT_EQ(view.getVisibleIndices(500), std::pair(450, 499));
    EXPECT_DOUBLE_EQ(view.getCenterIndex(500), 474.5);
    const LogicalViewport short_ = LogicalViewport::createInitial(30);
    EXPECT_EQ(short_.getVisibleIndices(30), std::pair(0, 29));
    EXPECT_DOUBLE_EQ(short_.getCenterIndex(30), 14.5);
    // A right index beyond the list is clamped into it.
    EXPECT_EQ((LogicalViewport{600, 50, true}).getVisibleIndices(500), std::pair(499, 499));
    EXPECT_EQ((LogicalViewport{600, 50, true}).getLeftBarIndex(0), 0);
}

TEST(LogicalViewport, XDomainEndsAMarginOfATenthAfterTheNewestVisibleBar) {
    const QList<Candle> bars = eurusdWave(500);
    struct Case {
        int barsPerScreen;
        int barsAfterNewest; // the newest bar itself plus round(bars / 10), halves away from zero
    };
    for (const Case c : {Case{50, 6}, Case{25, 4}, Case{20, 3}, Case{300, 31}, Case{35, 5}}) {
        const LogicalViewport view{499, c.barsPerScreen, true};
        const auto [start, end] = view.calculateXDomain(bars, Timeframe::m5);
        EXPECT_EQ(start, bars.at(500 - c.barsPerScreen).openTime.toDateTime()) << c.barsPerScreen;
        EXPECT_EQ(end, bars.at(499).openTime.toDateTime().addSecs(c.barsAfterNewest * 300)) << c.barsPerScreen;
    }
}

TEST(LogicalViewport, XDomainOfAnEmptyListIsTheLastHour) {
    const QDateTime before = QDateTime::currentDateTime();
    const auto [start, end] = LogicalViewport::createInitial(0).calculateXDomain({}, Timeframe::h1);
    EXPECT_EQ(start.msecsTo(end), 3600 * 1000);
    EXPECT_GE(end, before);
    EXPECT_LE(end, QDateTime::currentDateTime());
}

TEST(ChartInteractionState, FitsCandlesPricesAndLevels) {
    const QList<Candle> flat = {candleAt(0, 1.1, 1.1, 1.1, 1.1)};
    QList<Candle> btc;
    btc << candleAt(0, 60010, 60100, 60000, 60050, Timeframe::m5, QStringLiteral("BTCUSD"))
        << candleAt(1, 60050, 60080, 60020, 60030, Timeframe::m5, QStringLiteral("BTCUSD"));
    const QList<Candle> none;
    struct Case {
        const char *name;
        const QList<Candle> &candles;
        QString symbol;
        std::optional<double> price;
        QList<double> levels;
        double min;
        double max;
    };
    const Case cases[] = {
        {"flat EURUSD", flat, "EURUSD", {}, {}, 1.0988, 1.1012},
        {"BTC to the minimum range", btc, "BTCUSD", {}, {}, 59750, 60350},
        {"gold without data", none, "XAUUSD", {}, {}, 1300, 2800},
        {"EURUSD without data", none, "EURUSD", {}, {}, 1.08, 1.09},
        {"unlisted without data", none, "ABCXYZ", {}, {}, 0, 1},
        {"NaN price and levels ignored", flat, "EURUSD", nan, {nan, inf, -inf}, 1.0988, 1.1012},
        {"only unusable inputs", none, "XAUUSD", inf, {nan}, 1300, 2800},
        {"a far price widens", flat, "EURUSD", 1.2, {}, 1.09, 1.21},
        {"a level widens", flat, "EURUSD", {}, {1.0}, 0.99, 1.11},
        {"a price alone", none, "EURUSD", 1.1, {}, 1.0988, 1.1012},
    };
    for (const Case &c : cases) {
        const auto [min, max] =
            ChartInteractionState::calculateYDomainFromCandles(c.candles, c.symbol, c.price, c.levels);
        EXPECT_NEAR(min, c.min, 1e-9) << c.name;
        EXPECT_NEAR(max, c.max, 1e-9) << c.name;
    }
}

TEST(ChartInteractionState, ClampFallsBackPerSymbol) {
    const ChartInteractionState base{
        QDateTime(QDate(2025, 3, 5), QTime(9, 0)), QDateTime(QDate(2025, 3, 5), QTime(10, 0)), 0, 1, false, false, 120};
    struct Case {
        QString symbol;
        double min;
        double max;
        double outMin;
        double outMax;
    };
    const Case cases[] = {
        {"XAUUSD", nan, 2700, 2600, 2700},
        {"XAUUSD", 2650, 2655, 2600, 2700}, // narrower than 10
        {"EURUSD", 1.1, 1.1005, 1.08, 1.09},
        {"EURUSD", 1.2, 1.1, 1.08, 1.09}, // inverted
        {"US30", 40000, inf, 0, 1},
        {"BTCUSD", 60000, 60100, 0, 1},
        {"EURUSD", 1.095, 1.105, 1.095, 1.105}, // valid: unchanged
        {"XAUUSD", 2600, 2610, 2600, 2610},
        {"eurusd", 1.1, 1.1021, 1.1, 1.1021},
    };
    for (const Case &c : cases) {
        const ChartInteractionState out = base.copyWith(c.min, c.max).clampYDomain(c.symbol);
        EXPECT_DOUBLE_EQ(out.yDomainMin, c.outMin) << c.symbol.toStdString() << " " << c.min << ".." << c.max;
        EXPECT_DOUBLE_EQ(out.yDomainMax, c.outMax) << c.symbol.toStdString() << " " << c.min << ".." << c.max;
        EXPECT_EQ(out.xDomainStart, base.xDomainStart);
        EXPECT_EQ(out.xDomainEnd, base.xDomainEnd);
        EXPECT_FALSE(out.autoScroll);
        EXPECT_FALSE(out.autoScaleY);
        EXPECT_EQ(out.barsPerScreen, 120);
    }
}

TEST(ChartInteractionState, CopyWithReplacesOnlyThePriceFields) {
    const ChartInteractionState base{QDateTime(QDate(2025, 3, 5), QTime(9, 0)),
                                     QDateTime(QDate(2025, 3, 5), QTime(10, 0)),
                                     1.0,
                                     2.0,
                                     true,
                                     true,
                                     50};
    const ChartInteractionState next = base.copyWith(1.5, {}, false);
    EXPECT_EQ(next.yDomainMin, 1.5);
    EXPECT_EQ(next.yDomainMax, 2.0);
    EXPECT_FALSE(next.autoScaleY);
    EXPECT_EQ(next.copyWith({}, {}, true), base.copyWith(1.5));
}

TEST(ChartInteractionState, MinimumRangeByExactSymbolText) {
    const std::pair<const char *, double> cases[] = {
        {"EURUSD", 0.002}, {"GBPUSD", 0.002}, {"EURGBP", 0.002},  {"USDJPY", 0.2}, {"GBPJPY", 0.2},
        {"XAUUSD", 10},    {"XAGUSD", 0.5},   {"US30", 100},      {"US500", 20},   {"US100", 50},
        {"GER40", 50},     {"BTCUSD", 500},   {"ETHUSD", 50},     {"SOLUSD", 5},   {"XRPUSD", 0.05},
        {"eurusd", 0.002}, {"btcusd", 0.002}, {"XAUUSD ", 0.002}, {"", 0.002},     {"DOGEUSD", 0.002},
    };
    for (const auto &[symbol, range] : cases)
        EXPECT_DOUBLE_EQ(ChartInteractionState::getMinRange(QString::fromUtf8(symbol)), range) << symbol;
}

} // namespace
