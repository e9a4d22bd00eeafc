// The heat-map screen over a loopback fake of the exchange and scripted stored history: the
// start-up sequence and what the cover says, the first viewport, the instrument switch during the
// load, the hidden engine's events, closing during the load, the release order, the settings
// strip across a restart, and the documents folder left alone.
#include "core/preferences.h"
#include "features/depth_map/data/binance_ws_service.h"
#include "features/depth_map/data/orderflow_history_reader.h"
#include "features/depth_map/domain/orderflow_engine.h"
#include "features/depth_map/presentation/depth_map_chart.h"
#include "features/depth_map/presentation/depth_map_frame.h"
#include "features/depth_map/presentation/depth_map_screen.h"
#include "features/depth_map/presentation/depth_map_settings_panel.h"
#include "features/depth_map/presentation/depth_map_slider.h"
#include "features/depth_map/presentation/dom_panel.h"
#include "screen_fixture.h"
#include "test_support.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace depth_map;
using namespace std::chrono_literals;
using depth_map_testing::ExchangeEnvironment;
using depth_map_testing::FakeExchangeSocket;
using depth_map_testing::makeTrade;
using depth_map_testing::ScriptedBook;
using depth_map_testing::tradeFrame;
using testing_support::FakeHttpServer;
using testing_support::LogCapture;
using testing_support::pump;
using testing_support::TemporaryPreferences;
using testing_support::waitUntil;

using depth_map_testing::coverText;
using depth_map_testing::DepthMapScreenTest;
using depth_map_testing::statusText;
using depth_map_testing::storedBook;

// The barest start: no stored columns, no candles and no book to serve. The start-up must still
// run to its end, leave the cover up with its waiting text and give the viewport a usable window.
TEST_F(DepthMapScreenTest, WithNothingAnywhereTheCoverEndsWaitingAndTheWindowIsTheLastFourHours) {
    // The history loads outlast a few 100 ms beats, so that their cover is drawn whatever the machine's load.
    klinesDelayMs = 400;
    stored->delayMs = 400;
    LogCapture log;
    DepthMapScreen &s = open();
    // Read before the event loop has run again, so this is what the user sees first.
    EXPECT_EQ(coverText(s), "Initializing...") << "the first frame";
    ASSERT_TRUE(runStartup());
    pump(30);
    // Two records are compared: statuses must match the whole sequence, while covers holds the
    // texts the cover showed. The cover has a wording of its own during the load, "Loading market
    // data...", which is not among the statuses.
    EXPECT_EQ(statuses, (QStringList{"Initializing...", "Loading depth data...", "Loading trade history...",
                                     "Waiting for market data..."}));
    EXPECT_TRUE(covers.contains("Loading market data...")) << covers.join(" | ").toStdString();
    EXPECT_EQ(covers.front(), "Initializing...");
    EXPECT_EQ(coverText(s), "Waiting for market data...");
    EXPECT_TRUE(s.frame()->loadingCover()->isVisible());

    const DepthMapViewportController &vp = s.viewport();
    EXPECT_TRUE(vp.initialized);
    EXPECT_EQ(vp.windowSizeMs, DepthMapViewportController::initialWindowMs);
    EXPECT_EQ(vp.endMs - vp.startMs, DepthMapViewportController::initialWindowMs);
    // No candle: the pan limit is the moment of the first window, which ends then.
    const QStringList init = log.lines().filter("[VIEWPORT] INIT DONE");
    // The window must be set up exactly once. Stopping here also keeps front() from being called
    // on an empty list.
    ASSERT_EQ(init.size(), 1);
    const QString line = init.front();
    // Takes the text after " end=" up to the next space. The oldest value below is read to the end
    // of the line, so it has to stay the last field there; text after it would make toLongLong()
    // return 0.
    const qint64 initEnd = line.section(" end=", 1).section(' ', 0, 0).toLongLong();
    EXPECT_EQ(line.section(" oldest=", 1).toLongLong(), initEnd);
    EXPECT_EQ(vp.oldestMs, initEnd);
    EXPECT_LE(vp.endMs, QDateTime::currentMSecsSinceEpoch());
    EXPECT_TRUE(s.btcEngine().isDisposed() == false);
    EXPECT_TRUE(waitUntil([&] { return statusText(s, "depth_map_status_word") == "Syncing"; }))
        << "connected, the book not synced";
    testing_support::saveScreenshot(&s, "depth_map_screen_waiting");
}

