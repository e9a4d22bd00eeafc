// The chart's kept frame against the whole picture of the same frame: live beats, pans by whole
// pixels and a zoom, on a screen whose engines are filled through their own steps on a set clock.

#include "core/clock.h"
#include "core/preferences.h"
#include "engine_test_support.h"
#include "features/depth_map/data/binance_ws_service.h"
#include "features/depth_map/domain/orderflow_engine.h"
#include "features/depth_map/presentation/depth_map_chart.h"
#include "features/depth_map/presentation/depth_map_screen.h"
#include "features/depth_map/presentation/depth_map_view_compute.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace depth_map;
using testing_support::waitUntil;

namespace {

constexpr double keptMid = 60000;
constexpr qint64 keptStart = 1'765'000'000'000;

qint64 &keptClock() {
    static qint64 now = keptStart;
    return now;
}

class NoHistory final : public OrderflowHistoryReader {
public:
    QCoro::Task<std::vector<OrderbookSnapshot>> fetchSnapshotBatch(QString, std::optional<qint64>) override {
        co_return std::vector<OrderbookSnapshot>{};
    }
    QCoro::Task<std::vector<AggTrade>> fetchTradeBatch(QString, std::optional<qint64>) override {
        co_return std::vector<AggTrade>{};
    }
};

// The book's depth at a price: one to five lots, in a pattern of its own on either side.
double keptDepth(double price, bool bid) {
    const int tick = int(std::lround(price * 2));
    return 1 + (bid ? (tick * 7) % 5 : (tick * 3) % 5);
}

// A dense book of half ticks whose best bid and ask start either side of the price's middle and then
// move with it (`BookWalk`).
DepthSnapshot keptBook() {
    DepthSnapshot s;
    s.lastUpdateId = 1;
    for (int i = 0; i < 200; ++i) {
        const double bid = keptMid + 19.5 - 0.5 * i;
        const double ask = keptMid + 20.5 + 0.5 * i;
        s.bids.emplace_back(bid, keptDepth(bid, true));
        s.asks.emplace_back(ask, keptDepth(ask, false));
    }
    return s;
}

// A market's walk inside the candles' range: a slow swing and a step of a few ticks.
double keptPrice(qint64 i) {
    return keptMid + 20 + 12 * std::sin(double(i) / 300) + 0.5 * double(i % 7);
}

// The best bid and ask moved to half a tick either side of the price: the levels between the old
// best and the new one leave the book or come back, as a market's differences move its top.
struct BookWalk {
    qint64 id = 2;
    double bid = keptMid + 19.5;
    void step(OrderflowEngineTestProbe &probe, double price) {
        const double next = std::round(std::clamp(price, keptMid + 6, keptMid + 34) * 2) / 2 - 0.5;
        if (next == bid)
            return;
        DepthUpdate d{probe.engine.symbol(), id, id, {}, {}, {}};
        ++id;
        // Bids above the new best go, asks at or above it come back (and the reverse going up).
        for (double p = std::min(bid, next) + 0.5; p <= std::max(bid, next); p += 0.5) {
            d.bids.emplace_back(p, next > bid ? keptDepth(p, true) : 0);
            d.asks.emplace_back(p + 0.5, next > bid ? 0 : keptDepth(p + 0.5, false));
        }
        bid = next;
        probe.depth(d);
    }
};

class KeptFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        Preferences::useDirectory(_store.path());
        keptClock() = keptStart;
        Clock::setForTesting([] { return keptClock(); });
        DepthMapScreen::Options options;
        options.historyReaderFactory = [] {
            return std::make_shared<NoHistory>();
        };
        screen = std::make_unique<DepthMapScreen>(options);
        screen->resize(1600, 900);
        ASSERT_TRUE(waitUntil([&] { return screen->startupComplete(); }, 20000));
        OrderflowEngine &engine = screen->btcEngine();
        OrderflowEngineTestProbe probe{engine};
        engine.setCandleInterval(std::chrono::minutes(1));
        probe.book().applySnapshot(keptBook());
        for (qint64 m = 0; m < 20; ++m)
            probe.aggregator().onTrade(AggTrade{engine.symbol(), keptMid + double(m % 30), 0.5,
                                                keptStart + m * 60'000, m % 2 == 0});
        // Twenty minutes of columns and trades through the engine's own steps, and enough moves of the
        // book's best prices to fill their list, which then drops its oldest.
        for (qint64 i = 0; i < 12'000; ++i) {
            keptClock() += 100;
            for (int d = 0; d < 3; ++d)
                walk.step(probe, keptPrice(i) + d);
            if (i % 3 == 0)
                probe.trade(AggTrade{engine.symbol(), keptPrice(i), 0.01 + 0.003 * double(i % 11), keptClock(),
                                     i % 2 == 0});
            probe.snapshot();
        }
        screen->_updateSetting([](const DepthMapSettings &old) {
            DepthMapSettings::Changes c;
            c.showFootprint = true;
            return old.copyWith(c);
        });
    }
    void TearDown() override {
        screen.reset();
        Clock::setForTesting(nullptr);
    }

    // The frame through the kept layers and drawn whole: how many chart pixels differ.
    int frameDiffers() {
        screen->refreshNow();
        {
            QPainter painter(&kept);
            screen->chart()->paintLayers(painter, QSizeF(kept.size()));
        }
        {
            QPainter painter(&whole);
            screen->chart()->paintFreshLayers(painter, QSizeF(whole.size()));
        }
        int off = 0;
        for (int y = 0; y < kept.height(); ++y) {
            const auto *a = reinterpret_cast<const QRgb *>(kept.constScanLine(y));
            const auto *b = reinterpret_cast<const QRgb *>(whole.constScanLine(y));
            for (int x = 0; x < kept.width(); ++x)
                off += a[x] != b[x] ? 1 : 0;
        }
        return off;
    }

    QTemporaryDir _store;
    std::unique_ptr<DepthMapScreen> screen;
    BookWalk walk;
    QImage kept{1600, 900, QImage::Format_ARGB32_Premultiplied};
    QImage whole{1600, 900, QImage::Format_ARGB32_Premultiplied};
};

TEST_F(KeptFrameTest, LiveBeatsPansAndAZoomShowTheWholePicture) {
    OrderflowEngine &engine = screen->btcEngine();
    OrderflowEngineTestProbe probe{engine};
    DepthMapViewportController &vp = screen->viewport();
    for (const qint64 minutes : {60, 15}) {
        SCOPED_TRACE(minutes);
        vp.windowSizeMs = minutes * 60'000;
        vp.goLive(view_compute::latestMs(engine, keptClock()));
        EXPECT_EQ(frameDiffers(), 0) << "first frame";
        // Live: a column a beat, a trade every other beat; the window follows the clock.
        int narrow = 0;
        int sceneNarrow = 0;
        for (qint64 beat = 0; beat < 80; ++beat) {
            keptClock() += 100;
            if (beat % 2 == 0)
                probe.trade(AggTrade{engine.symbol(), keptPrice(12'000 + beat), 0.02, keptClock(), beat % 4 == 0});
            for (int d = 0; d < 3; ++d)
                walk.step(probe, keptPrice(12'000 + beat) - d);
            probe.snapshot();
            vp.updateViewportOnNewTick(view_compute::latestMs(engine, keptClock()));
            EXPECT_EQ(frameDiffers(), 0) << "beat " << beat;
            narrow += screen->chart()->foregroundDrawnColumns() < 450 ? 1 : 0;
            sceneNarrow += screen->chart()->keptScene().lastDrawnPixelColumns() < 450 ? 1 : 0;
        }
        // A beat draws the live edge of the foreground, not the plot; a new footprint candle, a dot
        // larger than the largest (which scales them all) or a new price range draws it whole.
        EXPECT_GE(narrow, 70);
        // And the scene is composed again where they drew, not whole.
        EXPECT_GE(sceneNarrow, 70);
        // Dragged by whole pixels into the past and back.
        screen->_onPanStart(QPointF(400, 300), 1600, 900);
        for (int step = 0; step < 10; ++step) {
            screen->_onPanUpdate(QPointF(step < 5 ? 3 : -2, 0), 1600 - 64);
            EXPECT_EQ(frameDiffers(), 0) << "pan step " << step;
            // The first drag leaves the live view, whose end the viewport then holds within a quarter
            // window of the present: a move of its own.
            if (step > 0)
                EXPECT_LT(screen->chart()->cellLayer().lastDrawnPixelColumns(), 40) << "pan step " << step;
        }
        screen->_onPanEnd();
    }
}

} // namespace
