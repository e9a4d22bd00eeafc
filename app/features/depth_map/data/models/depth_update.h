#pragma once

#include "features/depth_map/data/models/exchange_fields.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace depth_map {

// One depth difference of one instrument.
struct DepthUpdate {
    QString symbol;                         // upper case, from the stream name
    qint64 firstUpdateId = 0;               // "U", 0 when absent
    qint64 finalUpdateId = 0;               // "u", 0 when absent
    std::optional<qint64> previousUpdateId; // "pu": the final id of the event before this one
    PriceLevels bids;                       // changed levels in message order; quantity 0 removes the level
    PriceLevels asks;

    // The "data" of a depth event; throws OutsideError when an id is mistyped or a level is not numeric.
    static DepthUpdate fromJson(const QString &symbol, const QJsonObject &data);

    friend bool operator==(const DepthUpdate &, const DepthUpdate &) = default;
};

} // namespace depth_map
