// The side panels in the heat-map screen over the loopback fake of the exchange: the toolbar turns
// them on, the sliders size them, each follows the active instrument's engine, the delta strip
// shares the chart's time scale, the profile takes every kept trade, the ladder says "Syncing..."
// and the insight header "SYNC" until the book syncs, and the cards stay when the stream stops.
#include "engine_test_support.h"
#include "features/depth_map/presentation/ai_panel.h"
#include "features/depth_map/presentation/cvd_gauge.h"
#include "features/depth_map/presentation/cvd_panel.h"
#include "features/depth_map/presentation/depth_map_chart.h"
#include "features/depth_map/presentation/depth_map_frame.h"
#include "features/depth_map/presentation/depth_map_settings_panel.h"
#include "features/depth_map/presentation/depth_map_slider.h"
#include "features/depth_map/presentation/depth_map_toolbar.h"
#include "features/depth_map/presentation/dom_panel.h"
#include "features/depth_map/presentation/trading_panel.h"
#include "features/depth_map/presentation/volume_profile_panel.h"
#include "screen_fixture.h"
#include "utils/fixed_decimals.h"

#include <QLabel>
#include <QScrollArea>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace depth_map;
using depth_map_testing::DepthMapScreenTest;
using depth_map_testing::storedBook;
using depth_map_testing::tradeFrame;
using testing_support::pump;
using testing_support::waitUntil;

namespace {

// Middle prices the panel tests build on: candles, stored columns, book levels and trades are all
// placed around them. They lie far enough apart that a price alone tells which instrument a panel
// is showing.
constexpr double panelsBtcMid = 60000;
constexpr double panelsEthMid = 3000;

// Fixture whose helpers work in a fixed order. openLive() scripts the exchange and the stored
// history, opens the screen and returns once both engines are synced and hold their trades. After
// that change(), clickToggle() and addInsights() act on the open screen, and part() and box() read
// a slot. Since change() and clickToggle() use the fixture's screen pointer, neither may be called
// before open().
class DepthMapPanelsTest : public DepthMapScreenTest {
protected:
    // Both books synced around their prices, an hour of minute candles, ten minutes of stored BTC
    // columns, and a minute of live trades on each.
    DepthMapScreen &openLive() {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        klines["BTCUSDT"] = 60;
        klines["ETHUSDT"] = 60;
        klineBase["BTCUSDT"] = panelsBtcMid;
        klineBase["ETHUSDT"] = panelsEthMid;
        // 6000 columns make the ten minutes, so one column stands for 100 ms. They end half a
        // second before now, which puts the live columns right after them.
        stored->snapshots["BTCUSDT"] = storedBook(6000, now - 500, panelsBtcMid);
        // Short delays keep the load asynchronous, as with a real exchange, without slowing each
        // test that goes through here.
        stored->delayMs = 5;
        klinesDelayMs = 5;
        PriceLevels bids, asks, ethBids, ethAsks;
        // 24 levels a side are more than the 18 rows the ladder shows, so its rows are filled. BTC
        // bids run from 59999.5 down to 59988 and ETH bids from 2999.9 down to 2997.6. The modulo
        // terms vary the BTC sizes from 1 to 11 on the bid side and from 1 to 13 on the ask side.
        for (int i = 0; i < 24; ++i) {
            bids.push_back({panelsBtcMid - 0.5 * (i + 1), 1 + (i * 7) % 11});
            asks.push_back({panelsBtcMid + 0.5 * (i + 1), 1 + (i * 5) % 13});
            ethBids.push_back({panelsEthMid - 0.1 * (i + 1), 10 + i});
            ethAsks.push_back({panelsEthMid + 0.1 * (i + 1), 12 + i});
        }
        // The frames that diff() returns are dropped here: the calls are made to fill the scripted
        // books before an engine asks for its snapshot. Setting bookUp afterwards means that the
        // first snapshot served already holds these levels.
        btc.diff(bids, asks);
        eth.diff(ethBids, ethAsks);
        bookUp = true;
        DepthMapScreen &s = open();
        s.resize(1600, 900);
        EXPECT_TRUE(runStartup());
        // Trades are sent once both books are synced and the chart draws its layers, so the tests
        // start from a settled screen and not from one still loading. The ten seconds leave room
        // for a sync that has to be tried again.
        EXPECT_TRUE(waitUntil([&] { return s.btcEngine().isSynced() && s.ethEngine().isSynced(); }, 10000));
        EXPECT_TRUE(waitUntil([&] { return s.chart()->showsLayers(); }));
        sendTrades("BTCUSDT", panelsBtcMid, 300);
        sendTrades("ETHUSDT", panelsEthMid, 200);
        // Sending does not wait for the engines, so the counts are polled. Without this a test
        // could compare a panel with an engine that is still taking in trades.
        EXPECT_TRUE(
            waitUntil([&] { return s.btcEngine().trades().size() >= 300 && s.ethEngine().trades().size() >= 200; }));
        return s;
    }

