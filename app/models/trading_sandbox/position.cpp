#include "models/trading_sandbox/position.h"

#include "models/trading_sandbox/sandbox_json.h"

namespace trading_sandbox {

namespace {

QList<OrderedJson::Entry> storedEntries(const Position &p) {
    return {{"id", p.id},
            {"symbol", p.symbol},
            {"side", p.side},
            {"volume", p.volume},
            {"entryPrice", p.entryPrice},
            {"slPrice", p.slPrice},
            {"tpPrice", p.tpPrice},
            {"openTime", sandbox_json::timeJson(p.openTime)}};
}

} // namespace

OrderedJson Position::toJson() const {
    QList<OrderedJson::Entry> entries = storedEntries(*this);
    entries.append({"currentPrice", currentPrice});
    entries.append({"profitLoss", profitLoss});
    return OrderedJson::object(std::move(entries));
}

OrderedJson Position::toStoredJson() const {
    return OrderedJson::object(storedEntries(*this));
}

Position Position::fromStoredJson(const QJsonObject &json) {
    using namespace sandbox_json;
    constexpr const char *record = "Position";
    Position p;
    p.id = requiredText(json, "id", record);
    p.symbol = requiredText(json, "symbol", record);
    p.side = requiredText(json, "side", record);
    p.volume = requiredNumber(json, "volume", record);
    p.entryPrice = requiredNumber(json, "entryPrice", record);
    p.slPrice = optionalNumber(json, "slPrice", record);
    p.tpPrice = optionalNumber(json, "tpPrice", record);
    p.openTime = requiredTime(json, "openTime", record);
    p.currentPrice = p.entryPrice;
    p.profitLoss = 0;
    return p;
}

} // namespace trading_sandbox
