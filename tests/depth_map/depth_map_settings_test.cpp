// The heat-map's display settings: loading from the store (defaults, the candles migration, the
// timeframe clamp, values outside the sliders' ranges, values of another kind), saving, copies,
// the sliders' value texts, and the slider controls (every movement reaches the handler, the thumb
// stays in range, the panel keeps pointer input to itself).
#include "core/preferences.h"
#include "features/depth_map/data/models/depth_map_settings.h"
#include "features/depth_map/presentation/depth_map_settings_panel.h"
#include "features/depth_map/presentation/depth_map_slider.h"
#include "test_support.h"

#include <QMouseEvent>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace depth_map;
using testing_support::runTask;
using testing_support::TemporaryPreferences;

namespace {

// Checks the heat-map's settings record against a temporary preference store, then the controls
// that edit it. A test seeds or saves keys, loads through this helper, which runs the load task to
// its result, and compares the whole record with an expected one. Loading also writes: it sets the
// candles marker, so what a second load returns depends on the first. The slider tests move thumbs
// directly and collect what the handlers receive, either plain numbers or partial changes of the
// kind copyWith takes.
DepthMapSettings loadSettings() {
    return runTask(DepthMapSettings::load());
}

// The cases of a store that holds these keys before the first load.
struct StoredCase {
    // Printed when a check fails, because the cases share one loop and a line number would not
    // tell them apart.
    const char *name;
    std::function<void(Preferences &)> store;
    // Applied to a default record, so a case that leaves this empty demands the defaults in every
    // compared field.
    std::function<void(DepthMapSettings &)> expect; // changes from the defaults
};

} // namespace

TEST(DepthMapSettingsLoad, StoredValuesAndTheirFallbacks) {
    const StoredCase cases[] = {
        {"an empty store", [](Preferences &) {},
         [](DepthMapSettings &) {
         }},
        {"candles off before the marker are shown once", [](Preferences &p) { p.setBool("bm_candles", false); },
         [](DepthMapSettings &) {
         }},
        {"candles off after the marker stay off",
         [](Preferences &p) {
             // With the marker already stored, the false below counts as the user's choice and the
             // load leaves it alone.
             p.setBool("bm_candles_v2", true);
             p.setBool("bm_candles", false);
         },
         [](DepthMapSettings &s) {
             s.showCandles = false;
         }},
        {"a timeframe of 5 is 5-minute candles", [](Preferences &p) { p.setInt("bm_tf", 5); },
         [](DepthMapSettings &s) {
             // The stored number is an index, not minutes: 5 lies past the last index, 2, and is
             // clamped to it.
             s.timeframeIndex = 2;
         }},
        {"a timeframe of -1 is 1-minute candles", [](Preferences &p) { p.setInt("bm_tf", -1); },
         [](DepthMapSettings &s) {
             s.timeframeIndex = 0;
         }},
        {"3-minute candles", [](Preferences &p) { p.setInt("bm_tf", 1); },
         [](DepthMapSettings &s) {
             s.timeframeIndex = 1;
         }},
        {"a width past its slider is kept", [](Preferences &p) { p.setDouble("bm_domW", 500); },
         [](DepthMapSettings &s) {
             s.domWidth = 500;
         }},
        {"the unused liquidity share is kept", [](Preferences &p) { p.setDouble("bm_liqPct", 0.35); },
         [](DepthMapSettings &s) {
             s.liquidityPercent = 0.35;
         }},
        {"a ratio past its range is kept, the view clamps it", [](Preferences &p) { p.setDouble("bm_fwdSpace", 0.9); },
         [](DepthMapSettings &s) {
             s.forwardSpaceRatio = 0.9;
         }},
        {"values of another kind read as missing",
         [](Preferences &p) {
             // Nothing is converted between kinds: the text "2" does not become index 2, and the
             // whole number 250 is not accepted for a key that holds a double.
             p.setString("bm_tf", "2");
             p.setInt("bm_domW", 250);
             p.setString("bm_vp", "false");
             p.setDouble("bm_footprint", 1);
         },
         [](DepthMapSettings &) {
         }},
        {"flags off and on",
         [](Preferences &p) {
             p.setBool("bm_heatmap", false);
             p.setBool("bm_footprint", true);
             p.setBool("bm_aiPanel", true);
             p.setBool("bm_crosshair", false);
         },
         [](DepthMapSettings &s) {
             s.showHeatmap = false;
             s.showFootprint = true;
             s.showAiPanel = true;
             s.crosshairEnabled = false;
         }},
    };
    for (const StoredCase &c : cases) {
        // Each case needs its own store, set up before anything is written: a marker left by the
        // previous load would switch off the migration that the next case may rely on.
        TemporaryPreferences prefs;
        c.store(Preferences::instance());
        DepthMapSettings expected;
        c.expect(expected);
        EXPECT_EQ(loadSettings(), expected) << c.name;
        // The marker is there after any load, whether the store began empty, without it or with it
        // already set.
        EXPECT_EQ(Preferences::instance().getBool("bm_candles_v2"), true) << c.name;
    }
}

