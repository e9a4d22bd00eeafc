#pragma once

#include "features/depth_map/domain/orderflow_engine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>

namespace depth_map {

// Reaches the engine's own steps, so that unit tests can drive one column, one difference or one
// trade at a time without the timers.
struct OrderflowEngineTestProbe {
    OrderflowEngine &engine;

    void snapshot() { engine._snapshotHeatmap(); }
    void depth(const DepthUpdate &update) { engine._onDepth(update); }
    void trade(const AggTrade &trade) { engine._onTrade(trade); }
    // A trade as the history loads keep it: in the lists, never analysed.
    void addHistoryTrade(const AggTrade &trade) {
        engine._trades.append(trade);
        engine._priceHistory.append(PricePoint{trade.time, trade.price});
    }
    SyncedOrderbook &book() { return engine._orderbook; }
    CandleAggregator &aggregator() { return engine._candleAggregator; }
    void setReplayHorizon(std::optional<qint64> horizon) { engine._replayHorizon = horizon; }
    std::optional<qint64> replayHorizon() const { return engine._replayHorizon; }
    void addHistoryColumn(HeatmapColumn column) { engine._columns.append(std::move(column)); }
    void addBboPoint(BboPoint point) { engine._bboHistory.append(point); }
    std::optional<qint64> lastInsightAt() const { return engine._lastInsightAt; }
    void addInsight(StructuredInsight insight) { engine._insights.append(std::move(insight)); }
    bool resyncTimerActive() const { return engine._resyncTimer.isActive(); }
    // The retry timer's wait is over now.
    void expireResyncTimer() { engine._resyncTimer.start(0); }
    bool columnTimerActive() const { return engine._snapshotTimer.isActive(); }
    bool isSyncing() const { return engine._isSyncing; }
    void runSync() { engine._runSync(); }
    // The history loads' own steps, for the benchmarks.
    void processSnapshotBatch(const std::vector<OrderbookSnapshot> &batch, bool prepend) {
        engine._processSnapshotBatch(batch, prepend);
    }
    void mergeExchangeTrades(const std::vector<AggTrade> &fetched) { engine._mergeExchangeTrades(fetched); }
    void clearColumns() {
        engine._columns.clear();
        engine._bboHistory.clear();
    }
};

} // namespace depth_map

namespace depth_map_testing {

using depth_map::AggTrade;
using depth_map::PriceLevels;

// The exchange's own book for one instrument: each change becomes a depth frame with update ids as
// the exchange's stream has them (not consecutive from one frame to the next, "pu" naming the final id
// of the frame before), and a snapshot answers the book as it stands, at the last frame's final id.
class ScriptedBook final {
public:
    explicit ScriptedBook(QString stream, qint64 firstId = 1000) : _stream(std::move(stream)), _lastId(firstId) {}

    // Applies the change and answers its frame; a frame that is never sent is a message lost in transit.
    QString diff(const PriceLevels &bids, const PriceLevels &asks) {
        const qint64 previous = _lastId;
        const qint64 first = _lastId + 3 + 7 * (_frames++ % 5); // ids of other books in between
        _lastId = first + 4;
        apply(_bids, bids);
        apply(_asks, asks);
        const QJsonObject data{{"e", "depthUpdate"}, {"U", first},        {"u", _lastId},
                               {"pu", previous},     {"b", levels(bids)}, {"a", levels(asks)}};
        return QString::fromUtf8(
            QJsonDocument(QJsonObject{{"stream", _stream}, {"data", data}}).toJson(QJsonDocument::Compact));
    }

    QByteArray snapshotJson() const {
        QJsonArray bids;
        for (auto it = _bids.rbegin(); it != _bids.rend(); ++it)
            bids.append(QJsonArray{QString::number(it->first, 'f', 2), QString::number(it->second, 'f', 4)});
        QJsonArray asks;
        for (const auto &[price, quantity] : _asks)
            asks.append(QJsonArray{QString::number(price, 'f', 2), QString::number(quantity, 'f', 4)});
        return QJsonDocument(QJsonObject{{"lastUpdateId", _lastId}, {"bids", bids}, {"asks", asks}})
            .toJson(QJsonDocument::Compact);
    }

    const std::map<double, double> &bids() const { return _bids; }
    const std::map<double, double> &asks() const { return _asks; }
    qint64 lastId() const { return _lastId; }

private:
    static void apply(std::map<double, double> &side, const PriceLevels &changes) {
        for (const auto &[price, quantity] : changes) {
            if (quantity == 0)
                side.erase(price);
            else
                side[price] = quantity;
        }
    }
    static QJsonArray levels(const PriceLevels &changes) {
        QJsonArray out;
        for (const auto &[price, quantity] : changes)
            out.append(QJsonArray{QString::number(price, 'f', 2), QString::number(quantity, 'f', 4)});
        return out;
    }

    QString _stream;
    qint64 _lastId;
    qint64 _frames = 0;
    std::map<double, double> _bids;
    std::map<double, double> _asks;
};

inline QString tradeFrame(const QString &stream, const QString &symbol, double price, double quantity, qint64 time,
                          bool buyerMaker) {
    const QJsonObject data{{"e", "aggTrade"},
                           {"s", symbol},
                           {"p", QString::number(price, 'f', 2)},
                           {"q", QString::number(quantity, 'f', 4)},
                           {"T", time},
                           {"m", buyerMaker}};
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"stream", stream}, {"data", data}}).toJson(QJsonDocument::Compact));
}

inline AggTrade makeTrade(double price, double quantity, qint64 time, bool buyerMaker = false,
                          const QString &symbol = QStringLiteral("BTCUSDT")) {
    return AggTrade{symbol, price, quantity, time, buyerMaker};
}

// `count` levels per side around `mid`, one tick apart, quantity 1 + index.
inline depth_map::DepthSnapshot bookSnapshot(int bidCount, int askCount, double mid = 60000, double tick = 0.5,
                                             qint64 id = 1) {
    depth_map::DepthSnapshot s;
    s.lastUpdateId = id;
    for (int i = 0; i < bidCount; ++i)
        s.bids.emplace_back(mid - tick * (i + 1), 1 + i);
    for (int i = 0; i < askCount; ++i)
        s.asks.emplace_back(mid + tick * (i + 1), 1 + i);
    return s;
}

} // namespace depth_map_testing
