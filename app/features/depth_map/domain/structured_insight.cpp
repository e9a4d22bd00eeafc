/*
 * Turns an insight type into a fixed text name through a single switch.
 */
#include "features/depth_map/domain/structured_insight.h"

namespace depth_map {

QString insightTypeName(InsightType type) {
    switch (type) {
    case InsightType::liquidityWall:
        return QStringLiteral("InsightType.liquidityWall");
    case InsightType::absorption:
        return QStringLiteral("InsightType.absorption");
    case InsightType::breakout:
        return QStringLiteral("InsightType.breakout");
    case InsightType::momentum:
        return QStringLiteral("InsightType.momentum");
    case InsightType::divergence:
        return QStringLiteral("InsightType.divergence");
    }
    // Reached only by a number cast to the enum that matches none of its values; the caller then
    // gets a null string.
    return QString();
}

} // namespace depth_map
