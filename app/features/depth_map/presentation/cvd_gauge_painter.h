#pragma once

#include "features/depth_map/domain/capped_list.h"
#include "features/depth_map/domain/price_point.h"

#include <QColor>
#include <QSizeF>

#include <optional>

class QPainter;

namespace depth_map {

// A half-circle gauge of where the latest cumulative delta lies between the lowest and highest
// value of the newest points, from the sellers' red at the left end to the buyers' green at the
// right, with the value under the hub.
class CvdGaugePainter final {
public:
    static constexpr std::size_t recentPoints = 500;
    static constexpr quint32 buyColour = 0xFF00AA44;
    static constexpr quint32 sellColour = 0xFFDD2222;

    // Reads the engine's list in place during `paint`.
    explicit CvdGaugePainter(const CappedList<PricePoint> &history);

    void paint(QPainter &painter, QSizeF size) const;
    static bool shouldRepaint(const CvdGaugePainter &) { return true; }

    // Where the last value lies among the recent ones, 0 (their minimum) to 1 (their maximum);
    // none for an empty or flat history.
    static std::optional<double> fraction(const CappedList<PricePoint> &history);
    // The blend from red (0) to green (1).
    static QColor colourAt(double fraction);
    // "+" before a value of at least 0, one decimal.
    static QString valueText(double value);

private:
    const CappedList<PricePoint> &_history;
};

} // namespace depth_map
