#include "models/trading_sandbox/account_info.h"

#include "models/trading_sandbox/sandbox_json.h"

namespace trading_sandbox {

AccountInfo AccountInfo::copyWith(std::optional<double> newBalance, std::optional<double> newEquity,
                                  std::optional<double> newFloatingPL, std::optional<double> newFreeMargin,
                                  std::optional<double> newMargin, std::optional<double> newMarginLevel) const {
    AccountInfo copy = *this;
    copy.balance = newBalance.value_or(balance);
    copy.equity = newEquity.value_or(equity);
    copy.floatingPL = newFloatingPL.value_or(floatingPL);
    copy.freeMargin = newFreeMargin.value_or(freeMargin);
    copy.margin = newMargin.value_or(margin);
    copy.marginLevel = newMarginLevel.value_or(marginLevel);
    return copy;
}

OrderedJson AccountInfo::toJson() const {
    return OrderedJson::object({{"balance", balance},
                                {"equity", equity},
                                {"floatingPL", floatingPL},
                                {"freeMargin", freeMargin},
                                {"margin", margin},
                                {"marginLevel", marginLevel},
                                {"currency", currency},
                                {"initialDeposit", initialDeposit}});
}

AccountInfo AccountInfo::fromJson(const QJsonObject &json) {
    using namespace sandbox_json;
    constexpr const char *record = "AccountInfo";
    AccountInfo a;
    a.balance = requiredNumber(json, "balance", record);
    a.equity = requiredNumber(json, "equity", record);
    a.floatingPL = requiredNumber(json, "floatingPL", record);
    a.freeMargin = requiredNumber(json, "freeMargin", record);
    a.margin = optionalNumber(json, "margin", record).value_or(0);
    a.marginLevel = optionalNumber(json, "marginLevel", record).value_or(0);
    a.currency = optionalText(json, "currency", record).value_or(QStringLiteral("USD"));
    a.initialDeposit = optionalNumber(json, "initialDeposit", record).value_or(10000);
    return a;
}

} // namespace trading_sandbox
