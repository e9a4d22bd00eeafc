#pragma once

#include "core/iso_timestamp.h"
#include "core/ordered_json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace trading_sandbox {

// One closed trade; id is that of the position that was closed.
struct HistoryItem {
    QString id;
    QString symbol;
    QString side;
    double volume = 0;
    double entryPrice = 0;
    double closePrice = 0;
    std::optional<double> slPrice;
    std::optional<double> tpPrice;
    IsoTimestamp openTime;
    IsoTimestamp closeTime;
    double profitLoss = 0; // realised, booked into the balance
    std::optional<QString> comment;

    // "id", "symbol", "side", "volume", "entryPrice", "closePrice", "slPrice", "tpPrice",
    // "openTime", "closeTime", "profitLoss", "comment".
    OrderedJson toJson() const;
    // Throws std::invalid_argument for a wrong shape.
    static HistoryItem fromJson(const QJsonObject &json);

    bool operator==(const HistoryItem &) const = default;
};

} // namespace trading_sandbox
