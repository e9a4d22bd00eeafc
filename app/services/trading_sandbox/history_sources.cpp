#include "services/trading_sandbox/history_sources.h"

#include <QHash>

#include <chrono>

namespace trading_sandbox::history_sources {

namespace {

constexpr qint64 msPerDay = 24LL * 60 * 60 * 1000;

using Source = HistorySpec::Source;

const QHash<QString, HistorySpec> &historyTable() {
    static const QHash<QString, HistorySpec> table = {
        {QStringLiteral("EURUSD"), {Source::provider, QStringLiteral("C:EURUSD"), 0.0001, 0.9, 1.3}},
        {QStringLiteral("GBPUSD"), {Source::provider, QStringLiteral("C:GBPUSD"), 0.0001, 1.1, 1.5}},
        {QStringLiteral("USDJPY"), {Source::provider, QStringLiteral("C:USDJPY"), 0.05, {}, {}}},
        {QStringLiteral("USDCHF"), {Source::provider, QStringLiteral("C:USDCHF"), 0.0001, {}, {}}},
        {QStringLiteral("AUDUSD"), {Source::provider, QStringLiteral("C:AUDUSD"), 0.0001, {}, {}}},
        {QStringLiteral("NZDUSD"), {Source::provider, QStringLiteral("C:NZDUSD"), 0.0001, {}, {}}},
        {QStringLiteral("USDCAD"), {Source::provider, QStringLiteral("C:USDCAD"), 0.0001, {}, {}}},
        {QStringLiteral("EURGBP"), {Source::provider, QStringLiteral("C:EURGBP"), 0.0001, {}, {}}},
        {QStringLiteral("EURJPY"), {Source::provider, QStringLiteral("C:EURJPY"), 0.05, {}, {}}},
        {QStringLiteral("GBPJPY"), {Source::provider, QStringLiteral("C:GBPJPY"), 0.05, {}, {}}},
        {QStringLiteral("XAUUSD"), {Source::provider, QStringLiteral("C:XAUUSD"), 0.5, 2000, 3000}},
        {QStringLiteral("XAGUSD"), {Source::provider, QStringLiteral("C:XAGUSD"), 0.02, {}, {}}},
        {QStringLiteral("US30"), {Source::none, QString(), 20, {}, {}}},
        {QStringLiteral("US500"), {Source::none, QString(), 5, {}, {}}},
        {QStringLiteral("US100"), {Source::none, QString(), 10, {}, {}}},
        {QStringLiteral("GER40"), {Source::none, QString(), 10, {}, {}}},
        {QStringLiteral("BTCUSD"), {Source::exchange, QStringLiteral("BTCUSDT"), 50, 50000, 150000}},
        {QStringLiteral("ETHUSD"), {Source::exchange, QStringLiteral("ETHUSDT"), 5, 2000, 5000}},
        {QStringLiteral("SOLUSD"), {Source::exchange, QStringLiteral("SOLUSDT"), 0.5, {}, {}}},
        {QStringLiteral("XRPUSD"), {Source::exchange, QStringLiteral("XRPUSDT"), 0.005, {}, {}}},
    };
    return table;
}

struct TimeframeRequest {
    int count;
    const char *interval;
    int multiplier;
    const char *timespan;
};

constexpr TimeframeRequest requests[] = {
    {1000, "1m", 1, "minute"}, {1000, "5m", 5, "minute"}, {1000, "15m", 15, "minute"}, {1000, "30m", 30, "minute"},
    {500, "1h", 1, "hour"},    {500, "4h", 4, "hour"},    {365, "1d", 1, "day"},       {104, "1w", 1, "week"}};

const TimeframeRequest &requestOf(Timeframe timeframe) {
    return requests[static_cast<int>(timeframe)];
}

qint64 floorDiv(qint64 value, qint64 divisor) {
    const qint64 q = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? q - 1 : q;
}

} // namespace

HistorySpec spec(const QString &symbol) {
    return historyTable().value(symbol, HistorySpec{});
}

int historyLength(Timeframe timeframe) {
    return requestOf(timeframe).count;
}

QString exchangeInterval(Timeframe timeframe) {
    return QLatin1String(requestOf(timeframe).interval);
}

int providerMultiplier(Timeframe timeframe) {
    return requestOf(timeframe).multiplier;
}

QString providerTimespan(Timeframe timeframe) {
    return QLatin1String(requestOf(timeframe).timespan);
}

qint64 barLengthMs(Timeframe timeframe) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(timeframeDuration(timeframe)).count();
}

qint64 bucketStartMs(qint64 ms, Timeframe timeframe) {
    if (timeframe != Timeframe::w1) {
        const qint64 length = barLengthMs(timeframe);
        return floorDiv(ms, length) * length;
    }
    // The epoch fell on a Thursday: day 0 is three days after a Monday.
    const qint64 day = floorDiv(ms, msPerDay);
    const qint64 sinceMonday = ((day + 3) % 7 + 7) % 7;
    return (day - sinceMonday) * msPerDay;
}

} // namespace trading_sandbox::history_sources
