#pragma once

#include "core/iso_timestamp.h"
#include "core/ordered_json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace trading_sandbox {

// One open position. currentPrice is the closing-side price last applied (the bid of a "BUY",
// the ask of anything else); the entry price and a profit of 0 until the first quote.
struct Position {
    QString id; // decimal milliseconds since the epoch at opening
    QString symbol;
    QString side; // "BUY" or "SELL"
    double volume = 0;
    double entryPrice = 0;
    std::optional<double> slPrice;
    std::optional<double> tpPrice;
    IsoTimestamp openTime;
    double currentPrice = 0;
    double profitLoss = 0;

    bool isBuy() const { return side == u"BUY"; }

    // Every key, currentPrice and profitLoss included.
    OrderedJson toJson() const;
    // The stored form: without currentPrice and profitLoss, which quotes recompute.
    OrderedJson toStoredJson() const;
    // Reads the stored form; currentPrice is the entry price and profitLoss 0. Throws
    // std::invalid_argument for a wrong shape.
    static Position fromStoredJson(const QJsonObject &json);

    bool operator==(const Position &) const = default;
};

} // namespace trading_sandbox
