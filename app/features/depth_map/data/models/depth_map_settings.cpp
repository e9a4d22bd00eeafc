#include "features/depth_map/data/models/depth_map_settings.h"

#include "core/preferences.h"

#include <algorithm>
#include <cmath>

namespace depth_map {

namespace {

const QString settingsTimeframeKey = QStringLiteral("bm_tf");

struct SettingsRealKey {
    const char *key;
    double DepthMapSettings::*field;
};
struct SettingsFlagKey {
    const char *key;
    bool DepthMapSettings::*field;
};

// In field order, which is also the order of the writes.
const SettingsRealKey leadingReals[] = {
    {"bm_heatInt", &DepthMapSettings::heatmapIntensity},
    {"bm_liqPct", &DepthMapSettings::liquidityPercent},
    {"bm_tradeSize", &DepthMapSettings::minTradeSize},
};
const SettingsFlagKey settingsFlags[] = {
    {"bm_candles", &DepthMapSettings::showCandles},
    {"bm_heatmap", &DepthMapSettings::showHeatmap},
    {"bm_trades", &DepthMapSettings::showTrades},
    {"bm_dom", &DepthMapSettings::showDom},
    {"bm_footprint", &DepthMapSettings::showFootprint},
    {"bm_cvd", &DepthMapSettings::showCvd},
    {"bm_bbo", &DepthMapSettings::showBbo},
    {"bm_volBars", &DepthMapSettings::showVolumeBars},
    {"bm_vp", &DepthMapSettings::showVolumeProfile},
    {"bm_trdPanel", &DepthMapSettings::showTradingPanel},
    {"bm_cvdGauge", &DepthMapSettings::showCvdGauge},
    {"bm_aiPanel", &DepthMapSettings::showAiPanel},
    {"bm_liqWalls", &DepthMapSettings::showLiquidityWalls},
    {"bm_crosshair", &DepthMapSettings::crosshairEnabled},
};
const SettingsRealKey trailingReals[] = {
    {"bm_domW", &DepthMapSettings::domWidth},
    {"bm_aiW", &DepthMapSettings::aiWidth},
    {"bm_vpW", &DepthMapSettings::vpWidth},
    {"bm_cvdH", &DepthMapSettings::cvdHeight},
    {"bm_fwdSpace", &DepthMapSettings::forwardSpaceRatio},
    {"bm_volBarH", &DepthMapSettings::volumeBarHeight},
    {"bm_dotSize", &DepthMapSettings::volumeDotSize},
    {"bm_orderFilter", &DepthMapSettings::orderSizeFilter},
};

template <typename T> void takeChange(const std::optional<T> &change, T &field) {
    if (change)
        field = *change;
}

} // namespace

const QString DepthMapSettings::candlesMarkerKey = QStringLiteral("bm_candles_v2");

const std::array<DepthMapTimeframe, 3> DepthMapSettings::timeframes = {
    DepthMapTimeframe{QStringLiteral("1m"), 60000},
    DepthMapTimeframe{QStringLiteral("3m"), 180000},
    DepthMapTimeframe{QStringLiteral("5m"), 300000},
};

QCoro::Task<DepthMapSettings> DepthMapSettings::load() {
    co_return loadNow();
}

DepthMapSettings DepthMapSettings::loadNow() {
    Preferences &store = Preferences::instance();
    // Installs from before the marker had candles hidden by an old default: show them once.
    if (!store.contains(candlesMarkerKey)) {
        store.setBool(QStringLiteral("bm_candles"), true);
        store.setBool(candlesMarkerKey, true);
    }
    DepthMapSettings s;
    s.timeframeIndex = int(std::clamp<qint64>(store.getInt(settingsTimeframeKey).value_or(0), 0, 2));
    for (const SettingsRealKey &k : leadingReals)
        s.*k.field = store.getDouble(QLatin1String(k.key)).value_or(s.*k.field);
    for (const SettingsFlagKey &k : settingsFlags)
        s.*k.field = store.getBool(QLatin1String(k.key)).value_or(s.*k.field);
    for (const SettingsRealKey &k : trailingReals)
        s.*k.field = store.getDouble(QLatin1String(k.key)).value_or(s.*k.field);
    return s;
}

QCoro::Task<> DepthMapSettings::save() const {
    saveNow();
    co_return;
}

void DepthMapSettings::saveNow() const {
    Preferences &store = Preferences::instance();
    store.setInt(settingsTimeframeKey, timeframeIndex);
    for (const SettingsRealKey &k : leadingReals)
        store.setDouble(QLatin1String(k.key), this->*k.field);
    for (const SettingsFlagKey &k : settingsFlags)
        store.setBool(QLatin1String(k.key), this->*k.field);
    for (const SettingsRealKey &k : trailingReals)
        store.setDouble(QLatin1String(k.key), this->*k.field);
}

DepthMapSettings DepthMapSettings::copyWith(const Changes &c) const {
    DepthMapSettings s = *this;
    takeChange(c.timeframeIndex, s.timeframeIndex);
    takeChange(c.heatmapIntensity, s.heatmapIntensity);
    takeChange(c.minTradeSize, s.minTradeSize);
    takeChange(c.showCandles, s.showCandles);
    takeChange(c.showHeatmap, s.showHeatmap);
    takeChange(c.showTrades, s.showTrades);
    takeChange(c.showDom, s.showDom);
    takeChange(c.showFootprint, s.showFootprint);
    takeChange(c.showCvd, s.showCvd);
    takeChange(c.showBbo, s.showBbo);
    takeChange(c.showVolumeBars, s.showVolumeBars);
    takeChange(c.showVolumeProfile, s.showVolumeProfile);
    takeChange(c.showTradingPanel, s.showTradingPanel);
    takeChange(c.showCvdGauge, s.showCvdGauge);
    takeChange(c.showAiPanel, s.showAiPanel);
    takeChange(c.showLiquidityWalls, s.showLiquidityWalls);
    takeChange(c.crosshairEnabled, s.crosshairEnabled);
    takeChange(c.domWidth, s.domWidth);
    takeChange(c.aiWidth, s.aiWidth);
    takeChange(c.vpWidth, s.vpWidth);
    takeChange(c.cvdHeight, s.cvdHeight);
    takeChange(c.forwardSpaceRatio, s.forwardSpaceRatio);
    takeChange(c.volumeBarHeight, s.volumeBarHeight);
    takeChange(c.volumeDotSize, s.volumeDotSize);
    takeChange(c.orderSizeFilter, s.orderSizeFilter);
    return s;
}

const DepthMapTimeframe &DepthMapSettings::timeframe() const {
    return timeframes[std::size_t(std::clamp(timeframeIndex, 0, 2))];
}

QString DepthMapSettings::valueText(double value) {
    if (!std::isfinite(value))
        return QString::number(value);
    // std::round goes half away from zero; printf's own rounding would show 12.5 as 12.
    if (value >= 10)
        return QString::number(std::round(value), 'f', 0);
    return QString::number(std::round(value * 100) / 100, 'f', 2);
}

} // namespace depth_map
