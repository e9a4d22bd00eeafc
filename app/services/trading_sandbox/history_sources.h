#pragma once

#include "models/trading_sandbox/timeframe.h"

#include <QString>

#include <optional>

namespace trading_sandbox {

// Where an instrument's history comes from, and how its simulated walk moves when none comes.
struct HistorySpec {
    enum class Source { none, exchange, provider };
    Source source = Source::none;
    QString sourceSymbol; // the exchange's or provider's name of the instrument
    double step = 0.0001; // the simulated walk's volatility
    std::optional<double> clampLow;
    std::optional<double> clampHigh;
};

// The one table of history sources and bar boundaries that the fetcher, the simulation, the
// candle builder and the quotes stand-in all read. Uses nothing but Qt Core.
namespace history_sources {

// For any symbol: outside the table, no source and a step of 0.0001.
HistorySpec spec(const QString &symbol);

// Bars asked for, and simulated, per timeframe.
int historyLength(Timeframe timeframe);
QString exchangeInterval(Timeframe timeframe); // "1m" ... "1w"
int providerMultiplier(Timeframe timeframe);
QString providerTimespan(Timeframe timeframe); // "minute", "hour", "day", "week"

qint64 barLengthMs(Timeframe timeframe);
// The start of the bar that holds an instant, on UTC boundaries as the exchange and the provider
// draw them: whole minutes and hours from UTC midnight, UTC days, weeks from Monday 00:00 UTC.
qint64 bucketStartMs(qint64 msSinceEpoch, Timeframe timeframe);

} // namespace history_sources

} // namespace trading_sandbox
