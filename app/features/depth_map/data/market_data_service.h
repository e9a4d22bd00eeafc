#pragma once

#include "features/depth_map/data/orderflow_history_reader.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>

#include <chrono>
#include <functional>

namespace supabase {
class SupabaseClient;
}

namespace depth_map {

// Reads the order-flow history that an outside recorder stores in the back end's tables
// `orderbook_snapshots` and `trades`: one batch at a time, newest first, walked back with an
// exclusive time cursor. It only reads, holds no state, and answers an empty batch both past the
// oldest row and after three failed attempts.
//
// Rows that share the oldest millisecond of a full batch may continue beyond its limit, where the
// next cursor (that millisecond, exclusive) would never reach them. A full batch therefore holds
// those rows back, and the next batch, below the new oldest time, returns them whole.
class MarketDataService final : public OrderflowHistoryReader {
public:
    // The waits between attempts; tests shorten them.
    struct Timing {
        std::chrono::milliseconds retryStep{500}; // after attempt n, wait n × this
    };
    static Timing &timing();

    static constexpr int snapshotLimit = 500;
    static constexpr int tradeLimit = 1000;
    static constexpr int attempts = 3;

    // Without a client, the process-wide one, looked up at every request.
    explicit MarketDataService(QPointer<supabase::SupabaseClient> client = {});

    QCoro::Task<std::vector<OrderbookSnapshot>> fetchSnapshotBatch(QString symbol,
                                                                   std::optional<qint64> beforeMs) override;
    QCoro::Task<std::vector<AggTrade>> fetchTradeBatch(QString symbol, std::optional<qint64> beforeMs) override;

    // One stored row as its record; throws std::runtime_error naming what is malformed.
    static OrderbookSnapshot snapshotFromRow(const QJsonObject &row);
    static AggTrade tradeFromRow(const QJsonObject &row);

private:
    template <typename T>
    static QCoro::Task<T> _withRetry(QString label, std::function<QCoro::Task<T>()> action, T fallback);
    static PriceLevels _parseLevels(const QJsonValue &value);
    QCoro::Task<QList<QJsonObject>> _query(QString table, QString columns, QString symbol,
                                           std::optional<qint64> beforeMs, int limit) const;

    QPointer<supabase::SupabaseClient> _client;
    bool _ownClient = false;
};

} // namespace depth_map
