#include "features/depth_map/data/models/agg_trade.h"

#include "features/depth_map/data/models/exchange_fields.h"

namespace depth_map {

AggTrade AggTrade::fromJson(const QJsonObject &data) {
    return fromRestJson(exchange_fields::text(data, QStringLiteral("s")), data);
}

AggTrade AggTrade::fromRestJson(const QString &symbol, const QJsonObject &item) {
    using namespace exchange_fields;
    AggTrade trade;
    trade.symbol = symbol.toUpper();
    trade.price = measure(item.value(QStringLiteral("p")), u"\"p\"");
    trade.quantity = measure(item.value(QStringLiteral("q")), u"\"q\"");
    trade.time = integer(item.value(QStringLiteral("T")), u"\"T\"");
    trade.isBuyerMaker = boolean(item.value(QStringLiteral("m")), u"\"m\"");
    return trade;
}

} // namespace depth_map
