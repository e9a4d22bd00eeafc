#pragma once

#include "features/depth_map/data/models/exchange_fields.h"

#include <QString>

#include <array>

namespace depth_map {

// Keeps values from the exchange that no book, trade list or chart may take out of them: a price
// that is not finite or not above zero, a quantity that is not finite or below zero, and a price far
// outside the book (more than twice, or less than half, the reference price). Each kind of value
// dropped is told in the log at most once a minute, with how many went since the last line.
class ExchangeValueFilter final {
public:
    // A price this many times above or below the reference is taken for a broken value.
    static constexpr double farFactor = 2;
    static constexpr qint64 logIntervalMs = 60000;

    // `what` names the values in the log line, e.g. "depth level".
    ExchangeValueFilter(QString symbol, QString what) : _symbol(std::move(symbol)), _what(std::move(what)) {}

    // Whether the value may enter. `reference` is the book's price now, 0 when there is none; a zero
    // quantity (a level gone) is never far.
    bool accept(double price, double quantity, double reference);
    // Drops the levels that may not enter, keeping the order of the rest.
    void filter(PriceLevels &levels, double reference);

    // The middle price of the levels that are otherwise sound: the reference of a snapshot.
    static double medianPrice(const PriceLevels &bids, const PriceLevels &asks);

private:
    enum Kind { nonFinitePrice, priceNotAboveZero, nonFiniteQuantity, negativeQuantity, farFromBook, kindCount };
    void drop(Kind kind);

    QString _symbol;
    QString _what;
    std::array<qint64, kindCount> _lastLineAt{};
    std::array<bool, kindCount> _told{};
    std::array<int, kindCount> _unreported{};
};

} // namespace depth_map