TEST(DepthMapSettingsLoad, TheCandlesMigrationRunsOnceAndALaterChoiceStays) {
    TemporaryPreferences prefs;
    Preferences &store = Preferences::instance();
    store.setBool("bm_candles", false);
    EXPECT_TRUE(loadSettings().showCandles);
    // The migration corrects the stored key as well as the returned record.
    EXPECT_EQ(store.getBool("bm_candles"), true);

    // This save comes after the load that set the marker, so its false is a later choice and must
    // survive the next loads.
    runTask(loadSettings().copyWith({.showCandles = false}).save());
    EXPECT_FALSE(loadSettings().showCandles);
    EXPECT_FALSE(loadSettings().showCandles) << "the marker is never removed";
}

TEST(DepthMapSettingsLoad, ASavedRecordLoadsBackUnderItsTwentySixKeys) {
    TemporaryPreferences prefs;
    DepthMapSettings saved;
    saved.timeframeIndex = 2;
    saved.heatmapIntensity = 0.35;
    saved.liquidityPercent = 0.5;
    saved.minTradeSize = 1.25;
    saved.showTrades = false;
    saved.showDom = false;
    saved.showCvd = false;
    saved.showBbo = false;
    saved.showVolumeBars = false;
    saved.showVolumeProfile = false;
    saved.showTradingPanel = true;
    saved.showCvdGauge = false;
    saved.showLiquidityWalls = false;
    saved.domWidth = 120;
    saved.aiWidth = 260;
    saved.vpWidth = 400;
    saved.cvdHeight = 60;
    saved.forwardSpaceRatio = 0.1;
    saved.volumeBarHeight = 12;
    saved.volumeDotSize = 3.5;
    saved.orderSizeFilter = 42;
    runTask(saved.save());
    // Counted before loading because the marker shares the bm_ prefix and would make it 27.
    EXPECT_EQ(Preferences::instance().keysWithPrefix("bm_").size(), 26) << "no marker before the first load";
    // The kinds matter because a load treats a value of another kind as missing: a field saved
    // under the wrong one would silently come back as its default.
    EXPECT_EQ(Preferences::instance().kindOf("bm_tf"), Preferences::Kind::Int);
    EXPECT_EQ(Preferences::instance().kindOf("bm_liqPct"), Preferences::Kind::Double);
    EXPECT_EQ(Preferences::instance().kindOf("bm_crosshair"), Preferences::Kind::Bool);
    // The migration shows candles once; everything else comes back as saved.
    DepthMapSettings expected = saved;
    expected.showCandles = true;
    EXPECT_EQ(loadSettings(), expected);
}

TEST(DepthMapSettingsRecord, CopiesChangeOnlyWhatTheyName) {
    DepthMapSettings base;
    base.liquidityPercent = 0.25;
    base.domWidth = 500;
    EXPECT_EQ(base.copyWith({}), base) << "liquidityPercent included";

    // A field set to false is still a change; only a field left unset keeps the base's value.
    // Designated initializers must follow the order in which Changes declares its fields.
    const DepthMapSettings changed = base.copyWith({.timeframeIndex = 1, .showDom = false, .orderSizeFilter = 7});
    DepthMapSettings expected = base;
    expected.timeframeIndex = 1;
    expected.showDom = false;
    expected.orderSizeFilter = 7;
    EXPECT_EQ(changed, expected);
    EXPECT_EQ(changed.liquidityPercent, 0.25);
    EXPECT_EQ(base.orderSizeFilter, 0) << "the original stays as it was";
}

TEST(DepthMapSettingsRecord, TimeframesClampTheIndex) {
    const struct {
        int index;
        const char *label;
        qint64 ms;
    } cases[] = {{-3, "1m", 60000}, {0, "1m", 60000}, {1, "3m", 180000}, {2, "5m", 300000}, {9, "5m", 300000}};
    for (const auto &c : cases) {
        DepthMapSettings s;
        // Set directly, without the clamp in load, so timeframe() has to limit the index itself:
        // -3 gives the entry at 0 and 9 the entry at 2.
        s.timeframeIndex = c.index;
        EXPECT_EQ(s.timeframe().label, c.label) << c.index;
        EXPECT_EQ(s.timeframe().ms, c.ms) << c.index;
    }
}

// Values below 10 get two decimals and values from 10 up get none. The choice is made before
// rounding, so 9.999 becomes "10.00", not "10". The halves 12.5 and 0.125 are exact in binary and
// tell the rounding modes apart: half-to-even would give "12" and "0.12".
TEST(DepthMapSettingsRecord, ValueTextsRoundHalvesAwayFromZero) {
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {0.7, "0.70"},   {190, "190"}, {9.999, "10.00"}, {12.5, "13"},   {10, "10"},      {9.994, "9.99"},
        {0.125, "0.13"}, {0, "0.00"},  {500, "500"},     {0.05, "0.05"}, {-2.5, "-2.50"}, {49.5, "50"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DepthMapSettings::valueText(c.value), c.text) << c.value;
}

