/*
 * Places the chart's time window and keeps its start and end windowSizeMs apart as it moves. While
 * the mode is live, each tick puts the end at the newest time; the first drag that yields a
 * non-zero shift makes the window static, and ticks then leave it alone until goLive is called.
 * Ticks and drags do nothing until initViewport has run. The empty space drawn ahead of the window
 * counts as time too, so drags are scaled by the whole drawn span.
 */
#include "features/depth_map/presentation/depth_map_viewport_controller.h"

#include "core/clock.h"
#include "core/log.h"

#include <algorithm>
#include <cmath>

namespace depth_map {

void DepthMapViewportController::initViewport(const std::vector<OhlcCandle> &candles) {
    // A repeated call keeps the window, the mode and the pan limit of the first one, even when it
    // brings older candles.
    if (initialized) {
        Log::print(QStringLiteral("[VIEWPORT] init skipped"));
        return;
    }
    const qint64 now = Clock::nowMs();
    endMs = now;
    startMs = now - initialWindowMs;
    windowSizeMs = initialWindowMs;
    oldestMs = candles.empty() ? now : candles.front().time;
    initialized = true;
    mode = DepthMapViewportMode::followLive;
    Log::print(QStringLiteral("[VIEWPORT] INIT DONE start=%1 end=%2 windowSizeMs=%3 oldest=%4")
                   .arg(startMs)
                   .arg(endMs)
                   .arg(windowSizeMs)
                   .arg(*oldestMs));
}

void DepthMapViewportController::goLive(qint64 latestMs) {
    mode = DepthMapViewportMode::followLive;
    endMs = latestMs;
    startMs = latestMs - windowSizeMs;
    Log::print(QStringLiteral("[VIEWPORT] GO LIVE → FOLLOW_LIVE"));
}

void DepthMapViewportController::updateViewportOnNewTick(qint64 latestMs) {
    if (mode != DepthMapViewportMode::followLive || !initialized)
        return;
    endMs = latestMs;
    startMs = latestMs - windowSizeMs;
}

double DepthMapViewportController::clampForwardRatio(double ratio) {
    // NaN would pass std::clamp unchanged; the narrowest forward space stands in for it.
    if (std::isnan(ratio))
        return 0.05;
    return std::clamp(ratio, 0.05, 0.3);
}

qint64 DepthMapViewportController::forwardExtensionMs(qint64 spanMs, double ratio) {
    const double r = clampForwardRatio(ratio);
    if (spanMs < 1)
        return 0;
    // Solves e / (span + e) = r for e: a span of 12000 ms at 0.25 gives 4000 ms, a quarter of the
    // 16000 drawn. The clamp keeps r at most 0.3, so the divisor never nears zero.
    return qint64(double(spanMs) * r / (1 - r)); // truncated
}

qint64 DepthMapViewportController::totalSpanMs(double forwardRatio) const {
    const qint64 span = endMs - startMs;
    return span + forwardExtensionMs(span, forwardRatio);
}

void DepthMapViewportController::onHorizontalDragPixels(double dx, double width, double forwardRatio) {
    // The negated comparison also turns away a NaN width.
    if (!initialized || !(width >= 1) || !std::isfinite(dx))
        return;
    const qint64 shift = std::llround(dx / width * double(totalSpanMs(forwardRatio)));
    // A movement that rounds to less than 1 ms must not end live following.
    if (shift == 0)
        return;
    _enterStaticView();
    startMs -= shift;
    endMs -= shift;
    _clampToBounds();
}

void DepthMapViewportController::_enterStaticView() {
    if (mode == DepthMapViewportMode::staticView)
        return;
    mode = DepthMapViewportMode::staticView;
    Log::print(QStringLiteral("[VIEWPORT] STATIC_VIEW (drag)"));
}

void DepthMapViewportController::_clampToBounds() {
    if (!oldestMs)
        return;
    if (startMs < *oldestMs) {
        startMs = *oldestMs;
        endMs = *oldestMs + windowSizeMs;
    }
    // With a 4 h window and the oldest candle opening now, the first rule ends the window at now +
    // 4 h; this one pulls it back to now - 3 h .. now + 1 h.
    const qint64 maxEnd = Clock::nowMs() + windowSizeMs / 4;
    if (endMs > maxEnd) {
        endMs = maxEnd;
        startMs = maxEnd - windowSizeMs;
    }
}

} // namespace depth_map