    // Spreads the trades evenly over the minute before now: 300 trades come 200 ms apart and 200
    // trades 300 ms apart, the last one a step before now. The time is computed in qint64, which
    // keeps the product i * 60000 from overflowing.
    void sendTrades(const QString &symbol, double mid, int count) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const QString stream = symbol.toLower() + QStringLiteral("@aggTrade");
        // The sine swings the price by 0.03 percent of the middle, about 18 for BTC and 0.9 for
        // ETH, and up to 0.4 is added on top. Sizes run from 0.05 to 0.21, which a later test
        // relies on when it filters by size.
        for (int i = 0; i < count; ++i)
            socket.sendText(tradeFrame(stream, symbol, mid + mid * 0.0003 * std::sin(i / 11.0) + (i % 5) * 0.1,
                                       0.05 + 0.02 * (i % 9), now - 60000 + qint64(i) * 60000 / count, i % 3 == 0));
    }

    // Edits the settings the way the screen does, by building a changed copy of the old ones, so
    // fields the edit leaves alone keep their values. The refresh makes the result readable at
    // once instead of at the next beat.
    void change(const std::function<void(DepthMapSettings::Changes &)> &edit) {
        screen->_updateSetting([edit](const DepthMapSettings &old) {
            DepthMapSettings::Changes c;
            edit(c);
            return old.copyWith(c);
        });
        screen->refreshNow();
    }

    // Goes through a real mouse click on the toolbar control, so the wiring from the button to the
    // setting is tested too. The label must match the control's object name. No refresh follows
    // here; callers wait for the effect or call refreshNow().
    void clickToggle(const char *label) {
        auto *toolbar = static_cast<DepthMapToolbar *>(screen->frame()->slotWidget(DepthMapSlot::Toolbar));
        QTest::mouseClick(toolbar->control(QStringLiteral("depth_map_toggle_") + QString::fromLatin1(label)),
                          Qt::LeftButton);
    }

    // The cast is unchecked, so T must be the class that really stands in that slot. Tests read
    // contents and sizes from this widget, and mostly read whether a panel is open from the slot's
    // box.
    template <typename T> T *part(DepthMapSlot slot) { return static_cast<T *>(screen->frame()->slotWidget(slot)); }
    QWidget *box(DepthMapSlot slot) { return screen->frame()->slotBox(slot); }

    // Puts insights straight into the engine, bypassing its detectors. Times step by four seconds
    // and end four seconds before now, so the highest number is the newest: with a count of 7,
    // insight 1 is 28 seconds old and insight 7 is 4. The second value runs 55, 64, 73, 82, 91 and
    // then repeats, because 9 * i is computed before the remainder.
    void addInsights(OrderflowEngine &engine, const QString &prefix, int count) {
        OrderflowEngineTestProbe probe{engine};
        const InsightType types[] = {InsightType::liquidityWall, InsightType::absorption, InsightType::breakout,
                                     InsightType::momentum, InsightType::divergence};
        for (int i = 0; i < count; ++i)
            probe.addInsight(StructuredInsight{types[i % 5], 55 + 9 * i % 45,
                                               prefix + QStringLiteral(" insight %1").arg(i + 1),
                                               QDateTime::currentMSecsSinceEpoch() - (count - i) * 4000});
    }
};

