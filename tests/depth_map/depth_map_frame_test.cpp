#include "core/clock.h"
#include "engine_test_support.h"
#include "features/depth_map/data/binance_ws_service.h"
#include "features/depth_map/presentation/depth_map_frame.h"
#include "test_support.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

using namespace depth_map;
using testing_support::pump;
using testing_support::saveScreenshot;

namespace {

constexpr qint64 frameNowMs = 1765000000000;

class DepthMapFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = std::make_unique<DepthMapFrame>();
        frame->resize(1600, 900);
    }

    QString text(const char *name) const {
        auto *label = frame->findChild<QLabel *>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<none>");
    }
    bool shows(const char *name) const {
        auto *widget = frame->findChild<QWidget *>(QString::fromLatin1(name));
        return widget && widget->isVisibleTo(frame.get());
    }
    QColor dot(const char *name) const {
        return frame->findChild<QWidget *>(QString::fromLatin1(name))->property("colour").value<QColor>();
    }
    // The status bar's items left to right, as shown.
    QStringList statusTexts() const {
        QStringList found;
        for (const char *name : {"depth_map_status_word", "depth_map_recording_time", "depth_map_snapshots",
                                 "depth_map_loading_text", "depth_map_synthetic_text", "depth_map_memory"}) {
            auto *label = frame->findChild<QLabel *>(QString::fromLatin1(name));
            if (label && label->isVisibleTo(frame.get()))
                found << label->text();
        }
        return found;
    }
    // Every slot holds a box labelled with its name, as the screen's parts will.
    void labelSlots() {
        const struct {
            DepthMapSlot slot;
            const char *name;
        } slots[] = {{DepthMapSlot::Toolbar, "toolbar"},       {DepthMapSlot::SliderRow, "sliders"},
                     {DepthMapSlot::TradingPanel, "trading"},  {DepthMapSlot::Chart, "chart"},
                     {DepthMapSlot::VolumeProfile, "profile"}, {DepthMapSlot::CvdPanel, "volume delta"},
                     {DepthMapSlot::CvdGauge, "gauge"},        {DepthMapSlot::Dom, "order book"},
                     {DepthMapSlot::InsightPanel, "insights"}};
        for (const auto &s : slots) {
            auto *label = new QLabel(QString::fromLatin1(s.name));
            label->setAlignment(Qt::AlignCenter);
            label->setStyleSheet(QStringLiteral("color: #8899AA; border: 1px solid #33445566; font-size: 11px;"));
            frame->setSlotWidget(s.slot, label);
        }
    }
    QSize boxSize(DepthMapSlot slot) const { return frame->slotBox(slot)->size(); }

    std::unique_ptr<DepthMapFrame> frame;
};

DepthMapFrameStatus liveStatus() {
    DepthMapFrameStatus s;
    s.connected = true;
    s.synced = true;
    s.recording = true;
    s.recordingSec = 725;
    s.columnCount = 7250;
    s.memoryKb = 17330;
    s.startupComplete = true;
    return s;
}

} // namespace

