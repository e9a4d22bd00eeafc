#pragma once

#include "features/depth_map/data/models/exchange_fields.h"

#include <QJsonObject>

namespace depth_map {

// One REST order-book snapshot; levels in answer order.
struct DepthSnapshot {
    qint64 lastUpdateId = 0;
    PriceLevels bids;
    PriceLevels asks;

    // Throws OutsideError when "lastUpdateId" is not an integer or a level is not numeric.
    static DepthSnapshot fromJson(const QJsonObject &object);
};

} // namespace depth_map