// Returns the texts in the order the panel holds its cards, so comparing lists checks the order as
// well as the wording. Each card must have a child named depth_map_insight_text, as the lookup
// result is used without a check.
QStringList cardTexts(const AiPanel &panel) {
    QStringList out;
    for (const QWidget *card : panel.cards())
        out << card->findChild<QWidget *>("depth_map_insight_text")->property("text").toString();
    return out;
}

} // namespace

TEST_F(DepthMapPanelsTest, EveryPanelOnFollowsTheActiveEngineAndSwapsWithTheInstrument) {
    DepthMapScreen &s = openLive();
    // BTC gets more insights than the panel shows, so the limit and the order can both be checked.
    // ETH gets two, with a prefix of its own, so a card left over from BTC would be noticed after
    // the switch.
    addInsights(s.btcEngine(), QStringLiteral("BTC"), 7);
    addInsights(s.ethEngine(), QStringLiteral("ETH"), 2);
    EXPECT_FALSE(box(DepthMapSlot::TradingPanel)->isVisible()) << "off by default";
    EXPECT_FALSE(box(DepthMapSlot::InsightPanel)->isVisible());
    clickToggle("TRD");
    clickToggle("AI");
    ASSERT_TRUE(waitUntil([&] { return box(DepthMapSlot::InsightPanel)->isVisible(); }));
    s.refreshNow();
    // Only the trading and insight panels were clicked on; the other four slots must be visible by
    // their default settings.
    for (DepthMapSlot slot : {DepthMapSlot::TradingPanel, DepthMapSlot::VolumeProfile, DepthMapSlot::CvdPanel,
                              DepthMapSlot::CvdGauge, DepthMapSlot::Dom, DepthMapSlot::InsightPanel})
        EXPECT_TRUE(s.frame()->slotWidget(slot)->isVisible()) << int(slot);

    // From here on this name hides the fixture's scripted book of the same name: btc is now the
    // engine, and expected values are read from it and not from the script. The same holds for eth
    // further down.
    const OrderflowEngine &btc = s.btcEngine();
    auto *dom = part<DomPanel>(DepthMapSlot::Dom);
    auto *ai = part<AiPanel>(DepthMapSlot::InsightPanel);
    auto *trading = part<TradingPanel>(DepthMapSlot::TradingPanel);
    auto *profile = part<VolumeProfilePanel>(DepthMapSlot::VolumeProfile);
    auto *cvd = part<CvdPanel>(DepthMapSlot::CvdPanel);
    auto *gauge = part<CvdGauge>(DepthMapSlot::CvdGauge);
    EXPECT_EQ(dom->ladder().bestBid, btc.orderbook().bestBid());
    // 18 rows a side, out of the 24 levels the book was given.
    EXPECT_EQ(dom->ladder().bids.size(), 18u);
    EXPECT_EQ(dom->ladder().asks.size(), 18u);
    EXPECT_EQ(ai->statusWord()->text(), "LIVE");
    // The newest five of the seven, newest first; insights 1 and 2 no longer have a card.
    EXPECT_EQ(cardTexts(*ai),
              (QStringList{"BTC insight 7", "BTC insight 6", "BTC insight 5", "BTC insight 4", "BTC insight 3"}));
    EXPECT_EQ(trading->symbolText()->text(), "BTCUSDT");
    EXPECT_EQ(trading->assetText()->text(), "BTC");
    EXPECT_EQ(trading->priceValue()->text(), fixedDecimals(btc.currentPrice(), 2));
    EXPECT_EQ(cvd->valueLabel()->text(), CvdPanel::labelOf(btc.cvdHistory()).value);
    EXPECT_EQ(gauge->width(), int(s.settings().vpWidth)) << "under the profile, as wide as it";

    // The strip's chart ends where the chart's plot does, so both run on one time scale.
    const QWidget *chartBox = box(DepthMapSlot::Chart);
    // Both positions are mapped to the screen's coordinates because the two widgets have different
    // parents. An equal left edge and an equal plot width together put a given time at the same x
    // in both.
    EXPECT_EQ(cvd->mapTo(&s, QPoint(0, 0)).x(), chartBox->mapTo(&s, QPoint(0, 0)).x());
    EXPECT_DOUBLE_EQ(cvd->chartRect().width(), s.chartWidth());
    EXPECT_EQ(profile->height(), chartBox->height());

    // The profile takes every kept trade while the chart keeps only the large ones.
    change([](DepthMapSettings::Changes &c) { c.minTradeSize = 5; });
    EXPECT_TRUE(s.chart()->layerTrades().isEmpty());
    // Compares addresses, not contents: the profile has to read the engine's own list. The same
    // check after the switch shows that it was pointed at the other engine.
    EXPECT_EQ(profile->trades(), &btc.trades());
    EXPECT_EQ(profile->priceDigits(), 1) << "BTC's tick is 0.1";
    EXPECT_GE(profile->trades()->size(), 300u);
    pump(200);
    testing_support::saveScreenshot(&s, "depth_map_panels_all_btc");

    // Trading panel clicks do nothing to the screen.
    const DepthMapSettings before = s.settings();
    for (QLabel *button : trading->findChildren<QLabel *>("depth_map_trading_button"))
        QTest::mouseClick(button, Qt::LeftButton);
    pump(50);
    // Settings are compared as a whole, so a click that changed any compared field would show
    // here.
    EXPECT_EQ(s.settings(), before);
    EXPECT_EQ(s.symbol(), "BTCUSDT");

    auto *toolbar = static_cast<DepthMapToolbar *>(s.frame()->slotWidget(DepthMapSlot::Toolbar));
    QTest::mouseClick(toolbar->control("depth_map_chip_ETH"), Qt::LeftButton);
    // The switch reaches the panels through the event loop. The symbol text serves as the sign
    // that it has arrived, and the other panels are read after it.
    ASSERT_TRUE(waitUntil([&] { return trading->symbolText()->text() == "ETHUSDT"; }));
    const OrderflowEngine &eth = s.ethEngine();
    EXPECT_EQ(trading->assetText()->text(), "ETH");
    EXPECT_EQ(dom->ladder().bestAsk, eth.orderbook().bestAsk());
    // A bound between the two markets: an ETH bid is near 3000, while a bid left over from BTC
    // would be near 60000.
    EXPECT_LT(dom->ladder().bestBid, 10000);
    EXPECT_EQ(dom->ladder().priceDigits, 2) << "ETH's tick is 0.01";
    // The trades above may have made an insight of the detectors' own before the two.
    EXPECT_EQ(cardTexts(*ai).mid(0, 2), (QStringList{"ETH insight 2", "ETH insight 1"}));
    EXPECT_EQ(profile->trades(), &eth.trades());
    EXPECT_EQ(profile->currentPrice(), eth.currentPrice());
    EXPECT_EQ(profile->priceDigits(), 2) << "the profile writes its prices as the ladder does";
    EXPECT_EQ(cvd->valueLabel()->text(), CvdPanel::labelOf(eth.cvdHistory()).value);
    pump(200);
    testing_support::saveScreenshot(&s, "depth_map_panels_all_eth");
}

