#pragma once

#include <QString>

#include <array>
#include <chrono>
#include <optional>

namespace trading_sandbox {

// Bar lengths, in display order.
enum class Timeframe { m1, m5, m15, m30, h1, h4, d1, w1 };

inline constexpr std::array<Timeframe, 8> allTimeframes = {Timeframe::m1, Timeframe::m5, Timeframe::m15, Timeframe::m30,
                                                           Timeframe::h1, Timeframe::h4, Timeframe::d1,  Timeframe::w1};

// "M1" ... "W1".
QString timeframeLabel(Timeframe timeframe);
std::optional<Timeframe> timeframeFromLabel(const QString &label);
std::chrono::minutes timeframeDuration(Timeframe timeframe);
// "Timeframe.m5", for diagnostics only.
QString toString(Timeframe timeframe);

// The broker's price mode; live is the only one in use.
enum class TradingDataMode { live };

QString toString(TradingDataMode mode);

} // namespace trading_sandbox