TEST_F(DepthMapScreenTest, StoredColumnsLiftTheCoverAndTheLiveBookTurnsTheStatusLive) {
    // The stored columns end two seconds before now. BTC and ETH get different counts, 300 and 50,
    // so the number in the status bar tells which instrument it counts.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    stored->snapshots["BTCUSDT"] = storedBook(300, now - 2000, 60000);
    stored->snapshots["ETHUSDT"] = storedBook(50, now - 2000, 3000);
    klines["BTCUSDT"] = 120;
    klines["ETHUSDT"] = 120;
    btc.diff({{59999.5, 2}, {59999, 3}}, {{60000.5, 1.5}, {60001, 4}});
    eth.diff({{2999.9, 10}}, {{3000.1, 12}});
    // Slow enough for the loading cover to be drawn and seen before the columns arrive.
    stored->delayMs = 300;
    DepthMapScreen &s = open();
    ASSERT_TRUE(waitUntil([&] { return coverText(s) == "Loading market data..."; }));
    EXPECT_TRUE(s.frame()->loadingCover()->findChild<QWidget *>("depth_map_cover_load")->isVisible());
    testing_support::saveScreenshot(&s, "depth_map_screen_loading");
    // Checked before runStartup(), with the book still down: the stored columns alone must lift
    // the cover.
    ASSERT_TRUE(waitUntil([&] { return !s.frame()->loadingCover()->isVisible(); }));
    EXPECT_EQ(statusText(s, "depth_map_snapshots"), "300 snapshots");
    ASSERT_TRUE(runStartup());
    // The 4 h window gives way at once to the one the candle width gives over the chart's width.
    const DepthMapViewportController &vp = s.viewport();
    EXPECT_EQ(vp.mode, DepthMapViewportMode::followLive);
    // A minute candle is 8 px wide, so the chart's width over 8 is the number of minutes shown. A
    // chart of 800 px would show 100 minutes, or 6,000,000 ms, well under the four hours of the
    // first window.
    EXPECT_EQ(vp.windowSizeMs, std::llround(s.chartWidth() / 8 * 60000));
    EXPECT_LT(vp.windowSizeMs, DepthMapViewportController::initialWindowMs);
    EXPECT_EQ(vp.oldestMs, s.btcEngine().candles()->front().time);
    EXPECT_EQ(s.chartWidth(), s.frame()->slotBox(DepthMapSlot::Chart)->width() - 64);

    bookUp = true;
    socket.closeClients(); // the client reconnects and the engines sync with the book now up
    ASSERT_TRUE(waitUntil([&] { return s.btcEngine().isSynced(); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return statusText(s, "depth_map_status_word") == "Live"; }));
    EXPECT_TRUE(s.frame()->statusBar()->findChild<QWidget *>("depth_map_recording")->isVisible());
    EXPECT_TRUE(statusText(s, "depth_map_recording_time").startsWith("REC "));
    EXPECT_TRUE(statusText(s, "depth_map_memory").startsWith("~"));
    EXPECT_FALSE(s._forwardLevels().isEmpty());
    EXPECT_GT(s.currentView().priceMax, s.currentView().priceMin);
    testing_support::saveScreenshot(&s, "depth_map_screen_live");
    s.setShowSettings(true);
    ASSERT_TRUE(waitUntil([&] { return s.settingsPanel()->isVisible(); }));
    testing_support::saveScreenshot(&s, "depth_map_screen_settings_panel");

    // The stand-in stops: Offline; it comes back: Live again.
    socket.setRefusing(true);
    // New connections are refused before the old ones are dropped; otherwise a quick reconnect
    // could hide the Offline state.
    socket.dropClients();
    ASSERT_TRUE(waitUntil([&] { return statusText(s, "depth_map_status_word") == "Offline"; }));
    socket.setRefusing(false);
    ASSERT_TRUE(waitUntil([&] { return statusText(s, "depth_map_status_word") == "Live"; }, 10000));
}

