// The rule-based remarks on book and trades that the insight panel lists.
#include "features/depth_map/domain/orderflow_engine.h"

#include "core/clock.h"
#include "utils/fixed_decimals.h"

#include <algorithm>
#include <vector>

namespace depth_map {

namespace {

// Limited to the range, then truncated.
int clampedConfidence(double value, double low, double high) {
    return int(std::clamp(value, low, high));
}

constexpr int wallDepth = 20;
constexpr int imbalanceDepth = 15;
constexpr std::size_t absorptionWindow = 15;
// More than half of the window of 15, so at most one price bucket can reach it.
constexpr int absorptionCluster = 8;
constexpr std::size_t momentumWindow = 30;

} // namespace

void OrderflowEngine::_analyzeForInsights(const AggTrade &trade) {
    const qint64 now = Clock::nowMs();
    // The stamp moves only when a remark is kept, so a trade that yields nothing does not start
    // the wait.
    if (_lastInsightAt && now - *_lastInsightAt < insightThrottleMs)
        return;
    // The order is the ranking: the first detector to answer wins and the later ones are skipped,
    // even if its text then proves to be a repeat.
    std::optional<StructuredInsight> insight = _detectLiquidityWall();
    if (!insight)
        insight = _detectAbsorption();
    if (!insight)
        insight = _detectMomentum();
    if (!insight)
        insight = _detectImbalanceShift();
    if (!insight)
        insight = _detectLargeTrade(trade);
    // Nothing new, or the same remark again: the next trade runs the detectors again.
    if (!insight || (!_insights.empty() && _insights.back().text == insight->text))
        return;
    // The detectors leave the time at 0; the stamp is the clock's time, not the trade's.
    insight->time = now;
    _insights.append(std::move(*insight));
    _lastInsightAt = now;
}

std::optional<StructuredInsight> OrderflowEngine::_detectLiquidityWall() const {
    // A book only seeded from stored history does not count.
    if (!_orderbook.synced())
        return std::nullopt;
    const double threshold = _symbol.contains(QLatin1String("BTC")) ? 10 : 100;
    // Returns the first level in the side's own order that is big enough, not the biggest of the
    // 20.
    auto wall = [&](const auto &side, const QString &label) -> std::optional<StructuredInsight> {
        int seen = 0;
        for (auto it = side.begin(); it != side.end() && seen < wallDepth; ++it, ++seen) {
            const auto &[price, quantity] = *it;
            if (quantity >= threshold)
                return StructuredInsight{
                    // With a threshold of 10, a quantity of 25 gives 75; exactly 10 gives 30,
                    // raised to 50, and 40 gives 120, held at 98.
                    InsightType::liquidityWall, clampedConfidence(quantity / threshold * 30, 50, 98),
                    label + fixedDecimals(quantity, 1) + QStringLiteral(" @ ") + fixedDecimals(price, 1), 0};
        }
        return std::nullopt;
    };
    // Bids come first, so an ask wall is reported only when no bid wall is found.
    if (auto bid = wall(_orderbook.bids(), QStringLiteral("Bid wall ")))
        return bid;
    return wall(_orderbook.asks(), QStringLiteral("Ask wall "));
}

std::optional<StructuredInsight> OrderflowEngine::_detectAbsorption() const {
    if (_trades.size() < absorptionWindow)
        return std::nullopt;
    // One step, taken from the current price, serves the whole window, so all 15 trades fall on
    // the same grid.
    const double step = FootprintCandle::bucketSize(currentPrice()); // the footprint's buckets
    // Buckets in the order they are first met.
    std::vector<std::pair<double, int>> buckets;
    for (std::size_t i = _trades.size() - absorptionWindow; i < _trades.size(); ++i) {
        // Rounds to the nearest bucket: with a step of 0.5, a price of 100.3 goes to 100.5. The
        // same whole number times the same step gives the same double, so the exact comparison
        // below works.
        const double bucket = roundHalfAwayFromZero(_trades[i].price / step) * step;
        auto it = std::find_if(buckets.begin(), buckets.end(), [&](const auto &b) { return b.first == bucket; });
        if (it == buckets.end())
            buckets.emplace_back(bucket, 1);
        else
            ++it->second;
    }
    for (const auto &[bucket, count] : buckets)
        if (count >= absorptionCluster)
            return StructuredInsight{
                // 8 of 15 gives 53, raised to 55; 12 of 15 gives 80; all 15 give 100, held at 95.
                InsightType::absorption, clampedConfidence(double(count) / double(absorptionWindow) * 100, 55, 95),
                QStringLiteral("Absorption at %1 (%2 clustered)").arg(fixedDecimals(bucket, 1)).arg(count), 0};
    return std::nullopt;
}

std::optional<StructuredInsight> OrderflowEngine::_detectMomentum() const {
    if (_trades.size() < momentumWindow)
        return std::nullopt;
    // Trades are counted here, whatever their quantity.
    int buys = 0;
    for (std::size_t i = _trades.size() - momentumWindow; i < _trades.size(); ++i)
        if (!_trades[i].isBuyerMaker)
            ++buys;
    const int sells = int(momentumWindow) - buys;
    // Without sells the divisor becomes 1, so 30 buys give a ratio of 30. As the counts add up to
    // 30, a buy remark needs at least 24 buys (24/6 is 4, 23/7 about 3.29) and a sell remark at
    // most 6 (6/24 is 0.25).
    const double ratio = double(buys) / double(sells == 0 ? 1 : sells);
    const QString counts = QStringLiteral("%1/%2").arg(buys).arg(sells);
    if (ratio > 3.5)
        return StructuredInsight{InsightType::momentum, clampedConfidence(ratio / 5 * 100, 60, 95),
                                 QStringLiteral("Buy pressure ") + counts, 0};
    if (ratio < 0.28) {
        // Only sells: the inverse ratio is unbounded, which the clamp turns into 95.
        const int confidence = ratio == 0 ? 95 : clampedConfidence((1 / ratio) / 5 * 100, 60, 95);
        return StructuredInsight{InsightType::momentum, confidence, QStringLiteral("Sell pressure ") + counts, 0};
    }
    return std::nullopt;
}

// The bids' share of the quantity in the first 15 levels of each side: bids of 30 against asks of
// 10 give 0.75. An empty book, or one whose sums are zero, counts as balanced and so raises no
// remark.
double OrderflowEngine::domImbalance() const {
    if (_orderbook.bids().empty() && _orderbook.asks().empty())
        return 0.5;
    auto near = [](const auto &side) {
        double sum = 0;
        int seen = 0;
        for (auto it = side.begin(); it != side.end() && seen < imbalanceDepth; ++it, ++seen)
            sum += it->second;
        return sum;
    };
    const double bidSum = near(_orderbook.bids());
    const double askSum = near(_orderbook.asks());
    return bidSum + askSum > 0 ? bidSum / (bidSum + askSum) : 0.5;
}

std::optional<StructuredInsight> OrderflowEngine::_detectImbalanceShift() const {
    const double imbalance = domImbalance();
    if (imbalance > 0.72)
        return StructuredInsight{
            // A share of 0.75 gives 50, raised to 55; 0.9 gives 80, and a book with bids only
            // gives 100, held at 90.
            InsightType::divergence, clampedConfidence((imbalance - 0.5) * 200, 55, 90),
            QStringLiteral("DOM bid-heavy %1% — support building").arg(fixedDecimals(imbalance * 100, 0)), 0};
    if (imbalance < 0.28)
        return StructuredInsight{
            // The mirror case: a bid share of 0.25 gives 50, raised to 55, and the text shows the
            // ask share, 75%.
            InsightType::divergence, clampedConfidence((0.5 - imbalance) * 200, 55, 90),
            QStringLiteral("DOM ask-heavy %1% — resistance building").arg(fixedDecimals((1 - imbalance) * 100, 0)), 0};
    return std::nullopt;
}

std::optional<StructuredInsight> OrderflowEngine::_detectLargeTrade(const AggTrade &trade) const {
    const double threshold = _symbol.contains(QLatin1String("BTC")) ? 2 : 20;
    if (trade.quantity < threshold)
        return std::nullopt;
    // With a threshold of 2, a trade of 5 gives 62.5, cut to 62; one of exactly 2 gives 25, raised
    // to 50.
    return StructuredInsight{InsightType::breakout, clampedConfidence(trade.quantity / threshold * 25, 50, 90),
                             (trade.isBuyerMaker ? QStringLiteral("SELL ") : QStringLiteral("BUY ")) +
                                 fixedDecimals(trade.quantity, 3) + QStringLiteral(" @ ") +
                                 fixedDecimals(trade.price, 1),
                             0};
}

} // namespace depth_map
