/*
 * Builds candles and positions for the chart tests from formulas, with no files or random values.
 * Bars are placed by index from one fixed first open, so two lists made with different `from`
 * values agree on the bars they share.
 */
#pragma once

#include "models/trading_sandbox/candle.h"
#include "models/trading_sandbox/position.h"

#include <QDateTime>
#include <QList>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace chart_fixtures {

using trading_sandbox::Candle;
using trading_sandbox::Position;
using trading_sandbox::Timeframe;

// The first bar opens at 09:05 local time on 5 March 2025.
inline QDateTime firstOpen() {
    return QDateTime(QDate(2025, 3, 5), QTime(9, 5));
}

inline Candle candleAt(int index, double open, double high, double low, double close,
                       Timeframe timeframe = Timeframe::m5, const QString &symbol = QStringLiteral("EURUSD")) {
    // Bar n opens n bar lengths after the first: bar 10 of m5 opens 3000 s later, at 09:55.
    const qint64 barSeconds = std::chrono::duration_cast<std::chrono::seconds>(timeframeDuration(timeframe)).count();
    return {symbol, timeframe, IsoTimestamp::fromDateTime(firstOpen().addSecs(index * barSeconds).toUTC()), open, high,
            low,    close};
}

// A steady wave around 1.1000, bars `from` .. `from + count - 1`.
inline QList<Candle> eurusdWave(int count, int from = 0, Timeframe timeframe = Timeframe::m5) {
    QList<Candle> list;
    list.reserve(count);
    for (int i = from; i < from + count; ++i) {
        // `i` is the bar's own number, not its place in the list, so a later slice repeats the
        // same prices. High and low go 0.0003 past the body, which keeps open and close inside
        // them.
        const double open = 1.1 + 0.004 * std::sin(i / 15.0) + 0.0004 * std::sin(i * 1.7);
        const double close = open + 0.0006 * std::cos(i * 0.9);
        list.append(
            candleAt(i, open, std::max(open, close) + 0.0003, std::min(open, close) - 0.0003, close, timeframe));
    }
    return list;
}

inline Position position(const QString &id, const QString &symbol, const QString &side, double volume, double entry,
                         std::optional<double> sl = {}, std::optional<double> tp = {}) {
    Position p;
    p.id = id;
    p.symbol = symbol;
    p.side = side;
    p.volume = volume;
    p.entryPrice = entry;
    p.slPrice = sl;
    p.tpPrice = tp;
    p.openTime = IsoTimestamp::fromDateTime(firstOpen().toUTC());
    p.currentPrice = entry;
    return p;
}

} // namespace chart_fixtures