// A gap in the stream after the first sync: the last chart and the ladder stay, with a small mark in
// the screen's language, until the new snapshot; only the first sync shows the placeholder.
TEST_F(DepthMapScreenTest, AResyncAfterAGapKeepsTheLastChartAndLadderWithAMark) {
    // Set through the class, not on one engine, and before the screen opens. The shorter step lets
    // the refused snapshot be asked for again soon, so the test need not wait out the usual pause.
    OrderflowEngine::timing().syncRetryStep = 100ms;
    klines["BTCUSDT"] = 120;
    klines["ETHUSDT"] = 120;
    btc.diff({{59999.5, 2}, {59999, 3}}, {{60000.5, 1.5}, {60001, 4}});
    eth.diff({{2999.9, 10}}, {{3000.1, 12}});
    bookUp = true;
    DepthMapScreen &s = open();
    s.setLocale(QLocale(QLocale::Polish));
    ASSERT_TRUE(runStartup());
    DepthMapChart *chart = s.chart();
    auto *dom = static_cast<DomPanel *>(s.frame()->slotWidget(DepthMapSlot::Dom));
    ASSERT_TRUE(waitUntil([&] { return chart->showsLayers() && dom->ladder().synced; }, 10000));
    EXPECT_FALSE(s.resyncMark()->isVisible());
    // An update that follows on from the last one. Seeing it in the engine's book proves that the
    // stream is in step, so the gap that comes next is the one made below.
    socket.sendText(btc.diff({{59998, 1}}, {}));
    ASSERT_TRUE(waitUntil([&] { return s.btcEngine().orderbook().bids().contains(59998); }));

    bookUp = false;             // the new snapshot is refused for now
    btc.diff({{59997, 9}}, {}); // lost in transit
    // The script has moved on by two updates but only the second is sent, so its ids do not
    // continue from the engine's last one. The book was taken down first, or the resync could be
    // over before the mark is seen.
    socket.sendText(btc.diff({}, {{60002, 5}}));
    ASSERT_TRUE(waitUntil([&] { return s.btcEngine().isResyncing() && s.resyncMark()->isVisible(); }));
    EXPECT_EQ(s.resyncMark()->text(), "Ponowna synchronizacja arkusza zleceń…");
    pump(300); // several frames of the screen
    EXPECT_TRUE(chart->showsLayers());
    EXPECT_FALSE(chart->placeholder()->isVisible());
    EXPECT_FALSE(chart->visibleColumns().isEmpty());
    EXPECT_TRUE(dom->ladder().synced) << "the ladder keeps the last book";
    testing_support::saveScreenshot(&s, "depth_map_screen_resyncing_pl");
    s.setLocale(QLocale(QLocale::English));
    // The mark is already showing when the language changes, so its text must be replaced in
    // place.
    ASSERT_TRUE(waitUntil([&] { return s.resyncMark()->text() == "Resyncing the order book…"; }));
    testing_support::saveScreenshot(&s, "depth_map_screen_resyncing_en");

    bookUp = true;
    ASSERT_TRUE(waitUntil([&] { return s.btcEngine().isSynced(); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return !s.resyncMark()->isVisible(); }));
    EXPECT_TRUE(chart->showsLayers());
    // The script counts the lost update too. Equal ids mean that the new snapshot has brought the
    // engine past the gap.
    EXPECT_EQ(s.btcEngine().orderbook().lastUpdateId(), btc.lastId());
}

