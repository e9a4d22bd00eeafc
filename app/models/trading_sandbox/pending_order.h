#pragma once

#include "core/iso_timestamp.h"
#include "core/ordered_json.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace trading_sandbox {

// The kinds of pending order; the stored form is the position in this order.
enum class OrderType { buyLimit, sellLimit, buyStop, sellStop };

QString orderTypeLabel(OrderType type); // "Buy Limit", ...
QString orderTypeSide(OrderType type);  // "BUY" or "SELL"
// "OrderType.buyLimit", for diagnostics only.
QString toString(OrderType type);

// One order waiting for its price.
struct PendingOrder {
    QString id; // decimal milliseconds since the epoch at placement
    QString symbol;
    OrderType type = OrderType::buyLimit;
    double volume = 0;
    double orderPrice = 0;
    std::optional<double> slPrice;
    std::optional<double> tpPrice;
    IsoTimestamp createdAt;
    std::optional<IsoTimestamp> expiration;

    // True when there is an expiration and the current time is after it.
    bool isExpired() const;
    bool isExpiredAt(qint64 nowMs) const;

    // "id", "symbol", "type" (index 0 to 3), "volume", "orderPrice", "slPrice", "tpPrice",
    // "createdAt", "expiration".
    OrderedJson toJson() const;
    // Throws std::invalid_argument for a wrong shape or a type index outside 0 to 3.
    static PendingOrder fromJson(const QJsonObject &json);

    bool operator==(const PendingOrder &) const = default;
};

} // namespace trading_sandbox
