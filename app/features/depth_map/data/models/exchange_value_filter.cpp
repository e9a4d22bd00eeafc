#include "features/depth_map/data/models/exchange_value_filter.h"

#include "core/clock.h"
#include "core/log.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace depth_map {

namespace {

const char *kindText(int kind) {
    static const char *const texts[] = {"a price that is not a finite number", "a price of zero or below",
                                        "a quantity that is not a finite number", "a negative quantity",
                                        "a price far outside the book"};
    return texts[kind];
}

} // namespace

bool ExchangeValueFilter::accept(double price, double quantity, double reference) {
    if (!std::isfinite(price)) {
        drop(nonFinitePrice);
        return false;
    }
    if (price <= 0) {
        drop(priceNotAboveZero);
        return false;
    }
    if (!std::isfinite(quantity)) {
        drop(nonFiniteQuantity);
        return false;
    }
    if (quantity < 0) {
        drop(negativeQuantity);
        return false;
    }
    if (quantity > 0 && reference > 0 && (price > reference * farFactor || price < reference / farFactor)) {
        drop(farFromBook);
        return false;
    }
    return true;
}

void ExchangeValueFilter::filter(PriceLevels &levels, double reference) {
    std::erase_if(levels, [&](const PriceLevel &l) { return !accept(l.first, l.second, reference); });
}

double ExchangeValueFilter::medianPrice(const PriceLevels &bids, const PriceLevels &asks) {
    std::vector<double> prices;
    prices.reserve(bids.size() + asks.size());
    for (const PriceLevels *side : {&bids, &asks})
        for (const auto &[price, quantity] : *side)
            if (std::isfinite(price) && price > 0 && std::isfinite(quantity) && quantity > 0)
                prices.push_back(price);
    if (prices.empty())
        return 0;
    const auto middle = prices.begin() + std::ptrdiff_t(prices.size() / 2);
    std::nth_element(prices.begin(), middle, prices.end());
    return *middle;
}

void ExchangeValueFilter::drop(Kind kind) {
    const qint64 now = Clock::nowMs();
    if (_told[kind] && now - _lastLineAt[kind] < logIntervalMs) {
        ++_unreported[kind];
        return;
    }
    Log::print(QStringLiteral("[DEPTHMAP] %1: dropped a %2 from the exchange with %3 (%4 more since the last line)")
                   .arg(_symbol, _what, QString::fromLatin1(kindText(kind)))
                   .arg(_unreported[kind]));
    _told[kind] = true;
    _lastLineAt[kind] = now;
    _unreported[kind] = 0;
}

} // namespace depth_map