TEST_F(DepthMapScreenTest, SwitchingToEthDuringTheLoadBootstrapsFromEth) {
    // Only ETH is given candles. Whatever the viewport takes from candles can then come from no
    // other engine.
    klines["ETHUSDT"] = 30;
    klinesDelayMs = 200;
    DepthMapScreen &s = open();
    // The switch has to fall inside the load, and the 200 ms delay on the candles holds this stage
    // open long enough for it.
    ASSERT_TRUE(waitUntil([&] { return s.loadingStatus() == "Loading trade history..."; }));
    s.setSymbol(DepthMapScreen::ethSymbol);
    ASSERT_TRUE(runStartup());
    // With BTC empty, the oldest time checked below cannot be BTC's by chance.
    ASSERT_TRUE(s.btcEngine().candles()->empty());
    ASSERT_EQ(s.ethEngine().candles()->size(), 30u);
    EXPECT_EQ(s.viewport().oldestMs, s.ethEngine().candles()->front().time);
    EXPECT_NE(s.viewport().windowSizeMs, DepthMapViewportController::initialWindowMs);
    s.setSymbol("XRPUSDT");
    EXPECT_EQ(s.symbol(), DepthMapScreen::ethSymbol) << "an unknown instrument is ignored";
}

TEST_F(DepthMapScreenTest, EventsOfTheHiddenEngineCauseNothing) {
    klines["BTCUSDT"] = 10;
    depthDelayMs = 60000; // the shown engine waits for its book without a word
    DepthMapScreen &s = open();
    ASSERT_TRUE(runStartup());
    // A trade sent before the client is connected would reach no one, so the connection is awaited
    // first.
    ASSERT_TRUE(waitUntil([&] { return socket.openClients() == 1; }));
    // A static window: only the active engine's events refresh.
    s.viewport().mode = DepthMapViewportMode::staticView;
    // Lets refreshes still pending from the start-up run out before the count is taken.
    pump(250);
    // A marker no real time would equal. A refresh writes the first candle's time here, as the end
    // of this test shows, so the marker survives only if none happens.
    s.viewport().oldestMs = 42;
    const int refreshes = s.refreshCount();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < 20; ++i)
        socket.sendText(tradeFrame("ethusdt@aggTrade", "ETHUSDT", 3000 + i, 0.5, now + i, false));
    ASSERT_TRUE(waitUntil([&] { return s.ethEngine().trades().size() == 20; }));
    // The trades have arrived by now; the pause spans more than two 100 ms beats, time enough for
    // a wrong refresh to show up.
    pump(250);
    EXPECT_EQ(s.refreshCount(), refreshes);
    EXPECT_EQ(s.viewport().oldestMs, 42);

    // The shown engine's burst is served by the beat: a refresh or two, not one per trade.
    for (int i = 0; i < 50; ++i)
        socket.sendText(tradeFrame("btcusdt@aggTrade", "BTCUSDT", 60000 + i, 0.1, now + i, false));
    ASSERT_TRUE(waitUntil([&] { return s.btcEngine().trades().size() == 50; }));
    ASSERT_TRUE(waitUntil([&] { return s.refreshCount() > refreshes; }));
    pump(250);
    // Six is an allowance for a slow machine. One refresh per trade would give about 50.
    EXPECT_LE(s.refreshCount() - refreshes, 6);
    EXPECT_EQ(s.viewport().oldestMs, s.btcEngine().candles()->front().time);
}

TEST_F(DepthMapScreenTest, ClosingDuringTheTradeHistoryStartsNothingAndReleasesInOrder) {
    klines["BTCUSDT"] = 10;
    // Holds the candle request open for 400 ms, so the screen can be destroyed while the load is
    // waiting for it.
    klinesDelayMs = 400;
    LogCapture log;
    DepthMapScreen &s = open();
    ASSERT_TRUE(waitUntil([&] { return s.loadingStatus() == "Loading trade history..."; }));
    screen.reset();
    // Longer than the 400 ms delay, so the late reply would be due within it and a load that
    // carried on would leave its lines in the log.
    pump(700);
    EXPECT_FALSE(log.contains("[DEPTHMAP-UI] Starting live engines..."));
    EXPECT_FALSE(log.contains("[DEPTHMAP-UI] Startup complete"));
    EXPECT_FALSE(log.contains("[DEPTHMAP] Syncing BTCUSDT..."));
    // Index of the first log line with this text, or -1. Because the first index must be at least
    // 0 and each later one must be greater, a missing line fails the checks as surely as a wrong
    // order.
    const auto at = [&](const QString &text) {
        for (int i = 0; i < log.lines().size(); ++i)
            if (log.lines()[i].contains(text))
                return i;
        return -1;
    };
    const int btcClosed = at("[STREAM] BTCUSDT stateStream closing");
    const int ethClosed = at("[STREAM] ETHUSDT stateStream closing");
    const int clientClosed = at("[STREAM] DEPTHMAP WS dispose");
    ASSERT_GE(btcClosed, 0);
    EXPECT_LT(btcClosed, ethClosed);
    EXPECT_LT(ethClosed, clientClosed);
}

