#include "features/depth_map/data/models/depth_snapshot.h"

namespace depth_map {

DepthSnapshot DepthSnapshot::fromJson(const QJsonObject &object) {
    using namespace exchange_fields;
    DepthSnapshot snapshot;
    snapshot.lastUpdateId = integer(object.value(QStringLiteral("lastUpdateId")), u"\"lastUpdateId\"");
    snapshot.bids = levels(object.value(QStringLiteral("bids")), u"\"bids\"");
    snapshot.asks = levels(object.value(QStringLiteral("asks")), u"\"asks\"");
    return snapshot;
}

} // namespace depth_map
