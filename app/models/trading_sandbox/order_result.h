#pragma once

#include <QString>

#include <optional>

namespace trading_sandbox {

// Why the broker turned an order operation away, with the instrument where the refusal names one;
// the screens say it in their language.
struct OrderRefusal {
    enum class Code {
        symbolNotAvailable, // names the symbol
        volumeNotPositive,
        noQuoteYet, // names the symbol
        positionNotFound,
        pendingOrderNotFound,
    };
    Code code;
    QString symbol;

    bool operator==(const OrderRefusal &) const = default;
};

// The answer of every order operation of the broker: a success, a refusal, or a failure that
// carries its error text.
struct OrderResult {
    bool success = false;
    std::optional<OrderRefusal> refusal;
    std::optional<QString> message; // of a failure that is no refusal, passed on as it is

    static OrderResult succeeded() { return {true, std::nullopt, std::nullopt}; }
    static OrderResult refused(OrderRefusal::Code code, const QString &symbol = {}) {
        return {false, OrderRefusal{code, symbol}, std::nullopt};
    }
    static OrderResult failure(const QString &message) { return {false, std::nullopt, message}; }

    bool operator==(const OrderResult &) const = default;
};

} // namespace trading_sandbox
