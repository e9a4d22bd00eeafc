#pragma once

#include <QCoroTask>
#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

namespace depth_map {

// One candle timeframe of the toolbar.
struct DepthMapTimeframe {
    QString label;
    qint64 ms = 0;
};

// The heat-map's display settings: layers and panels shown, the candle timeframe, panel sizes and
// the chart's tuning values. Never changed in place; every change is a new record from copyWith.
// Stored under 26 "bm_" keys in the preferences store, written in field order.
struct DepthMapSettings {
    int timeframeIndex = 0;
    double heatmapIntensity = 0.7;
    double liquidityPercent = 0; // kept in the store, used nowhere
    double minTradeSize = 0;
    bool showCandles = true;
    bool showHeatmap = true;
    bool showTrades = true;
    bool showDom = true;
    bool showFootprint = false;
    bool showCvd = true;
    bool showBbo = true;
    bool showVolumeBars = true;
    bool showVolumeProfile = true;
    bool showTradingPanel = false;
    bool showCvdGauge = true;
    bool showAiPanel = false;
    bool showLiquidityWalls = true;
    bool crosshairEnabled = true;
    double domWidth = 190;
    double aiWidth = 200;
    double vpWidth = 280;
    double cvdHeight = 100;
    double forwardSpaceRatio = 0.2;
    double volumeBarHeight = 40;
    double volumeDotSize = 1.5;
    double orderSizeFilter = 0;

    // The fields a copy may change: every one but liquidityPercent, which is always carried over.
    struct Changes {
        std::optional<int> timeframeIndex;
        std::optional<double> heatmapIntensity;
        std::optional<double> minTradeSize;
        std::optional<bool> showCandles;
        std::optional<bool> showHeatmap;
        std::optional<bool> showTrades;
        std::optional<bool> showDom;
        std::optional<bool> showFootprint;
        std::optional<bool> showCvd;
        std::optional<bool> showBbo;
        std::optional<bool> showVolumeBars;
        std::optional<bool> showVolumeProfile;
        std::optional<bool> showTradingPanel;
        std::optional<bool> showCvdGauge;
        std::optional<bool> showAiPanel;
        std::optional<bool> showLiquidityWalls;
        std::optional<bool> crosshairEnabled;
        std::optional<double> domWidth;
        std::optional<double> aiWidth;
        std::optional<double> vpWidth;
        std::optional<double> cvdHeight;
        std::optional<double> forwardSpaceRatio;
        std::optional<double> volumeBarHeight;
        std::optional<double> volumeDotSize;
        std::optional<double> orderSizeFilter;
    };

    static const QString candlesMarkerKey; // "bm_candles_v2"
    static const std::array<DepthMapTimeframe, 3> timeframes;

    // The stored settings; missing keys, or keys holding another kind of value, give the defaults.
    // The first load on an install writes the candles flag on, then the marker.
    static QCoro::Task<DepthMapSettings> load();
    static DepthMapSettings loadNow();
    // Writes all 26 keys; a failed write is not reported.
    QCoro::Task<> save() const;
    void saveNow() const;

    DepthMapSettings copyWith(const Changes &changes) const;

    // The timeframe at timeframeIndex, clamped to the table.
    const DepthMapTimeframe &timeframe() const;

    // A slider's value text: no decimals from 10 up, two below, halves rounded away from zero.
    static QString valueText(double value);

    friend bool operator==(const DepthMapSettings &, const DepthMapSettings &) = default;
};

} // namespace depth_map
