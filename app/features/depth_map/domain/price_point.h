#pragma once

#include <QtGlobal>

namespace depth_map {

// A value at a trade's time: the trade price, the delta or the VWAP after it.
struct PricePoint {
    qint64 time = 0; // epoch ms
    double value = 0;

    friend bool operator==(const PricePoint &, const PricePoint &) = default;
};

} // namespace depth_map