TEST_F(DepthMapPanelsTest, At1280x720EveryPanelOnLeavesTheChartItsRoomAndTheToggleTipsNameTheirLayers) {
    DepthMapScreen &s = openLive();
    clickToggle("TRD");
    clickToggle("AI");
    ASSERT_TRUE(waitUntil([&] { return box(DepthMapSlot::InsightPanel)->isVisible(); }));
    auto *toolbar = static_cast<DepthMapToolbar *>(s.frame()->slotWidget(DepthMapSlot::Toolbar));
    // Expected tips for each language. The Polish texts hold letters outside ASCII, which is why
    // the comparisons decode them with fromUtf8.
    const struct {
        const char *language;
        const char *hm, *dom, *ai, *reset;
    } languages[] = {
        {"en", "Heat map", "Depth of market (DOM)", "Insights panel (AI)", "Reset the view"},
        {"pl", "Mapa ciepła", "Arkusz zleceń (DOM)", "Panel wniosków (AI)", "Resetuj widok"},
    };
    // Each pass ends with the window back at 1600 by 900 and both panels open, so the second
    // language starts from the same state as the first.
    for (const auto &l : languages) {
        SCOPED_TRACE(l.language);
        s.setLocale(QLocale(QString::fromLatin1(l.language)));
        // Each of the thirteen short toggles and the five icons says what it is.
        for (const DepthMapToolbar::ToggleSpec &spec : DepthMapToolbar::toggleSpecs())
            EXPECT_FALSE(toolbar->control(QStringLiteral("depth_map_toggle_") + QString::fromLatin1(spec.label))
                             ->toolTip()
                             .isEmpty())
                << spec.label;
        // Chips are left out because they are not among the toggles and icons that need a tip; all
        // other kinds of control must have one.
        for (DepthMapToolbarControl *c : toolbar->findChildren<DepthMapToolbarControl *>())
            if (c->kind() != DepthMapToolbarControl::Kind::chip)
                EXPECT_FALSE(c->toolTip().isEmpty()) << c->objectName().toStdString();
        EXPECT_EQ(toolbar->control("depth_map_toggle_HM")->toolTip(), QString::fromUtf8(l.hm));
        EXPECT_EQ(toolbar->control("depth_map_toggle_DOM")->toolTip(), QString::fromUtf8(l.dom));
        EXPECT_EQ(toolbar->control("depth_map_toggle_AI")->toolTip(), QString::fromUtf8(l.ai));
        EXPECT_EQ(toolbar->control("depth_map_icon_center_focus_strong")->toolTip(), QString::fromUtf8(l.reset));

        // The order matters: the checks after this loop describe the 800 px window, so that size
        // has to come last.
        for (const QSize size : {QSize(1280, 720), QSize(800, 600)}) {
            s.resize(size);
            s.refreshNow();
            pump(50);
            EXPECT_EQ(s.frame()->width(), size.width());
            EXPECT_GE(box(DepthMapSlot::Chart)->width(), DepthMapPanelWidths::minChart) << size.width();
            // The price axis takes 64 px of the chart's box, so an allowance of 80 leaves 16 px to
            // spare.
            EXPECT_GE(s.chartWidth(), DepthMapPanelWidths::minChart - 80) << "the plot, without its price axis";
            EXPECT_TRUE(box(DepthMapSlot::Dom)->isVisible());
            // Whether the insights fit is decided by the frame's own width calculation, and the
            // box must agree with it at either size.
            EXPECT_EQ(box(DepthMapSlot::InsightPanel)->isVisible(), s.frame()->panelWidths().insights > 0);
            testing_support::saveScreenshot(&s, QStringLiteral("depth_map_every_panel_%1x%2_%3")
                                                    .arg(size.width())
                                                    .arg(size.height())
                                                    .arg(QString::fromLatin1(l.language)));
        }
        EXPECT_TRUE(box(DepthMapSlot::InsightPanel)->isHidden()) << "at 800 px the insights give way first";
        EXPECT_TRUE(box(DepthMapSlot::TradingPanel)->isHidden()) << "then the trading panel";
        // Their toggles go dark with them, and say why, while the settings keep them on.
        EXPECT_TRUE(s.settings().showAiPanel && s.settings().showTradingPanel);
        // The tip must end with the reason, in the current language. Once the window is wide again
        // the tip has to equal the plain layer name, so the reason may not stay behind.
        for (const char *label : {"AI", "TRD"}) {
            DepthMapToolbarControl *toggle = toolbar->control(QStringLiteral("depth_map_toggle_") + label);
            EXPECT_FALSE(toggle->isActive()) << label;
            EXPECT_TRUE(toggle->toolTip().endsWith(QLatin1String(l.language) == QLatin1String("pl")
                                                       ? QString::fromUtf8("brak miejsca obok wykresu")
                                                       : QStringLiteral("at this window width")))
                << label << " " << toggle->toolTip().toStdString();
        }
        // A panel that still has its room keeps its toggle lit, so the dark ones are not simply
        // the effect of a narrow window on the whole toolbar.
        EXPECT_TRUE(toolbar->control("depth_map_toggle_DOM")->isActive());
        // A wider window opens them again without another refresh from the stream.
        s.resize(1600, 900);
        ASSERT_TRUE(waitUntil([&] { return toolbar->control("depth_map_toggle_AI")->isActive(); }));
        EXPECT_TRUE(toolbar->control("depth_map_toggle_TRD")->isActive());
        EXPECT_EQ(toolbar->control("depth_map_toggle_AI")->toolTip(), QString::fromUtf8(l.ai));
    }
    // The gauge stands in the delta strip: with the strip off its toggle is dark too.
    clickToggle("CVD");
    s.refreshNow();
    // The setting stays on while the gauge is hidden, so the toggle has to follow what is shown
    // and not the setting alone.
    EXPECT_TRUE(s.settings().showCvdGauge);
    EXPECT_FALSE(toolbar->control("depth_map_toggle_CVG")->isActive());
    EXPECT_FALSE(box(DepthMapSlot::CvdGauge)->isVisible());
}

