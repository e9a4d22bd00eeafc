// The candle builder: one quote updates all eight timeframes on UTC boundaries, the 500 cap after
// a live update, the replay to a new listener, and how a history joins the live bars.

#include "models/trading_sandbox/sandbox_json.h"
#include "services/trading_sandbox/candle_builder.h"
#include "services/trading_sandbox/history_sources.h"

#include "test_support.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace trading_sandbox;
using testing_support::pump;
using testing_support::waitUntil;

namespace {

// Wednesday 2025-03-05 10:17:20 UTC.
const qint64 kWednesday = QDateTime(QDate(2025, 3, 5), QTime(10, 17, 20), Qt::UTC).toMSecsSinceEpoch();
// In milliseconds, like kWednesday, so the tests can add the two directly to step from one M1 bar
// to the next.
constexpr qint64 kMinute = 60 * 1000;

// The two prices lie 0.00005 either side of `mid`, so 1.1000 becomes 1.09995 and 1.10005. The
// tests expect bars at exactly `mid`, which holds only while the builder takes the middle of the
// two.
PriceTick quote(double mid, qint64 ms, const QString &symbol = QStringLiteral("EURUSD")) {
    return PriceTick{symbol, mid - 0.00005, mid + 0.00005, sandbox_json::localTime(ms)};
}

// Open times are compared as instants in milliseconds, so a history bar written in UTC can be
// checked against a bar opened by a live quote.
qint64 openMs(const Candle &candle) {
    return sandbox_json::msSinceEpoch(candle.openTime);
}

// `count` bars of one timeframe ending with the bar that starts at `lastOpenMs`, UTC open times.
CandleList history(Timeframe timeframe, int count, qint64 lastOpenMs, double price = 1.05) {
    CandleList bars;
    const qint64 length = history_sources::barLengthMs(timeframe);
    // Counting down puts the oldest bar first: three M1 bars ending at 10:17 start at 10:15, 10:16
    // and 10:17. All four prices are equal, so a different high, low or close in a test must come
    // from a quote.
    for (int i = count - 1; i >= 0; --i)
        bars.push_back(
            Candle{QStringLiteral("EURUSD"), timeframe,
                   IsoTimestamp::fromDateTime(QDateTime::fromMSecsSinceEpoch(lastOpenMs - i * length, Qt::UTC)), price,
                   price, price, price});
    return bars;
}

} // namespace

TEST(CandleBuilderTest, ThreeQuotesInOneMinuteMakeOneBarOnEveryTimeframe) {
    // The quotes fall at 10:17:20, 10:17:30 and 10:17:40, within one minute and so within one bar
    // of each longer timeframe too. The second is the highest and the last the lowest, which tells
    // high, low and close apart from the open.
    CandleBuilder builder;
    builder.onTick(quote(1.1000, kWednesday));
    builder.onTick(quote(1.1010, kWednesday + 10000));
    builder.onTick(quote(1.0990, kWednesday + 20000));
    for (Timeframe timeframe : allTimeframes) {
        SCOPED_TRACE(timeframeLabel(timeframe).toStdString());
        const CandleList bars = builder.getCandles(QStringLiteral("EURUSD"), timeframe);
        ASSERT_EQ(bars.size(), 1u);
        EXPECT_DOUBLE_EQ(bars[0].open, 1.1000);
        EXPECT_DOUBLE_EQ(bars[0].high, 1.1010);
        EXPECT_DOUBLE_EQ(bars[0].low, 1.0990);
        EXPECT_DOUBLE_EQ(bars[0].close, 1.0990);
        EXPECT_EQ(bars[0].timeframe, timeframe);
    }
    EXPECT_TRUE(builder.getCandles(QStringLiteral("GBPUSD"), Timeframe::m1).empty());
}

