#pragma once

#include <QString>

#include <optional>

// The price text of the signal cards: the trader's own text when there is one, else the price
// with as many decimals as the instrument class quotes (index 1, metal and crypto 2, commodity and
// yen pairs 3, anything else 5).
QString formatSignalPrice(std::optional<double> price, const QString &symbol,
                          const std::optional<QString> &originalText = std::nullopt);

// A stored price with at least `minDecimals` decimals and never fewer than its shortest exact
// form has: 1.1 with two reads "1.10", 1.085 reads "1.085", 2034.155 reads "2034.155".
QString priceWithStoredDigits(double price, int minDecimals);

// The decimals an instrument is quoted with, where its name tells its class: the sandbox's
// catalogue first, then index 1, metal and crypto 2, commodity and yen pairs 3, another pair of two
// currency codes 5; none for a name of no known class.
std::optional<int> quoteDecimals(const QString &symbol);