TEST_F(DepthMapPanelsTest, TheSettingsSlidersSizeThePanelsAndTheGaugeStandsAloneWithoutTheProfile) {
    DepthMapScreen &s = openLive();
    s.resize(2400, 900); // room for every panel at its widest beside the chart's share
    change([](DepthMapSettings::Changes &c) {
        c.showTradingPanel = true;
        c.showAiPanel = true;
    });
    s.setShowSettings(true);
    ASSERT_TRUE(waitUntil([&] { return s.settingsPanel()->isVisible(); }));
    // Pairs each slider's label with the slot it sizes; the flag says whether to measure the
    // height or the width.
    const struct {
        const char *slider;
        DepthMapSlot slot;
        bool height;
    } cases[] = {
        {"DOM width", DepthMapSlot::Dom, false},
        {"VP width", DepthMapSlot::VolumeProfile, false},
        {"AI width", DepthMapSlot::InsightPanel, false},
        {"CVD height", DepthMapSlot::CvdPanel, true},
    };
    for (const auto &c : cases) {
        DepthMapSlider *slider = s.settingsPanel()->slider(QString::fromLatin1(c.slider));
        ASSERT_NE(slider, nullptr) << c.slider;
        // The inner slider counts in steps while max() is the panel's size in pixels, so the two
        // maxima are different numbers. The widget is compared with the second, rounded, and
        // polled because the layout follows the setting later.
        slider->slider()->setValue(slider->slider()->maximum());
        ASSERT_TRUE(waitUntil([&] {
            QWidget *w = s.frame()->slotWidget(c.slot);
            return std::lround(c.height ? w->height() : w->width()) == std::lround(slider->max());
        })) << c.slider;
    }
    // The loop above has left the profile at its maximum, so the gauge under it must have grown to
    // the same 450 px.
    EXPECT_EQ(s.frame()->slotWidget(DepthMapSlot::CvdGauge)->width(), 450) << "the gauge follows the profile's width";
    EXPECT_EQ(s.frame()->slotWidget(DepthMapSlot::TradingPanel)->width(), TradingPanel::panelWidth);
    s.setShowSettings(false);

    clickToggle("VP");
    ASSERT_TRUE(waitUntil([&] { return !box(DepthMapSlot::VolumeProfile)->isVisible(); }));
    auto *gauge = part<CvdGauge>(DepthMapSlot::CvdGauge);
    // With no profile to take its width from, the gauge falls back to 100 px, and that width comes
    // out of the strip.
    EXPECT_EQ(gauge->gaugeWidth(), 100);
    EXPECT_EQ(gauge->width(), 100);
    EXPECT_TRUE(gauge->isVisible());
    // The strip is now 100 px short of the chart: its times still run on the chart's scale, and the
    // last of the forward space is cut off rather than the whole strip squeezed.
    auto *cvd = part<CvdPanel>(DepthMapSlot::CvdPanel);
    // Refreshes on every poll until both the layout and the time scale have settled. For a chart
    // box W px wide, the strip is W - 100 and its time scale stays W - 64, the 64 being the price
    // axis.
    ASSERT_TRUE(waitUntil([&] {
        s.refreshNow();
        return cvd->width() == box(DepthMapSlot::Chart)->width() - 100 &&
               cvd->timeScaleWidth() == box(DepthMapSlot::Chart)->width() - 64;
    }));
    EXPECT_DOUBLE_EQ(cvd->timeScaleWidth(), s.chartWidth());
    // The strip keeps 64 px for an axis of its own, so its drawing area is W - 164 while the scale
    // spans W - 64. The 100 px between them are the part that is cut off on the right.
    EXPECT_DOUBLE_EQ(cvd->chartRect().width(), cvd->width() - 64);
    pump(200);
    testing_support::saveScreenshot(&s, "depth_map_panels_vp_off");
}

