#pragma once

#include "core/ordered_json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace trading_sandbox {

// The one demo account, in US dollars. marginLevel is in percent, 0 without margin.
struct AccountInfo {
    double balance = 10000;
    double equity = 10000;
    double floatingPL = 0;
    double freeMargin = 10000;
    double margin = 0;
    double marginLevel = 0;
    QString currency = QStringLiteral("USD");
    double initialDeposit = 10000;

    // Balance and equity 10000, nothing open.
    static AccountInfo initial() { return {}; }

    // Replaces the given figures; currency and initialDeposit stay.
    AccountInfo copyWith(std::optional<double> balance = {}, std::optional<double> equity = {},
                         std::optional<double> floatingPL = {}, std::optional<double> freeMargin = {},
                         std::optional<double> margin = {}, std::optional<double> marginLevel = {}) const;

    // "balance", "equity", "floatingPL", "freeMargin", "margin", "marginLevel", "currency",
    // "initialDeposit".
    OrderedJson toJson() const;
    // The first four must be numbers; margin and marginLevel default to 0, currency to "USD",
    // initialDeposit to 10000. Throws std::invalid_argument for a wrong shape.
    static AccountInfo fromJson(const QJsonObject &json);

    bool operator==(const AccountInfo &) const = default;
};

} // namespace trading_sandbox
