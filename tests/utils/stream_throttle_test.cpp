#include "utils/stream_throttle.h"

#include "test_support.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Drives a throttled stream on a compressed time scale: one "second" of the cases is `unit` ms,
// so the 2 s window is 2 units.
constexpr int unit = 250;

struct Script {
    struct Step {
        int atTenths; // in tenths of a unit
        std::function<void(StreamController<std::optional<int>> &)> action;
    };
    QList<Step> steps;
};

struct Delivery {
    QString what;
    qint64 atTenths;
};

QList<Delivery> run(const Script &script, int untilTenths) {
    StreamController<std::optional<int>> source;
    QList<Delivery> out;
    QElapsedTimer clock;
    auto throttled = StreamThrottle::throttle(source.stream(), std::chrono::milliseconds(2 * unit));
    auto tenths = [&] { return (clock.elapsed() * 10 + unit / 2) / unit; };
    auto sub = throttled.listen(
        [&](const std::optional<int> &v) { out.append({v ? QString::number(*v) : QStringLiteral("null"), tenths()}); },
        [&](std::exception_ptr e) { out.append({"error:" + streamErrorMessage(e), tenths()}); },
        [&] { out.append({"done", tenths()}); });
    clock.start();
    for (const auto &step : script.steps)
        QTimer::singleShot(step.atTenths * unit / 10, [&source, &step] { step.action(source); });
    testing_support::pump(untilTenths * unit / 10);
    return out;
}

auto value(int v) {
    return [v](StreamController<std::optional<int>> &c) { c.add(v); };
}

QStringList whats(const QList<Delivery> &d) {
    QStringList l;
    for (const auto &x : d)
        l << x.what;
    return l;
}

} // namespace

TEST(StreamThrottle, LeadingValueThenLatestAtWindowEnd) {
    const auto d = run({{{0, value(1)}, {5, value(2)}, {15, value(3)}}}, 40);
    ASSERT_EQ(whats(d), (QStringList{"1", "3"}));
    EXPECT_NEAR(d[0].atTenths, 0, 3);
    EXPECT_NEAR(d[1].atTenths, 20, 3);
}

TEST(StreamThrottle, SingleValueAndValuesFurtherApartThanAWindowPassAtOnce) {
    EXPECT_EQ(whats(run({{{0, value(1)}}}, 35)), (QStringList{"1"}));
    const auto d = run({{{0, value(1)}, {25, value(2)}}}, 35);
    ASSERT_EQ(whats(d), (QStringList{"1", "2"}));
    EXPECT_NEAR(d[1].atTenths, 25, 3);
}

TEST(StreamThrottle, TrailingEmissionOpensNoNewWindow) {
    const auto d = run({{{0, value(1)}, {10, value(2)}, {21, value(3)}}}, 35);
    ASSERT_EQ(whats(d), (QStringList{"1", "2", "3"}));
    EXPECT_NEAR(d[1].atTenths, 20, 3);
    EXPECT_NEAR(d[2].atTenths, 21, 3);
}

TEST(StreamThrottle, EndFlushesTheHeldValueThenCloses) {
    const auto d = run({{{0, value(1)}, {5, value(2)}, {10, [](auto &c) { c.close(); }}}}, 30);
    ASSERT_EQ(whats(d), (QStringList{"1", "2", "done"}));
    EXPECT_NEAR(d[1].atTenths, 10, 3);
}

TEST(StreamThrottle, NullHeldAtWindowEndIsDroppedButNullOutsideAWindowPasses) {
    const auto nul = [](StreamController<std::optional<int>> &c) { c.add(std::nullopt); };
    EXPECT_EQ(whats(run({{{0, value(1)}, {5, nul}}}, 30)), (QStringList{"1"}));
    EXPECT_EQ(whats(run({{{0, nul}}}, 10)), (QStringList{"null"}));
}

TEST(StreamThrottle, ErrorsPassAtOnceAheadOfTheHeldValue) {
    const auto d = run({{{0, value(1)},
                         {5, value(2)},
                         {10, [](auto &c) { c.addError(std::runtime_error("feed down")); }}}},
                       30);
    ASSERT_EQ(whats(d), (QStringList{"1", "error:feed down", "2"}));
    EXPECT_NEAR(d[1].atTenths, 10, 3);
}

TEST(StreamThrottle, NothingHappensUntilListenedAndCancelReleasesTheSource) {
    StreamController<int> source;
    bool listened = false, cancelled = false;
    source.setOnListen([&] { listened = true; });
    source.setOnCancel([&] { cancelled = true; });
    auto throttled = StreamThrottle::throttle(source.stream());
    EXPECT_FALSE(listened);
    auto sub = throttled.listen([](const int &) {});
    EXPECT_TRUE(listened);
    sub.cancel();
    EXPECT_TRUE(cancelled);
}
