#pragma once

#include "features/depth_map/data/models/exchange_fields.h"

#include <QtGlobal>

namespace depth_map {

// One recorded order-book snapshot, as the history reader returns it.
struct OrderbookSnapshot {
    qint64 time = 0;     // epoch ms
    PriceLevels bids;    // in stored order; the first is the best bid
    PriceLevels asks;    // in stored order; the first is the best ask
    double midPrice = 0; // 0 when either side is empty

    friend bool operator==(const OrderbookSnapshot &, const OrderbookSnapshot &) = default;
};

} // namespace depth_map
