#pragma once

#include "models/trading_sandbox/candle.h"
#include "models/trading_sandbox/timeframe.h"

#include <QDateTime>

#include <optional>
#include <span>
#include <utility>

namespace trading_sandbox {

// Which bars of a candle list (oldest first) are on screen, counted in bar indices.
struct LogicalViewport {
    int rightBarIndex = 0;
    int barsPerScreen = 50; // 20..300 once clamped
    bool autoScroll = true; // the view follows the newest bar

    static constexpr int minBars = 20;
    static constexpr int maxBars = 300;

    // The newest bar at the right, 50 bars, following the newest bar.
    static LogicalViewport createInitial(int candleCount);

    int getLeftBarIndex(int candleCount) const;
    // (left, right); for candleCount >= 1 only.
    std::pair<int, int> getVisibleIndices(int candleCount) const;
    double getCenterIndex(int candleCount) const;
    // The time axis: the visible bars' open times plus the newest bar and a tenth of the screen
    // as an empty margin; the last hour for an empty list.
    std::pair<QDateTime, QDateTime> calculateXDomain(std::span<const Candle> candles, Timeframe timeframe) const;

    LogicalViewport clamp(int candleCount) const;
    LogicalViewport copyWith(std::optional<int> rightBarIndex = {}, std::optional<int> barsPerScreen = {},
                             std::optional<bool> autoScroll = {}) const;

    bool operator==(const LogicalViewport &) const = default;
};

} // namespace trading_sandbox
