#pragma once

#include "features/depth_map/data/models/agg_trade.h"
#include "features/depth_map/data/models/orderbook_snapshot.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

namespace depth_map {

// Where the engine reads recorded order-flow history from, one batch at a time, newest first;
// `beforeMs` is exclusive. An empty batch ends the history. The back end's reader is the one the
// app uses; tests hand the engine scripted batches.
class OrderflowHistoryReader {
public:
    virtual ~OrderflowHistoryReader() = default;

    virtual QCoro::Task<std::vector<OrderbookSnapshot>> fetchSnapshotBatch(QString symbol,
                                                                           std::optional<qint64> beforeMs) = 0;
    virtual QCoro::Task<std::vector<AggTrade>> fetchTradeBatch(QString symbol, std::optional<qint64> beforeMs) = 0;
};

} // namespace depth_map
