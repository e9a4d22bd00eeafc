#pragma once

#include "models/trading_sandbox/order_result.h"

#include <QString>

#include <optional>

class QWidget;

namespace trading_sandbox {

// What a failed order operation shows, in the app's language: the broker's refusal in the screen's
// words, or the error text it passed on as it is; none when the failure carries neither.
std::optional<QString> brokerRefusalText(const QWidget *context, const OrderResult &result);

} // namespace trading_sandbox
