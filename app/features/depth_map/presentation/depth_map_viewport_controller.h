#pragma once

#include "features/depth_map/domain/ohlc_candle.h"

#include <QtGlobal>

#include <optional>
#include <vector>

namespace depth_map {

enum class DepthMapViewportMode {
    followLive, // the right edge follows the newest data
    staticView, // the window stays where the user dragged it
};

// The chart's time window: where it sits, how wide it is, whether it follows the live edge and how
// far back it may be dragged. Times are epoch ms of the local clock.
class DepthMapViewportController final {
public:
    DepthMapViewportMode mode = DepthMapViewportMode::followLive;
    bool initialized = false; // never reset once set
    qint64 windowSizeMs = 60000;
    qint64 startMs = 0;
    qint64 endMs = 0;
    std::optional<qint64> oldestMs; // open time of the oldest candle: the left limit of panning

    static constexpr qint64 initialWindowMs = 4 * 60 * 60 * 1000;

    // A 4 h window ending now; the pan limit at the first candle (oldest first), or now without one.
    void initViewport(const std::vector<OhlcCandle> &candles);
    // Follows live again, ending at `latestMs`; neither clamps nor looks at `initialized`.
    void goLive(qint64 latestMs);
    void updateViewportOnNewTick(qint64 latestMs);
    // Dragging right (positive dx) moves the window back in time, at the pointer's speed.
    void onHorizontalDragPixels(double dx, double width, double forwardRatio);

    qint64 totalSpanMs(double forwardRatio) const;
    // The forward space that makes up the share `ratio` (clamped to 0.05..0.3) of the drawn span.
    static qint64 forwardExtensionMs(qint64 spanMs, double ratio);
    static double clampForwardRatio(double ratio);

    void _enterStaticView();
    // The start stays at or after the oldest candle and the end at most a quarter window past now;
    // the second rule wins when both apply.
    void _clampToBounds();
};

} // namespace depth_map
