#pragma once

#include "core/stream.h"
#include "models/trading_sandbox/price_tick.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace trading_sandbox {

// A source of live quotes for the sandbox's instruments.
class MarketDataSource {
public:
    virtual ~MarketDataSource() = default;

    virtual QStringList getAvailableSymbols() const = 0;
    // Quotes of one symbol until the subscription is cancelled. Throws std::invalid_argument for
    // a symbol the source does not offer.
    virtual StreamSubscription subscribeTicks(const QString &symbol, std::function<void(const PriceTick &)> onTick) = 0;
    virtual void dispose() = 0;

    // Whether the link to the quotes is lost and being tried again; a source without one never is.
    virtual bool isOffline() const { return false; }
    // Each change of isOffline(), broadcast; not valid for a source without a link.
    virtual Stream<bool> offlineChanges() const { return {}; }
};

} // namespace trading_sandbox
