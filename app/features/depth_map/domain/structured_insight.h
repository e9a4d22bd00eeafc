#pragma once

#include <QString>
#include <QtGlobal>

namespace depth_map {

// In declaration order: the insight panel picks a card's icon and colour by the position.
enum class InsightType { liquidityWall, absorption, breakout, momentum, divergence };

// "InsightType." and the value's name.
QString insightTypeName(InsightType type);

struct StructuredInsight {
    InsightType type = InsightType::liquidityWall;
    int confidence = 0; // percent
    QString text;
    qint64 time = 0; // epoch ms when the detector made it

    friend bool operator==(const StructuredInsight &, const StructuredInsight &) = default;
};

} // namespace depth_map
