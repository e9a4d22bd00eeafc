#pragma once

#include "core/iso_timestamp.h"
#include "core/ordered_json.h"
#include "models/trading_sandbox/timeframe.h"

#include <QString>

#include <optional>

namespace trading_sandbox {

// One bar of an instrument on one timeframe; openTime is where the bar's period starts.
struct Candle {
    QString symbol;
    Timeframe timeframe = Timeframe::m1;
    IsoTimestamp openTime;
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;

    Candle copyWith(std::optional<double> high, std::optional<double> low, std::optional<double> close) const;
    // "symbol", "timeframe" (its label), "openTime", "open", "high", "low", "close".
    OrderedJson toJson() const;

    bool operator==(const Candle &) const = default;
};

} // namespace trading_sandbox
