#pragma once

#include "core/iso_timestamp.h"
#include "core/ordered_json.h"

#include <QString>

namespace trading_sandbox {

// One quote of an instrument.
struct PriceTick {
    QString symbol;
    double bid = 0;
    double ask = 0;
    IsoTimestamp timestamp;

    double mid() const { return (bid + ask) / 2; }
    // "symbol", "bid", "ask", "timestamp".
    OrderedJson toJson() const;

    bool operator==(const PriceTick &) const = default;
};

} // namespace trading_sandbox
