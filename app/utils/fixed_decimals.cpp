#include "utils/fixed_decimals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Digits after the point printed before rounding by hand. glibc prints the exact binary value;
// every double of magnitude above 2^-30 ends well within this many digits, so the digit after
// the last kept one is exact and decides alone.
constexpr int exactFractionDigits = 90;

} // namespace

QString fixedDecimals(double value, int decimals) {
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    decimals = std::clamp(decimals, 0, 20);

    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    const int size = std::snprintf(nullptr, 0, "%.*f", exactFractionDigits, magnitude);
    std::string digits(std::size_t(size) + 1, '\0');
    std::snprintf(digits.data(), digits.size(), "%.*f", exactFractionDigits, magnitude);
    digits.resize(std::size_t(size));

    const std::size_t point = digits.find('.');
    std::string whole = digits.substr(0, point);
    std::string fraction = digits.substr(point + 1, std::size_t(decimals));
    const bool roundUp = digits[point + 1 + std::size_t(decimals)] >= '5';

    std::string kept = whole + fraction;
    if (roundUp) {
        int i = int(kept.size()) - 1;
        for (; i >= 0; --i) {
            if (kept[std::size_t(i)] == '9') {
                kept[std::size_t(i)] = '0';
            } else {
                ++kept[std::size_t(i)];
                break;
            }
        }
        if (i < 0)
            kept.insert(kept.begin(), '1');
    }
    const std::size_t wholeLength = kept.size() - std::size_t(decimals);
    std::string text = kept.substr(0, wholeLength);
    if (decimals > 0)
        text += '.' + kept.substr(wholeLength);
    if (negative)
        text.insert(text.begin(), '-');
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

double roundHalfAwayFromZero(double value) {
    return std::round(value);
}
