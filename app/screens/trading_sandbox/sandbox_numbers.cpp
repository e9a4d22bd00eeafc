#include "screens/trading_sandbox/sandbox_numbers.h"

#include <array>
#include <charconv>
#include <cmath>

namespace trading_sandbox::sandbox_numbers {

QString fixed(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

QString shortest(double value) {
    if (!std::isfinite(value))
        return QString::number(value);
    // A lot volume never needs the exponent form; the fixed form keeps "0.0001" readable.
    std::array<char, 400> buffer{};
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    if (error != std::errc())
        return QString::number(value);
    QString text = QString::fromLatin1(buffer.data(), int(end - buffer.data()));
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace trading_sandbox::sandbox_numbers