TEST_F(DepthMapPanelsTest, TheLadderSaysSyncingAndTheInsightsSyncUntilTheBookSyncsAndTheCardsOutliveTheStream) {
    klines["BTCUSDT"] = 60;
    klineBase["BTCUSDT"] = panelsBtcMid;
    // Two levels a side with easy sums: bids 2 + 3 = 5 and asks 1.5 + 4 = 5.5. The shares checked
    // below follow from these. The book is scripted but not yet served.
    btc.diff({{59999.5, 2}, {59999, 3}}, {{60000.5, 1.5}, {60001, 4}});
    stored->snapshots["BTCUSDT"] = storedBook(300, QDateTime::currentMSecsSinceEpoch() - 500, panelsBtcMid);
    DepthMapScreen &s = open();
    s.resize(1600, 900);
    ASSERT_TRUE(runStartup());
    change([](DepthMapSettings::Changes &c) {
        c.showTradingPanel = true;
        c.showAiPanel = true;
    });
    auto *dom = part<DomPanel>(DepthMapSlot::Dom);
    auto *ai = part<AiPanel>(DepthMapSlot::InsightPanel);
    ASSERT_TRUE(waitUntil([&] { return ai->statusWord()->text() == "SYNC"; })) << "connected, no snapshot yet";
    EXPECT_TRUE(dom->syncingText()->isVisible());
    EXPECT_EQ(dom->syncingText()->text(), "Syncing...");
    EXPECT_FALSE(dom->list()->isVisible());
    EXPECT_TRUE(ai->waitingText()->isVisible());
    testing_support::saveScreenshot(&s, "depth_map_panels_dom_syncing");

    // The book has to be up before the clients are closed, because the reconnect starts a new
    // sync. In the other order that sync could meet a refusal again and wait for its next try.
    bookUp = true;
    socket.closeClients();
    ASSERT_TRUE(waitUntil([&] { return ai->statusWord()->text() == "LIVE"; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return dom->list()->isVisible(); }));
    // 5 / 10.5 is 47.6 percent, rounded to 48, and 5.5 / 10.5 is 52.4, rounded to 52.
    EXPECT_EQ(dom->ladder().bidShareText(), "B48%") << "5 of 10.5";
    EXPECT_EQ(dom->ladder().askShareText(), "A52%");
    addInsights(s.btcEngine(), QStringLiteral("BTC"), 3);
    ASSERT_TRUE(waitUntil([&] { return ai->cards().size() == 3; }));

    // Refusing comes first, so that the dropped client cannot reconnect at once and the OFF state
    // lasts long enough to be seen.
    socket.setRefusing(true);
    socket.dropClients();
    ASSERT_TRUE(waitUntil([&] { return ai->statusWord()->text() == "OFF"; }));
    EXPECT_EQ(cardTexts(*ai), (QStringList{"BTC insight 3", "BTC insight 2", "BTC insight 1"}));
    socket.setRefusing(false);
}
