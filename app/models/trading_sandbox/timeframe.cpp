#include "models/trading_sandbox/timeframe.h"

namespace trading_sandbox {

namespace {

struct TimeframeSpec {
    const char *label;
    const char *name;
    int minutes;
};

constexpr TimeframeSpec specs[] = {{"M1", "m1", 1},  {"M5", "m5", 5},   {"M15", "m15", 15}, {"M30", "m30", 30},
                                   {"H1", "h1", 60}, {"H4", "h4", 240}, {"D1", "d1", 1440}, {"W1", "w1", 10080}};

const TimeframeSpec &specOf(Timeframe timeframe) {
    return specs[static_cast<int>(timeframe)];
}

} // namespace

QString timeframeLabel(Timeframe timeframe) {
    return QLatin1String(specOf(timeframe).label);
}

std::optional<Timeframe> timeframeFromLabel(const QString &label) {
    for (Timeframe timeframe : allTimeframes)
        if (label == QLatin1String(specOf(timeframe).label))
            return timeframe;
    return std::nullopt;
}

std::chrono::minutes timeframeDuration(Timeframe timeframe) {
    return std::chrono::minutes(specOf(timeframe).minutes);
}

QString toString(Timeframe timeframe) {
    return QStringLiteral("Timeframe.") + QLatin1String(specOf(timeframe).name);
}

QString toString(TradingDataMode) {
    return QStringLiteral("TradingDataMode.live");
}

} // namespace trading_sandbox