TEST_F(DepthMapFrameTest, TheStatusBarShowsTheStreamTheRecordingAndTheBuffer) {
    const struct {
        const char *name;
        DepthMapFrameStatus status;
        QStringList texts;
    } cases[] = {
        {"under a minute",
         [] {
             auto s = liveStatus();
             s.recordingSec = 59;
             return s;
         }(),
         {"Live", "REC 59s", "7250 snapshots", "~17330 KB"}},
        {"a minute",
         [] {
             auto s = liveStatus();
             s.recordingSec = 60;
             return s;
         }(),
         {"Live", "REC 1m 0s", "7250 snapshots", "~17330 KB"}},
        {"past the hour, no hours",
         [] {
             auto s = liveStatus();
             s.recordingSec = 3725;
             return s;
         }(),
         {"Live", "REC 62m 5s", "7250 snapshots", "~17330 KB"}},
        {"right after the bootstrap",
         [] {
             auto s = liveStatus();
             s.recordingSec = 0;
             s.columnCount = 120;
             s.syntheticCount = 120;
             s.hasSynthetic = true;
             s.memoryKb = 28;
             return s;
         }(),
         {"Live", "REC 0s", "0 snapshots", "+120 synth", "~28 KB"}},
        {"loading the history, not yet recording",
         [] {
             DepthMapFrameStatus s;
             s.connected = true;
             s.isLoadingHistory = true;
             s.historyProgress = 0.999;
             return s;
         }(),
         {"Syncing", "0 snapshots", "Loading 99%", "~0 KB"}},
        {"offline", DepthMapFrameStatus{}, {"Offline", "0 snapshots", "~0 KB"}},
    };
    for (const auto &c : cases) {
        frame->refresh(DepthMapFrameLayout{}, c.status);
        EXPECT_EQ(statusTexts(), c.texts) << c.name;
        EXPECT_EQ(shows("depth_map_recording_dot"), c.status.recording) << c.name;
    }
    // The gestures in plain words, large and light enough to read on the dark strip.
    EXPECT_EQ(text("depth_map_help"), "Wheel: zoom time  ·  Alt+wheel: zoom price  ·  Drag: move  ·  "
                                      "Drag an axis: zoom it  ·  Double-click: reset");
    auto *help = frame->findChild<QLabel *>("depth_map_help");
    EXPECT_GE(help->font().pixelSize(), 10);
    EXPECT_GE(help->palette().color(QPalette::WindowText).alphaF(), 0.5);

    const struct {
        double progress;
        int percent;
    } percents[] = {{0, 0}, {0.29, 29}, {0.5, 50}, {0.999, 99}, {1, 100}, {1.7, 100}, {-0.2, 0}};
    for (const auto &p : percents)
        EXPECT_EQ(DepthMapFrame::percentOf(p.progress), p.percent) << p.progress;
    EXPECT_EQ(DepthMapFrame::recordingText(-3), "0s") << "a clock set back";
}

TEST_F(DepthMapFrameTest, TheDotAndWordFollowTheStreamAndTheBook) {
    const struct {
        bool connected, synced;
        const char *word;
        quint32 colour;
    } cases[] = {{false, false, "Offline", 0xFFCC2222},
                 {false, true, "Offline", 0xFFCC2222},
                 {true, false, "Syncing", 0xFFBB9900},
                 {true, true, "Live", 0xFF00AA44}};
    for (const auto &c : cases) {
        DepthMapFrameStatus s;
        s.connected = c.connected;
        s.synced = c.synced;
        frame->refresh(DepthMapFrameLayout{}, s);
        EXPECT_EQ(text("depth_map_status_word"), c.word) << c.connected << c.synced;
        EXPECT_EQ(dot("depth_map_status_dot").rgba(), c.colour) << c.connected << c.synced;
    }
}

TEST_F(DepthMapFrameTest, TheEngineFiguresReachTheStatusBar) {
    qint64 clockMs = frameNowMs;
    Clock::setForTesting([&clockMs] { return clockMs; });
    BinanceWsService client;
    {
        OrderflowEngine engine(QStringLiteral("BTCUSDT"), client);
        frame->refresh(DepthMapFrameLayout{}, DepthMapFrameStatus::of(engine, false, false, "Initializing..."));
        EXPECT_EQ(statusTexts(), (QStringList{"Offline", "0 snapshots", "~0 KB"})) << "an empty engine";
        EXPECT_TRUE(shows("depth_map_cover"));

        // A full hour of columns of 50 bids and 50 asks: 36000 x 2448 / 1024, the fraction dropped.
        OrderflowEngineTestProbe probe{engine};
        HeatmapLevels levels(100, HeatmapLevel{60000, 1});
        for (int i = 0; i < 36000; ++i)
            probe.addHistoryColumn(HeatmapColumn{frameNowMs - (36000 - i) * 100, levels, false});
        const DepthMapFrameStatus s = DepthMapFrameStatus::of(engine, true, true, QString());
        EXPECT_EQ(s.memoryKb, 86062);
        frame->refresh(DepthMapFrameLayout{}, s);
        EXPECT_EQ(statusTexts(), (QStringList{"Syncing", "36000 snapshots", "~86062 KB"}));
        EXPECT_FALSE(shows("depth_map_cover"));
    }
    Clock::setForTesting(nullptr);
}

