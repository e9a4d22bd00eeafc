#include "widgets/trading_sandbox/chart_interaction_state.h"

#include <algorithm>
#include <cmath>

namespace trading_sandbox {

std::pair<double, double> ChartInteractionState::calculateYDomainFromCandles(std::span<const Candle> candles,
                                                                             const QString &symbol,
                                                                             std::optional<double> currentPrice,
                                                                             std::span<const double> extraLevels) {
    std::optional<double> low;
    std::optional<double> high;
    const auto widen = [&](double value) {
        low = low ? std::min(*low, value) : value;
        high = high ? std::max(*high, value) : value;
    };
    for (const Candle &candle : candles) {
        low = low ? std::min(*low, candle.low) : candle.low;
        high = high ? std::max(*high, candle.high) : candle.high;
    }
    if (currentPrice && std::isfinite(*currentPrice))
        widen(*currentPrice);
    for (const double level : extraLevels)
        if (std::isfinite(level))
            widen(level);
    if (!low || !high)
        return fittingFallback(symbol);

    double min = *low;
    double max = *high;
    const double minRange = getMinRange(symbol);
    if (max - min < minRange) {
        const double centre = (min + max) / 2;
        min = centre - minRange / 2;
        max = centre + minRange / 2;
    }
    const double span = max - min;
    const double pad = span > 0 ? span * 0.1 : minRange;
    return {min - pad, max + pad};
}

double ChartInteractionState::getMinRange(const QString &symbol) {
    struct Entry {
        const char16_t *symbol;
        double range;
    };
    static constexpr Entry table[] = {
        {u"EURUSD", 0.002}, {u"GBPUSD", 0.002}, {u"AUDUSD", 0.002}, {u"NZDUSD", 0.002}, {u"USDCHF", 0.002},
        {u"USDCAD", 0.002}, {u"EURGBP", 0.002}, {u"USDJPY", 0.2},   {u"EURJPY", 0.2},   {u"GBPJPY", 0.2},
        {u"XAUUSD", 10},    {u"XAGUSD", 0.5},   {u"US30", 100},     {u"US500", 20},     {u"US100", 50},
        {u"GER40", 50},     {u"BTCUSD", 500},   {u"ETHUSD", 50},    {u"SOLUSD", 5},     {u"XRPUSD", 0.05},
    };
    for (const Entry &entry : table)
        if (symbol == QStringView(entry.symbol))
            return entry.range;
    return 0.002;
}

std::pair<double, double> ChartInteractionState::fittingFallback(const QString &symbol) {
    if (symbol == u"EURUSD")
        return {1.08, 1.09};
    if (symbol == u"XAUUSD")
        return {1300, 2800};
    return {0, 1};
}

std::pair<double, double> ChartInteractionState::clampFallback(const QString &symbol) {
    if (symbol == u"EURUSD")
        return {1.08, 1.09};
    if (symbol == u"XAUUSD")
        return {2600, 2700};
    return {0, 1};
}

ChartInteractionState ChartInteractionState::clampYDomain(const QString &symbol) const {
    const double span = yDomainMax - yDomainMin;
    if (!std::isfinite(span) || !(span > 0) || span < getMinRange(symbol)) {
        const auto [min, max] = clampFallback(symbol);
        return copyWith(min, max);
    }
    return *this;
}

ChartInteractionState ChartInteractionState::copyWith(std::optional<double> min, std::optional<double> max,
                                                      std::optional<bool> scaleY) const {
    ChartInteractionState next = *this;
    next.yDomainMin = min.value_or(yDomainMin);
    next.yDomainMax = max.value_or(yDomainMax);
    next.autoScaleY = scaleY.value_or(autoScaleY);
    return next;
}

} // namespace trading_sandbox
