#pragma once

#include <QtGlobal>

namespace depth_map {

// The best bid and ask after one depth difference.
struct BboPoint {
    qint64 time = 0; // epoch ms
    double bestBid = 0;
    double bestAsk = 0;

    friend bool operator==(const BboPoint &, const BboPoint &) = default;
};

} // namespace depth_map
