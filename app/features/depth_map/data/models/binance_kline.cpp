#include "features/depth_map/data/models/binance_kline.h"

#include "features/depth_map/data/models/exchange_fields.h"

namespace depth_map {

BinanceKline BinanceKline::fromList(const QJsonArray &array) {
    using namespace exchange_fields;
    if (array.size() < 9)
        exchange_fields::malformed(QStringLiteral("kline has %1 items, not at least 9").arg(array.size()));
    BinanceKline kline;
    kline.openTime = integer(array.at(0), u"kline open time");
    kline.open = decimal(array.at(1), u"kline open");
    kline.high = decimal(array.at(2), u"kline high");
    kline.low = decimal(array.at(3), u"kline low");
    kline.close = decimal(array.at(4), u"kline close");
    kline.volume = decimal(array.at(5), u"kline volume");
    kline.tradeCount = integer(array.at(8), u"kline trade count");
    kline.aggressiveBuyVolume = array.size() >= 10 ? decimal(array.at(9), u"kline buy volume") : 0;
    return kline;
}

} // namespace depth_map