TEST(CandleBuilderTest, BarsStartOnUtcBoundaries) {
    struct Case {
        Timeframe timeframe;
        QDateTime start;
    };
    // The weekly row has to keep index 7, because the Sunday check after the loop reads its start
    // as cases[7].
    const Case cases[] = {
        {Timeframe::m1, QDateTime(QDate(2025, 3, 5), QTime(10, 17), Qt::UTC)},
        {Timeframe::m5, QDateTime(QDate(2025, 3, 5), QTime(10, 15), Qt::UTC)},
        {Timeframe::m15, QDateTime(QDate(2025, 3, 5), QTime(10, 15), Qt::UTC)},
        {Timeframe::m30, QDateTime(QDate(2025, 3, 5), QTime(10, 0), Qt::UTC)},
        {Timeframe::h1, QDateTime(QDate(2025, 3, 5), QTime(10, 0), Qt::UTC)},
        {Timeframe::h4, QDateTime(QDate(2025, 3, 5), QTime(8, 0), Qt::UTC)},
        {Timeframe::d1, QDateTime(QDate(2025, 3, 5), QTime(0, 0), Qt::UTC)},
        {Timeframe::w1, QDateTime(QDate(2025, 3, 3), QTime(0, 0), Qt::UTC)}, // the Monday
    };
    CandleBuilder builder;
    builder.onTick(quote(1.1, kWednesday));
    for (const Case &c : cases) {
        SCOPED_TRACE(timeframeLabel(c.timeframe).toStdString());
        // The bucket function and the builder are held to the same expected start, so they cannot
        // drift apart. For H4, 10:17 falls between 08:00 and 12:00 and the bar opens at 08:00.
        EXPECT_EQ(history_sources::bucketStartMs(kWednesday, c.timeframe), c.start.toMSecsSinceEpoch());
        EXPECT_EQ(openMs(builder.getCandles(QStringLiteral("EURUSD"), c.timeframe).at(0)), c.start.toMSecsSinceEpoch());
    }
    // A Sunday belongs to the week of the Monday before it; a Monday starts its own.
    const qint64 sunday = QDateTime(QDate(2025, 3, 9), QTime(23, 59), Qt::UTC).toMSecsSinceEpoch();
    const qint64 monday = QDateTime(QDate(2025, 3, 10), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    // The Unix epoch fell on a Thursday, so merely rounding down to a multiple of seven days would
    // start weeks on Thursdays. One minute before Monday 10 March still has to give Monday 3
    // March.
    EXPECT_EQ(history_sources::bucketStartMs(sunday, Timeframe::w1), cases[7].start.toMSecsSinceEpoch());
    EXPECT_EQ(history_sources::bucketStartMs(monday, Timeframe::w1), monday);
}

TEST(CandleBuilderTest, AThousandBarHistoryTrimsToFiveHundredAtTheFirstLiveQuote) {
    CandleBuilder builder;
    // The history ends one minute before the quote's own bar, so the quote must append a bar
    // instead of continuing the last one.
    const qint64 last = history_sources::bucketStartMs(kWednesday, Timeframe::m1) - kMinute;
    ASSERT_TRUE(builder.initializeCandles(QStringLiteral("EURUSD"), Timeframe::m1, history(Timeframe::m1, 1000, last)));
    // Loading a history does not apply the cap: all 1000 bars stay until a live quote arrives.
    EXPECT_EQ(builder.getCandles(QStringLiteral("EURUSD"), Timeframe::m1).size(), 1000u);

    builder.onTick(quote(1.2, kWednesday));
    const CandleList bars = builder.getCandles(QStringLiteral("EURUSD"), Timeframe::m1);
    ASSERT_EQ(bars.size(), 500u);
    EXPECT_DOUBLE_EQ(bars.back().close, 1.2);
    // 499 history bars plus the live one make 500, so the oldest kept bar lies 498 minutes before
    // `last`.
    EXPECT_EQ(openMs(bars.front()), last - 498 * kMinute); // the newest 499 history bars stay
}

TEST(CandleBuilderTest, QuotesJoinTheHistoryByInstant) {
    // The last history bar holds the quote's minute: the quote continues it. A quote of an older
    // held bar updates that bar; of a bar older than the list it is ignored; of a newer one it
    // appends.
    CandleBuilder builder;
    const qint64 bucket = history_sources::bucketStartMs(kWednesday, Timeframe::m1);
    builder.initializeCandles(QStringLiteral("EURUSD"), Timeframe::m1, history(Timeframe::m1, 3, bucket, 1.05));

    builder.onTick(quote(1.06, kWednesday));
    CandleList bars = builder.getCandles(QStringLiteral("EURUSD"), Timeframe::m1);
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_DOUBLE_EQ(bars[2].high, 1.06);
    EXPECT_DOUBLE_EQ(bars[2].close, 1.06);
    // An open still at 1.05 shows that the quote continued the history bar and did not replace it.
    EXPECT_DOUBLE_EQ(bars[2].open, 1.05);

    // Five milliseconds into the 10:16 bar: the quote has to find its bar by the minute it falls
    // in, not by an equal open time.
    builder.onTick(quote(1.04, bucket - kMinute + 5));
    bars = builder.getCandles(QStringLiteral("EURUSD"), Timeframe::m1);
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_DOUBLE_EQ(bars[1].low, 1.04);

    // 10:07 lies before the oldest held bar, 10:15. Comparing the whole list afterwards shows that
    // no bar was added or altered.
    builder.onTick(quote(1.00, bucket - 10 * kMinute));
    EXPECT_EQ(builder.getCandles(QStringLiteral("EURUSD"), Timeframe::m1), bars);

    // A quote exactly on the boundary belongs to the bar that starts there, not to the one that
    // ends there.
    builder.onTick(quote(1.07, bucket + kMinute));
    bars = builder.getCandles(QStringLiteral("EURUSD"), Timeframe::m1);
    ASSERT_EQ(bars.size(), 4u);
    EXPECT_EQ(openMs(bars[3]), bucket + kMinute);
}

TEST(CandleBuilderTest, AHistoryGoesUnderTheLiveBarsAndOnlyOnce) {
    CandleBuilder builder;
    const qint64 bucket = history_sources::bucketStartMs(kWednesday, Timeframe::m1);
    builder.onTick(quote(1.2, kWednesday));
    builder.onTick(quote(1.3, kWednesday + kMinute));
    // Bars built from quotes alone do not count as a history, so one can still be loaded under
    // them.
    EXPECT_FALSE(builder.hasHistory(QStringLiteral("EURUSD"), Timeframe::m1));

    // The history overlaps the live bars by its two newest: those are left out.
    ASSERT_TRUE(builder.initializeCandles(QStringLiteral("EURUSD"), Timeframe::m1,
                                          history(Timeframe::m1, 10, bucket + kMinute, 1.05)));
    EXPECT_TRUE(builder.hasHistory(QStringLiteral("EURUSD"), Timeframe::m1));
    CandleList bars = builder.getCandles(QStringLiteral("EURUSD"), Timeframe::m1);
    // The history runs from 10:09 to 10:18. Its first eight bars stay, and the live bars supply
    // 10:17 and 10:18.
    ASSERT_EQ(bars.size(), 10u);
    // Steps of exactly one minute rule out both a doubled bar and a gap where the history meets
    // the live bars.
    for (size_t i = 1; i < bars.size(); ++i)
        EXPECT_EQ(openMs(bars[i]) - openMs(bars[i - 1]), kMinute);
    EXPECT_DOUBLE_EQ(bars[7].close, 1.05);
    EXPECT_DOUBLE_EQ(bars[8].close, 1.2);
    EXPECT_DOUBLE_EQ(bars[9].close, 1.3);

    // These bars are all older than the held ones and would fit in front of them, so the refusal
    // comes from the history already loaded, not from an overlap.
    EXPECT_FALSE(builder.initializeCandles(QStringLiteral("EURUSD"), Timeframe::m1,
                                           history(Timeframe::m1, 50, bucket - 100 * kMinute)));
    EXPECT_EQ(builder.getCandles(QStringLiteral("EURUSD"), Timeframe::m1), bars);
}

TEST(CandleBuilderTest, ANewListenerGetsTheCurrentListFirst) {
    CandleBuilder builder;
    // Declared before the subscription whose callback fills it, and therefore destroyed after it;
    // `received` and its subscription keep the same order.
    std::vector<CandleList> empty;
    auto emptySubscription =
        builder.subscribeCandles(QStringLiteral("GBPUSD"), Timeframe::m5).listen([&](const CandleList &l) {
            empty.push_back(l);
        });

    builder.onTick(quote(1.1, kWednesday));
    std::vector<CandleList> received;
    auto subscription =
        builder.subscribeCandles(QStringLiteral("EURUSD"), Timeframe::m5).listen([&](const CandleList &l) {
            received.push_back(l);
        });
    EXPECT_TRUE(received.empty()); // after the call, not during it
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0], builder.getCandles(QStringLiteral("EURUSD"), Timeframe::m5));

    // One second later is still the same M5 bar, so the listener gets a new list for a changed bar
    // as well as for an added one.
    builder.onTick(quote(1.2, kWednesday + 1000));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
    EXPECT_DOUBLE_EQ(received[1].back().close, 1.2);
    // A delivery that must not happen cannot be waited for, so the event loop gets some time to
    // bring a stray one before the check. The GBPUSD listener has no bars to replay and must not
    // receive the EURUSD lists.
    pump(20);
    EXPECT_TRUE(empty.empty());
}

TEST(CandleBuilderTest, DisposeClosesTheStreams) {
    CandleBuilder builder;
    builder.onTick(quote(1.1, kWednesday));
    bool done = false;
    auto subscription =
        builder.subscribeCandles(QStringLiteral("EURUSD"), Timeframe::m1).listen({}, {}, [&] { done = true; });
    builder.dispose();
    // The closing may reach the listener only after dispose() has returned, hence the wait instead
    // of a direct check.
    EXPECT_TRUE(waitUntil([&] { return done; }));
    // dispose() also drops the held bars: the bar made by the quote above is no longer returned.
    EXPECT_TRUE(builder.getCandles(QStringLiteral("EURUSD"), Timeframe::m1).empty());
}
