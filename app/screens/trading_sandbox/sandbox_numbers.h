#pragma once

#include <QString>

// How the sandbox's tabs write numbers: "." as the decimal point and no grouping, whatever the
// app's language.
namespace trading_sandbox::sandbox_numbers {

// To the nearest multiple of the last decimal shown.
QString fixed(double value, int decimals);
// The shortest decimal text that reads back as the same number, one decimal for whole numbers
// ("0.01", "0.5", "1.0").
QString shortest(double value);

} // namespace trading_sandbox::sandbox_numbers