TEST_F(DepthMapFrameTest, TheCoverSaysWhatTheStartUpDoesUntilTheFirstColumn) {
    const struct {
        const char *name;
        bool loading, startupComplete;
        const char *status;
        const char *message;
    } cases[] = {
        {"start-up step", false, false, "Loading depth data...", "Loading depth data..."},
        {"history load before everything", true, true, "Loading trade history...", "Loading market data..."},
        {"history load during start-up", true, false, "Loading depth data...", "Loading market data..."},
        {"start-up done, nothing yet", false, true, "Loading trade history...", "Waiting for market data..."},
    };
    for (const auto &c : cases) {
        DepthMapFrameStatus s;
        s.isLoadingHistory = c.loading;
        s.historyProgress = 0.424;
        s.startupComplete = c.startupComplete;
        s.loadingStatus = QString::fromLatin1(c.status);
        frame->refresh(DepthMapFrameLayout{}, s);
        EXPECT_TRUE(shows("depth_map_cover")) << c.name;
        EXPECT_EQ(text("depth_map_cover_message"), c.message) << c.name;
        EXPECT_EQ(shows("depth_map_cover_progress"), c.loading) << c.name;
        EXPECT_EQ(shows("depth_map_cover_percent"), c.loading) << c.name;
        if (c.loading) {
            EXPECT_EQ(text("depth_map_cover_percent"), "42%");
            EXPECT_DOUBLE_EQ(frame->findChild<QWidget *>("depth_map_cover_progress")->property("value").toDouble(),
                             0.424);
        }
    }
    EXPECT_EQ(DepthMapFrameStatus{}.loadingStatus, "Initializing...");

    // The first column (live, stored or synthetic) lifts it; an engine without one brings it back.
    DepthMapFrameStatus withColumn = liveStatus();
    frame->refresh(DepthMapFrameLayout{}, withColumn);
    EXPECT_FALSE(shows("depth_map_cover"));
    DepthMapFrameStatus otherEngine;
    otherEngine.connected = true;
    otherEngine.startupComplete = true;
    frame->refresh(DepthMapFrameLayout{}, otherEngine);
    EXPECT_TRUE(shows("depth_map_cover"));
    EXPECT_EQ(text("depth_map_cover_message"), "Waiting for market data...");
}

