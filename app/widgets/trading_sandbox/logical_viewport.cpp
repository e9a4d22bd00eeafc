/*
 * Works out which bars of a list are on screen, and their time range, from a right-edge index and
 * a bar count. The index queries clamp to the list by themselves, so a right index past the end
 * still names existing bars. Changes come back as new values, and the caller must assign them.
 */
#include "widgets/trading_sandbox/logical_viewport.h"

#include <algorithm>
#include <cmath>

namespace trading_sandbox {

LogicalViewport LogicalViewport::createInitial(int candleCount) {
    return {std::max(candleCount - 1, 0), 50, true};
}

int LogicalViewport::getLeftBarIndex(int candleCount) const {
    // A short list fills the view from bar 0: 30 candles, right 29 and 50 bars give -20, raised to
    // 0.
    return std::clamp(rightBarIndex - barsPerScreen + 1, 0, std::max(candleCount - 1, 0));
}

std::pair<int, int> LogicalViewport::getVisibleIndices(int candleCount) const {
    return {getLeftBarIndex(candleCount), std::clamp(rightBarIndex, 0, std::max(candleCount - 1, 0))};
}

double LogicalViewport::getCenterIndex(int candleCount) const {
    const auto [left, right] = getVisibleIndices(candleCount);
    return (left + right) / 2.0;
}

std::pair<QDateTime, QDateTime> LogicalViewport::calculateXDomain(std::span<const Candle> candles,
                                                                  Timeframe timeframe) const {
    if (candles.empty()) {
        const QDateTime now = QDateTime::currentDateTime();
        return {now.addSecs(-3600), now};
    }
    const auto [left, right] = getVisibleIndices(int(candles.size()));
    // std::round: halves away from zero (2.5 bars of margin become 3).
    const auto margin = 1 + static_cast<qint64>(std::round(barsPerScreen * 0.1));
    const qint64 barMs = std::chrono::duration_cast<std::chrono::milliseconds>(timeframeDuration(timeframe)).count();
    const QDateTime start = candles[size_t(left)].openTime.toDateTime();
    // The margin counts from the right bar's opening, so its first bar length covers that bar
    // itself: 50 bars give 1 + 5.
    const QDateTime end = candles[size_t(right)].openTime.toDateTime().addMSecs(margin * barMs);
    return {start, end};
}

LogicalViewport LogicalViewport::clamp(int candleCount) const {
    // With no candles the upper bound would be -1, below the lower one, which std::clamp does not
    // allow.
    if (candleCount <= 0)
        return *this;
    return {std::clamp(rightBarIndex, 0, candleCount - 1), std::clamp(barsPerScreen, minBars, maxBars), autoScroll};
}

LogicalViewport LogicalViewport::copyWith(std::optional<int> right, std::optional<int> bars,
                                          std::optional<bool> follow) const {
    return {right.value_or(rightBarIndex), bars.value_or(barsPerScreen), follow.value_or(autoScroll)};
}

} // namespace trading_sandbox
