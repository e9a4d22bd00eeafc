#pragma once

#include <QJsonObject>
#include <QString>

namespace depth_map {

// One aggregated trade of the exchange; also the record of a stored trade.
struct AggTrade {
    QString symbol; // upper case
    double price = 0;
    double quantity = 0; // base asset
    qint64 time = 0;     // epoch ms
    // True when the seller was the aggressor (a sell), false for an aggressive buy.
    bool isBuyerMaker = false;

    // The "data" of an aggTrade event; throws OutsideError on a missing or mistyped field.
    static AggTrade fromJson(const QJsonObject &data);
    // One element of the REST aggregated-trades answer, under the symbol that was asked for.
    static AggTrade fromRestJson(const QString &symbol, const QJsonObject &item);

    friend bool operator==(const AggTrade &, const AggTrade &) = default;
};

} // namespace depth_map
