#include "features/depth_map/data/models/depth_update.h"

namespace depth_map {

namespace {

// Levels under the short key, else the long one, else none.
PriceLevels sideOf(const QJsonObject &data, const QString &shortKey, const QString &longKey) {
    if (data.contains(shortKey))
        return exchange_fields::levels(data.value(shortKey), QStringLiteral("\"%1\"").arg(shortKey));
    if (data.contains(longKey))
        return exchange_fields::levels(data.value(longKey), QStringLiteral("\"%1\"").arg(longKey));
    return {};
}

} // namespace

DepthUpdate DepthUpdate::fromJson(const QString &symbol, const QJsonObject &data) {
    using namespace exchange_fields;
    DepthUpdate update;
    update.symbol = symbol.toUpper();
    update.firstUpdateId = optionalInteger(data, QStringLiteral("U")).value_or(0);
    update.finalUpdateId = optionalInteger(data, QStringLiteral("u")).value_or(0);
    update.previousUpdateId = optionalInteger(data, QStringLiteral("pu"));
    update.bids = sideOf(data, QStringLiteral("b"), QStringLiteral("bids"));
    update.asks = sideOf(data, QStringLiteral("a"), QStringLiteral("asks"));
    return update;
}

} // namespace depth_map