TEST_F(DepthMapScreenTest, TheStripsSlidersSurviveARestartAndReturnTheViewToLive) {
    klines["BTCUSDT"] = 60;
    DepthMapScreen &s = open();
    ASSERT_TRUE(runStartup());
    // Leaves the live view on purpose, so that the return to it after a slider moves can be
    // observed.
    s.viewport().mode = DepthMapViewportMode::staticView;
    // Several movements in one turn share one write of the last of them.
    s.sliderRow()->intensity()->slider()->setValue(DepthMapSlider::scaleSteps / 4);
    s.sliderRow()->orderFilter()->slider()->setValue(DepthMapSlider::scaleSteps / 5);
    s.sliderRow()->orderFilter()->slider()->setValue(DepthMapSlider::scaleSteps / 2);
    EXPECT_EQ(s.viewport().mode, DepthMapViewportMode::followLive) << "a settings change goes live";
    // A quarter of the way along a range from 0.1 to 1.0: 0.1 + 0.9 / 4 = 0.325. For the filter
    // the later position, the middle, must win over the fifth set just before it.
    EXPECT_NEAR(s.settings().heatmapIntensity, 0.325, 1e-9);
    EXPECT_EQ(s.settings().orderSizeFilter, 25);
    // The write happens in a later turn of the event loop, so the stored value is polled. It is
    // kept as a double although the setting compares as a whole number.
    ASSERT_TRUE(waitUntil([&] { return Preferences::instance().getDouble("bm_orderFilter") == 25.0; }));
    // The panel's rows change the same two fields.
    s.setShowSettings(true);
    ASSERT_TRUE(waitUntil([&] { return s.settingsPanel()->slider("Order filter")->valueText() == "25"; }));

    // Moved and closed in the same turn: the change is still written.
    s.sliderRow()->intensity()->slider()->setValue(DepthMapSlider::scaleSteps);
    // No event loop runs between the movement and this line, so the pending write must be
    // completed while the screen is being destroyed.
    screen.reset();
    DepthMapScreen &again = open();
    // The new screen takes its settings from the preferences after it opens, hence the wait before
    // the other values are read.
    ASSERT_TRUE(waitUntil([&] { return again.sliderRow()->intensity()->valueText() == "1.00"; }));
    EXPECT_EQ(again.sliderRow()->orderFilter()->valueText(), "25");
    EXPECT_EQ(again.settings().heatmapIntensity, 1.0);
}

TEST_F(DepthMapScreenTest, TheDocumentsFolderIsLeftAlone) {
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    // Must come before the documents path is asked for, as that path is derived from HOME.
    qputenv("HOME", home.path().toUtf8());
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Confirms that the redirection worked before anything is created, so the test never writes
    // into the user's real documents folder.
    ASSERT_TRUE(documents.startsWith(home.path())) << documents.toStdString();
    // A folder with a .bin name beside a file of the same kind: neither may be removed.
    ASSERT_TRUE(QDir().mkpath(documents + "/old.bin"));
    for (const char *name : {"x.bin", "market_data.db", "market_data.db.bak"}) {
        QFile f(documents + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    LogCapture log;
    open();
    ASSERT_TRUE(runStartup());
    qputenv("HOME", savedHome);
    // The full listing is compared, in name order, so a file that was removed and one that was
    // added would both be noticed.
    EXPECT_EQ(QDir(documents).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"market_data.db", "market_data.db.bak", "old.bin", "x.bin"}));
    EXPECT_FALSE(log.contains("Deleted legacy cache"));
}
