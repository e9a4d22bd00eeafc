#include "models/trading_sandbox/pending_order.h"

#include "core/clock.h"
#include "models/trading_sandbox/sandbox_json.h"

#include <stdexcept>

namespace trading_sandbox {

namespace {

struct OrderTypeSpec {
    const char *label;
    const char *side;
    const char *name;
};

constexpr OrderTypeSpec specs[] = {{"Buy Limit", "BUY", "buyLimit"},
                                   {"Sell Limit", "SELL", "sellLimit"},
                                   {"Buy Stop", "BUY", "buyStop"},
                                   {"Sell Stop", "SELL", "sellStop"}};

} // namespace

QString orderTypeLabel(OrderType type) {
    return QLatin1String(specs[static_cast<int>(type)].label);
}

QString orderTypeSide(OrderType type) {
    return QLatin1String(specs[static_cast<int>(type)].side);
}

QString toString(OrderType type) {
    return QStringLiteral("OrderType.") + QLatin1String(specs[static_cast<int>(type)].name);
}

bool PendingOrder::isExpired() const {
    return isExpiredAt(Clock::nowMs());
}

bool PendingOrder::isExpiredAt(qint64 nowMs) const {
    return expiration && nowMs > sandbox_json::msSinceEpoch(*expiration);
}

OrderedJson PendingOrder::toJson() const {
    return OrderedJson::object({{"id", id},
                                {"symbol", symbol},
                                {"type", static_cast<int>(type)},
                                {"volume", volume},
                                {"orderPrice", orderPrice},
                                {"slPrice", slPrice},
                                {"tpPrice", tpPrice},
                                {"createdAt", sandbox_json::timeJson(createdAt)},
                                {"expiration", sandbox_json::timeJson(expiration)}});
}

PendingOrder PendingOrder::fromJson(const QJsonObject &json) {
    using namespace sandbox_json;
    constexpr const char *record = "PendingOrder";
    PendingOrder o;
    o.id = requiredText(json, "id", record);
    o.symbol = requiredText(json, "symbol", record);
    const qint64 index = requiredInteger(json, "type", record);
    if (index < 0 || index > 3)
        throw std::invalid_argument("PendingOrder: \"type\" " + std::to_string(index) + " is not an order type");
    o.type = static_cast<OrderType>(index);
    o.volume = requiredNumber(json, "volume", record);
    o.orderPrice = requiredNumber(json, "orderPrice", record);
    o.slPrice = optionalNumber(json, "slPrice", record);
    o.tpPrice = optionalNumber(json, "tpPrice", record);
    o.createdAt = requiredTime(json, "createdAt", record);
    o.expiration = optionalTime(json, "expiration", record);
    return o;
}

} // namespace trading_sandbox
