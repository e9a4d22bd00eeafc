#pragma once

#include <QString>

// A number as fixed-point text with `decimals` digits after the point, rounded from the number's
// exact binary value with halves going away from zero: 1000.25 with one decimal reads "1000.3",
// 12.5 with none reads "13", -2.5 reads "-3". printf-style formatting rounds such ties to even.
// Negative values keep their sign also when they round to zero ("-0.0"); infinities and NaN read
// "inf", "-inf" and "nan".
QString fixedDecimals(double value, int decimals);

// The integer nearest to `value`, halves away from zero (std::round, named for the readers).
double roundHalfAwayFromZero(double value);