TEST_F(DepthMapFrameTest, PanelsTakeTheirSizesAndTheGaugeLinesUpUnderTheProfile) {
    labelSlots();
    frame->show();
    DepthMapFrameLayout layout;
    frame->refresh(layout, liveStatus());
    pump(20);
    EXPECT_EQ(boxSize(DepthMapSlot::Toolbar), QSize(1600, 36));
    EXPECT_EQ(boxSize(DepthMapSlot::SliderRow), QSize(1600, 28));
    EXPECT_FALSE(shows("depth_map_trading_slot"));
    EXPECT_FALSE(shows("depth_map_insight_slot"));
    EXPECT_EQ(boxSize(DepthMapSlot::Dom).width(), 190);
    EXPECT_EQ(boxSize(DepthMapSlot::VolumeProfile).width(), 280);
    EXPECT_EQ(boxSize(DepthMapSlot::CvdGauge), QSize(280, 100));
    EXPECT_EQ(boxSize(DepthMapSlot::CvdPanel), QSize(1600 - 190 - 280, 100));
    EXPECT_EQ(boxSize(DepthMapSlot::Chart), QSize(1600 - 190 - 280, 900 - 36 - 28 - 100 - 20));
    EXPECT_EQ(frame->statusBar()->geometry(), QRect(0, 880, 1600, 20));
    saveScreenshot(frame.get(), "depth_map_frame_defaults");

    layout.showTradingPanel = true;
    layout.showAiPanel = true;
    layout.domWidth = 220;
    layout.aiWidth = 240;
    layout.showVolumeProfile = false;
    layout.cvdHeight = 130;
    frame->refresh(layout, liveStatus());
    pump(20);
    EXPECT_EQ(boxSize(DepthMapSlot::TradingPanel).width(), 160);
    EXPECT_EQ(frame->slotBox(DepthMapSlot::TradingPanel)->x(), 0);
    EXPECT_EQ(boxSize(DepthMapSlot::Dom).width(), 220);
    EXPECT_EQ(boxSize(DepthMapSlot::InsightPanel).width(), 240);
    EXPECT_EQ(frame->slotBox(DepthMapSlot::InsightPanel)->geometry().right(), 1599) << "the insight panel last";
    EXPECT_FALSE(shows("depth_map_profile_slot"));
    EXPECT_EQ(boxSize(DepthMapSlot::CvdGauge), QSize(100, 130)) << "alone, the gauge keeps 100 px";
    EXPECT_EQ(boxSize(DepthMapSlot::Chart).width(), 1600 - 160 - 220 - 240);
    saveScreenshot(frame.get(), "depth_map_frame_all_side_panels");

    layout.showCvdGauge = false;
    frame->refresh(layout, liveStatus());
    pump(20);
    EXPECT_FALSE(shows("depth_map_gauge_slot"));
    EXPECT_EQ(boxSize(DepthMapSlot::CvdPanel).width(), 1600 - 160 - 220 - 240);
    layout.showCvd = false;
    layout.showDom = false;
    layout.showTradingPanel = false;
    layout.showAiPanel = false;
    frame->refresh(layout, liveStatus());
    pump(20);
    EXPECT_FALSE(shows("depth_map_cvd_row"));
    EXPECT_EQ(boxSize(DepthMapSlot::Chart), QSize(1600, 900 - 36 - 28 - 20));
    saveScreenshot(frame.get(), "depth_map_frame_chart_only");

    // A part handed in again replaces the one before.
    QPointer<QWidget> first = frame->slotWidget(DepthMapSlot::Chart);
    frame->setSlotWidget(DepthMapSlot::Chart, new QLabel(QStringLiteral("chart 2")));
    EXPECT_TRUE(first.isNull());
    frame->setSlotWidget(DepthMapSlot::Chart, nullptr);
    EXPECT_EQ(frame->slotWidget(DepthMapSlot::Chart), nullptr);
}

