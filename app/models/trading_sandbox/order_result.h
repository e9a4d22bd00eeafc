#pragma once

#include <QString>

#include <optional>

namespace trading_sandbox {

// The answer of every order operation of the broker; a failure carries its message.
struct OrderResult {
    bool success = false;
    std::optional<QString> message;

    static OrderResult succeeded() { return {true, std::nullopt}; }
    static OrderResult failure(const QString &message) { return {false, message}; }

    bool operator==(const OrderResult &) const = default;
};

} // namespace trading_sandbox
