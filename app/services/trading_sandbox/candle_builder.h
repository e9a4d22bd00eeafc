#pragma once

#include "core/stream.h"
#include "models/trading_sandbox/candle.h"
#include "models/trading_sandbox/price_tick.h"
#include "models/trading_sandbox/timeframe.h"

#include <QObject>
#include <QString>

#include <array>
#include <map>
#include <memory>
#include <vector>

namespace trading_sandbox {

// A candle list of one instrument and timeframe, oldest first.
using CandleList = std::vector<Candle>;

// Turns quotes into the current bar of all eight timeframes of their instrument and keeps, per
// instrument and timeframe, the bars and a broadcast stream of the whole list after each change.
//
// Live, fetched and simulated bars share one rule: a bar starts on a UTC boundary of its timeframe
// and bars are matched by instant, whatever zone their openTime is written in. A quote of the last
// bar's period updates it, of a newer one appends a bar, of an older one updates that bar when it
// is held and is ignored otherwise. After a live update a list keeps its newest 500 bars.
class CandleBuilder final : public QObject {
public:
    static constexpr int maxCandles = 500;

    CandleBuilder();
    ~CandleBuilder() override;

    void onTick(const PriceTick &tick);
    CandleList getCandles(const QString &symbol, Timeframe timeframe) const;
    // Whether a history was set for the key; live bars alone do not count.
    bool hasHistory(const QString &symbol, Timeframe timeframe) const;

    // The key's stream. When the key holds bars, the list is sent once right after this call has
    // returned, so a listener that subscribes now gets the current list first.
    Stream<CandleList> subscribeCandles(const QString &symbol, Timeframe timeframe);

    // Sets the key's history: its bars older than the first live bar go under the live bars
    // (all of them when there are none). A key takes one history; answers false and changes
    // nothing when it already has one.
    bool initializeCandles(const QString &symbol, Timeframe timeframe, const CandleList &candles);

    // Closes every stream and forgets every list.
    void dispose();

private:
    struct Series {
        CandleList candles;
        std::vector<qint64> openMs; // the instant of each bar's openTime
        bool hasHistory = false;
        std::unique_ptr<StreamController<CandleList>> stream;
    };
    using SymbolSeries = std::array<Series, 8>;

    Series *_find(const QString &symbol, Timeframe timeframe);
    const Series *_find(const QString &symbol, Timeframe timeframe) const;
    Series &_series(const QString &symbol, Timeframe timeframe);
    static bool _update(Series &series, const QString &symbol, Timeframe timeframe, qint64 ms, double price);
    static void _announce(Series &series);

    std::map<QString, SymbolSeries> _bySymbol;
    bool _disposed = false;
};

} // namespace trading_sandbox
