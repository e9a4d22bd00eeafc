#pragma once

#include "models/trading_sandbox/candle.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <span>
#include <utility>

namespace trading_sandbox {

// What the chart's painters need: the time and price ranges and the two automatic flags.
struct ChartInteractionState {
    QDateTime xDomainStart;
    QDateTime xDomainEnd;
    double yDomainMin = 0;
    double yDomainMax = 1;
    bool autoScroll = true;
    bool autoScaleY = true; // false after the user scaled the price axis by hand
    int barsPerScreen = 50;

    // Lows and highs of the candles, widened by the finite current price and levels, at least
    // the symbol's minimum range, plus a tenth on each side; the symbol's fitting fallback when
    // nothing usable is given.
    static std::pair<double, double> calculateYDomainFromCandles(std::span<const Candle> candles, const QString &symbol,
                                                                 std::optional<double> currentPrice = {},
                                                                 std::span<const double> extraLevels = {});
    // By exact, case-sensitive symbol text.
    static double getMinRange(const QString &symbol);
    static std::pair<double, double> fittingFallback(const QString &symbol);
    static std::pair<double, double> clampFallback(const QString &symbol);

    // The state with a price range that is finite, ordered and at least the minimum range, else
    // with the symbol's clamp fallback.
    ChartInteractionState clampYDomain(const QString &symbol) const;
    ChartInteractionState copyWith(std::optional<double> yDomainMin = {}, std::optional<double> yDomainMax = {},
                                   std::optional<bool> autoScaleY = {}) const;

    bool operator==(const ChartInteractionState &) const = default;
};

} // namespace trading_sandbox