TEST(DepthMapPanelWidths, ThePanelsGiveWaySoTheChartKeepsItsRoom) {
    DepthMapFrameLayout all; // the ladder and the profile on by default
    all.showTradingPanel = true;
    all.showAiPanel = true;
    using W = DepthMapPanelWidths;
    const struct {
        const char *name;
        int row;
        W widths; // trading, ladder, insights, profile
    } cases[] = {
        {"room for everything", 1600, {160, 190, 200, 280}},
        {"1280: each gives the same share above its floor", 1280, {152, 175, 181, 258}},
        {"1030: the insights close first", 1030, {157, 185, 0, 274}},
        {"800: then the trading panel", 800, {0, 161, 0, 238}},
        {"600: then the profile", 600, {0, 190, 0, 0}},
        {"400: nothing but the chart", 400, {0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const W fitted = W::fit(all, c.row);
        EXPECT_EQ(fitted.trading, c.widths.trading);
        EXPECT_EQ(fitted.dom, c.widths.dom);
        EXPECT_EQ(fitted.insights, c.widths.insights);
        EXPECT_EQ(fitted.profile, c.widths.profile);
        EXPECT_GE(c.row - fitted.total(), std::min(c.row, W::chartRoom(c.row)));
    }
    // A panel set narrower than its floor keeps its own width; panels that are off take nothing.
    DepthMapFrameLayout narrow;
    narrow.domWidth = 100;
    narrow.showVolumeProfile = false;
    EXPECT_EQ(W::fit(narrow, 600), (W{0, 100, 0, 0}));
}

TEST_F(DepthMapFrameTest, WithEveryPanelOnTheChartKeepsAUsableWidth) {
    labelSlots();
    frame->show();
    DepthMapFrameLayout layout;
    layout.showTradingPanel = true;
    layout.showAiPanel = true;
    for (const QSize size : {QSize(1280, 720), QSize(1030, 720), QSize(800, 600)}) {
        SCOPED_TRACE(size.width());
        frame->resize(size);
        frame->refresh(layout, liveStatus());
        pump(20);
        EXPECT_GE(boxSize(DepthMapSlot::Chart).width(), DepthMapPanelWidths::minChart);
        const DepthMapPanelWidths &w = frame->panelWidths();
        EXPECT_EQ(shows("depth_map_insight_slot"), w.insights > 0);
        if (w.insights > 0)
            EXPECT_EQ(boxSize(DepthMapSlot::InsightPanel).width(), w.insights);
        EXPECT_EQ(boxSize(DepthMapSlot::CvdGauge).width(), w.profile > 0 ? w.profile : 100);
        // The status bar's help gives way only where the window is too narrow for it.
        auto *help = frame->findChild<QLabel *>(QStringLiteral("depth_map_help"));
        if (size.width() >= 1280)
            EXPECT_GE(help->width(), help->sizeHint().width());
        EXPECT_LE(frame->statusBar()->width(), size.width());
        saveScreenshot(frame.get(),
                       QStringLiteral("depth_map_frame_every_panel_%1x%2").arg(size.width()).arg(size.height()));
    }
    // Widening the window again gives the panels back.
    frame->resize(1600, 900);
    pump(20);
    EXPECT_EQ(boxSize(DepthMapSlot::InsightPanel).width(), 200);
    EXPECT_EQ(boxSize(DepthMapSlot::TradingPanel).width(), 160);
}

TEST_F(DepthMapFrameTest, ScreenshotsOfTheCoverAndTheLiveStatusBar) {
    labelSlots();
    frame->resize(1280, 720);
    frame->show();
    const struct {
        const char *file;
        bool loading, startupComplete;
        const char *status;
    } covers[] = {{"depth_map_cover_initializing", false, false, "Initializing..."},
                  {"depth_map_cover_loading_history", true, false, "Loading depth data..."},
                  {"depth_map_cover_waiting", false, true, "Loading trade history..."}};
    for (const auto &c : covers) {
        DepthMapFrameStatus s;
        s.connected = true;
        s.isLoadingHistory = c.loading;
        s.historyProgress = 0.63;
        s.startupComplete = c.startupComplete;
        s.loadingStatus = QString::fromLatin1(c.status);
        frame->refresh(DepthMapFrameLayout{}, s);
        pump(20);
        ASSERT_EQ(frame->loadingCover()->geometry(), frame->rect()) << c.file;
        saveScreenshot(frame.get(), QString::fromLatin1(c.file));
    }

    DepthMapFrameStatus live = liveStatus();
    live.columnCount = 600;
    live.syntheticCount = 120;
    live.hasSynthetic = true;
    live.recordingSec = 48;
    live.memoryKb = 1434;
    frame->refresh(DepthMapFrameLayout{}, live);
    pump(20);
    EXPECT_FALSE(frame->loadingCover()->isVisible());
    saveScreenshot(frame->statusBar(), "depth_map_status_bar_live");
    saveScreenshot(frame.get(), "depth_map_frame_live");
}
