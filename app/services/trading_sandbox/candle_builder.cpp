/*
 * Turns a stream of price ticks into candles, kept per symbol and timeframe, and passes the
 * updated lists to subscribers. A tick goes through every timeframe's series: it opens a new bar,
 * updates a held one or is dropped, and a change is then trimmed and announced. History can be
 * merged in front of the live bars once per series. Each series holds its candles and their
 * opening instants in two parallel lists, which must stay equal in length and ascending, since
 * bars are matched by instant. After disposal, ticks and history are ignored and new subscriptions
 * get a closed stream.
 */
#include "services/trading_sandbox/candle_builder.h"

#include "models/trading_sandbox/sandbox_json.h"
#include "services/trading_sandbox/history_sources.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <limits>

namespace trading_sandbox {

CandleBuilder::CandleBuilder() = default;

CandleBuilder::~CandleBuilder() {
    if (!_disposed)
        dispose();
}

void CandleBuilder::onTick(const PriceTick &tick) {
    if (_disposed)
        return;
    const double price = tick.mid();
    const qint64 ms = sandbox_json::msSinceEpoch(tick.timestamp);
    SymbolSeries &all = _bySymbol[tick.symbol];
    for (Timeframe timeframe : allTimeframes) {
        Series &series = all[static_cast<int>(timeframe)];
        if (!_update(series, tick.symbol, timeframe, ms, price))
            continue;
        // The cap is checked on updates too, because merged history can leave a series over it
        // until the next accepted tick. The oldest bars go first, the same number from both lists.
        if (series.candles.size() > size_t(maxCandles)) {
            const auto excess = std::ptrdiff_t(series.candles.size() - maxCandles);
            series.candles.erase(series.candles.begin(), series.candles.begin() + excess);
            series.openMs.erase(series.openMs.begin(), series.openMs.begin() + excess);
        }
        _announce(series);
    }
}

// Returns whether the series changed. With bars held at 60000 and 120000, a bucket of 180000
// appends a bar, 60000 updates the older one and 0 returns false. Buckets skipped between ticks
// get no filler bar.
bool CandleBuilder::_update(Series &series, const QString &symbol, Timeframe timeframe, qint64 ms, double price) {
    const qint64 bucket = history_sources::bucketStartMs(ms, timeframe);
    if (series.openMs.empty() || bucket > series.openMs.back()) {
        Candle candle{symbol, timeframe, sandbox_json::localTime(bucket), price, price, price, price};
        series.candles.push_back(std::move(candle));
        series.openMs.push_back(bucket);
        return true;
    }
    // From the newest end: a quote nearly always belongs to the last bar.
    for (size_t i = series.openMs.size(); i-- > 0;) {
        if (series.openMs[i] == bucket) {
            Candle &candle = series.candles[i];
            // A bar with high 105 and low 100 that receives 103 keeps both extremes and closes at
            // 103.
            candle = candle.copyWith(std::max(candle.high, price), std::min(candle.low, price), price);
            return true;
        }
        // The instants ascend, so no earlier bar can match once one lies below the bucket.
        if (series.openMs[i] < bucket)
            break;
    }
    return false; // a late quote of a bar no longer held
}

void CandleBuilder::_announce(Series &series) {
    if (series.stream && series.stream->hasListener())
        series.stream->add(series.candles);
}

CandleBuilder::Series *CandleBuilder::_find(const QString &symbol, Timeframe timeframe) {
    const auto found = _bySymbol.find(symbol);
    return found == _bySymbol.end() ? nullptr : &found->second[static_cast<int>(timeframe)];
}

const CandleBuilder::Series *CandleBuilder::_find(const QString &symbol, Timeframe timeframe) const {
    const auto found = _bySymbol.find(symbol);
    return found == _bySymbol.end() ? nullptr : &found->second[static_cast<int>(timeframe)];
}

// Unlike _find, this creates the symbol's entry when it is missing.
CandleBuilder::Series &CandleBuilder::_series(const QString &symbol, Timeframe timeframe) {
    return _bySymbol[symbol][static_cast<int>(timeframe)];
}

CandleList CandleBuilder::getCandles(const QString &symbol, Timeframe timeframe) const {
    const Series *series = _find(symbol, timeframe);
    return series ? series->candles : CandleList{};
}

bool CandleBuilder::hasHistory(const QString &symbol, Timeframe timeframe) const {
    const Series *series = _find(symbol, timeframe);
    return series && series->hasHistory;
}

Stream<CandleList> CandleBuilder::subscribeCandles(const QString &symbol, Timeframe timeframe) {
    Series &series = _series(symbol, timeframe);
    if (!series.stream)
        series.stream = std::make_unique<StreamController<CandleList>>(true);
    if (_disposed) {
        series.stream->close();
        return series.stream->stream();
    }
    if (!series.candles.empty()) {
        // Sent once the caller has had the chance to listen; the list is the one current then.
        QPointer<CandleBuilder> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, symbol, timeframe] {
                // The builder may be destroyed or disposed before the queued call runs, so the
                // series is looked up again instead of being captured.
                if (!self || self->_disposed)
                    return;
                if (Series *s = self->_find(symbol, timeframe); s && s->stream && !s->candles.empty())
                    s->stream->add(s->candles);
            },
            Qt::QueuedConnection);
    }
    return series.stream->stream();
}

bool CandleBuilder::initializeCandles(const QString &symbol, Timeframe timeframe, const CandleList &candles) {
    if (_disposed)
        return false;
    Series &series = _series(symbol, timeframe);
    if (series.hasHistory)
        return false;
    // Set even when the given list is empty, so a later call for this series is refused.
    series.hasHistory = true;
    // Without live bars the limit is the largest value, so it holds back no history.
    const qint64 firstLive = series.openMs.empty() ? std::numeric_limits<qint64>::max() : series.openMs.front();
    CandleList merged;
    std::vector<qint64> mergedMs;
    merged.reserve(candles.size() + series.candles.size());
    mergedMs.reserve(candles.size() + series.candles.size());
    for (const Candle &candle : candles) {
        const qint64 ms = sandbox_json::msSinceEpoch(candle.openTime);
        // Out-of-order or repeated bars would break matching by instant.
        if (ms >= firstLive || (!mergedMs.empty() && ms <= mergedMs.back()))
            continue;
        merged.push_back(candle);
        mergedMs.push_back(ms);
    }
    merged.insert(merged.end(), series.candles.begin(), series.candles.end());
    mergedMs.insert(mergedMs.end(), series.openMs.begin(), series.openMs.end());
    series.candles = std::move(merged);
    series.openMs = std::move(mergedMs);
    _announce(series);
    return true;
}

void CandleBuilder::dispose() {
    if (_disposed)
        return;
    // Set before the streams close, so a tick arriving from a close handler is already ignored.
    _disposed = true;
    for (auto &entry : _bySymbol)
        for (Series &series : entry.second)
            if (series.stream)
                series.stream->close();
    _bySymbol.clear();
}

} // namespace trading_sandbox