TEST(DepthMapSliders, EveryMovementReachesTheHandlerAndTheThumbStaysInRange) {
    std::vector<double> values;
    DepthMapSlider slider(DepthMapSlider::Style::PanelRow, "DOM width", 100, 300,
                          [&](double v) { values.push_back(v); });
    slider.resize(220, 20);

    // 500 is past the top of the 100 to 300 range: the thumb stops at its end while the text keeps
    // the real value.
    slider.setValue(500);
    EXPECT_EQ(slider.slider()->value(), slider.slider()->maximum()) << "thumb at the right end";
    EXPECT_EQ(slider.valueText(), "500") << "the text is not clamped";
    slider.setValue(20);
    EXPECT_EQ(slider.slider()->value(), slider.slider()->minimum());
    EXPECT_EQ(slider.valueText(), "20");
    EXPECT_TRUE(values.empty()) << "showing a value is not a change";

    // A drag: each step of the thumb is a call, not only its release.
    slider.slider()->setSliderDown(true);
    for (int step : {1000, 2500, 5000})
        slider.slider()->setValue(step);
    slider.slider()->setSliderDown(false);
    // Three steps, three calls: the release adds none. It is an ASSERT because the lines below
    // index the vector.
    ASSERT_EQ(values.size(), 3u);
    // The steps map linearly onto the range: 1000 of 10000 is a tenth of the 200 between the ends,
    // so 100 + 20 = 120.
    EXPECT_DOUBLE_EQ(values[0], 120);
    EXPECT_DOUBLE_EQ(values[1], 150);
    EXPECT_DOUBLE_EQ(values[2], 200);
    EXPECT_EQ(slider.valueText(), "200");
}

TEST(DepthMapSliders, ThePanelHoldsTenRowsAndKeepsPointerInputToItself) {
    std::vector<DepthMapSettings::Changes> changes;
    QWidget chart;
    chart.resize(600, 400);
    // Watches the events delivered to the chart itself and returns false, so they go on to be
    // handled as usual.
    struct Counter final : QObject {
        int presses = 0;
        bool eventFilter(QObject *, QEvent *e) override {
            if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::Wheel)
                ++presses;
            return false;
        }
    } counter;
    chart.installEventFilter(&counter);
    // The panel is a child of the chart but lives on the stack, so it must be declared after it:
    // it is then destroyed first and leaves the chart's children before the chart would delete
    // them.
    DepthMapSettingsPanel panel([&](const DepthMapSettings::Changes &c) { changes.push_back(c); }, &chart);
    EXPECT_EQ(panel.width(), 220);
    QStringList labels;
    for (DepthMapSlider *s : panel.sliders())
        labels << s->label();
    // The order is part of the check, and these labels are also the keys by which panel.slider()
    // finds a row.
    EXPECT_EQ(labels, (QStringList{"Intensity", "Order filter", "Dot size", "Min trade", "Fwd space", "Vol bar H",
                                   "DOM width", "VP width", "AI width", "CVD height"}));

    DepthMapSettings s;
    s.domWidth = 500;
    panel.setSettings(s);
    EXPECT_EQ(panel.slider("DOM width")->valueText(), "500");
    EXPECT_EQ(panel.slider("Intensity")->valueText(), "0.70");
    EXPECT_EQ(panel.slider("VP width")->valueText(), "280");

    panel.show();
    // Qt hands a mouse press that a widget ignores on to its parent, so the count stays at 0 only
    // if the panel accepts it.
    QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(counter.presses, 0) << "a click on the panel does not reach the chart";

    panel.slider("CVD height")->slider()->setValue(DepthMapSlider::scaleSteps);
    // A single entry also shows that setSettings above reported nothing, though it moved the
    // thumbs.
    ASSERT_EQ(changes.size(), 1u);
    // The last step gives the top of this row's range.
    EXPECT_EQ(changes[0].cvdHeight, 200.0);
    EXPECT_FALSE(changes[0].domWidth.has_value()) << "one field per row";
}

TEST(DepthMapSliders, TheStripHoldsIntensityAndOrderFilter) {
    std::vector<DepthMapSettings::Changes> changes;
    DepthMapSliderRow row([&](const DepthMapSettings::Changes &c) { changes.push_back(c); });
    EXPECT_EQ(row.height(), 28);
    EXPECT_EQ(row.intensity()->label(), "Intensity");
    // The strip writes a capital F where the panel's row says "Order filter", so the two labels
    // are not interchangeable.
    EXPECT_EQ(row.orderFilter()->label(), "Order Filter");
    EXPECT_EQ(row.intensity()->slider()->width(), 80);
    // Half of the steps lands on the middle of the range, which is 25 here.
    row.orderFilter()->slider()->setValue(DepthMapSlider::scaleSteps / 2);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].orderSizeFilter, 25.0);
}
