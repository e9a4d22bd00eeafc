#include "models/trading_sandbox/candle.h"

#include "models/trading_sandbox/sandbox_json.h"

namespace trading_sandbox {

Candle Candle::copyWith(std::optional<double> newHigh, std::optional<double> newLow,
                        std::optional<double> newClose) const {
    Candle copy = *this;
    copy.high = newHigh.value_or(high);
    copy.low = newLow.value_or(low);
    copy.close = newClose.value_or(close);
    return copy;
}

OrderedJson Candle::toJson() const {
    return OrderedJson::object({{"symbol", symbol},
                                {"timeframe", timeframeLabel(timeframe)},
                                {"openTime", sandbox_json::timeJson(openTime)},
                                {"open", open},
                                {"high", high},
                                {"low", low},
                                {"close", close}});
}

} // namespace trading_sandbox
