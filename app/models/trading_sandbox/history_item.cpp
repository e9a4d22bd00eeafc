#include "models/trading_sandbox/history_item.h"

#include "models/trading_sandbox/sandbox_json.h"

namespace trading_sandbox {

OrderedJson HistoryItem::toJson() const {
    return OrderedJson::object({{"id", id},
                                {"symbol", symbol},
                                {"side", side},
                                {"volume", volume},
                                {"entryPrice", entryPrice},
                                {"closePrice", closePrice},
                                {"slPrice", slPrice},
                                {"tpPrice", tpPrice},
                                {"openTime", sandbox_json::timeJson(openTime)},
                                {"closeTime", sandbox_json::timeJson(closeTime)},
                                {"profitLoss", profitLoss},
                                {"comment", comment}});
}

HistoryItem HistoryItem::fromJson(const QJsonObject &json) {
    using namespace sandbox_json;
    constexpr const char *record = "HistoryItem";
    HistoryItem h;
    h.id = requiredText(json, "id", record);
    h.symbol = requiredText(json, "symbol", record);
    h.side = requiredText(json, "side", record);
    h.volume = requiredNumber(json, "volume", record);
    h.entryPrice = requiredNumber(json, "entryPrice", record);
    h.closePrice = requiredNumber(json, "closePrice", record);
    h.slPrice = optionalNumber(json, "slPrice", record);
    h.tpPrice = optionalNumber(json, "tpPrice", record);
    h.openTime = requiredTime(json, "openTime", record);
    h.closeTime = requiredTime(json, "closeTime", record);
    h.profitLoss = requiredNumber(json, "profitLoss", record);
    h.comment = optionalText(json, "comment", record);
    return h;
}

} // namespace trading_sandbox
