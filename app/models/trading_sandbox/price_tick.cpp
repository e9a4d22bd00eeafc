#include "models/trading_sandbox/price_tick.h"

#include "models/trading_sandbox/sandbox_json.h"

namespace trading_sandbox {

OrderedJson PriceTick::toJson() const {
    return OrderedJson::object(
        {{"symbol", symbol}, {"bid", bid}, {"ask", ask}, {"timestamp", sandbox_json::timeJson(timestamp)}});
}

} // namespace trading_sandbox
