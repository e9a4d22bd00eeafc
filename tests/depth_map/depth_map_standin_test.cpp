// The heat-map screen against the local stand-in of the exchange that scripts/run starts: from
// "Syncing BTCUSDT..." to the live chart with candles, trades, the book and the toolbar's figures,
// then every side panel on (ladder, insight cards, delta strip and gauge, profile, trading panel),
// on both instruments, and the cards kept when the stand-in stops. Stored history stays empty
// here (it needs the back end).
#include "core/preferences.h"
#include "fake_exchange.h"
#include "features/depth_map/data/binance_ws_service.h"
#include "features/depth_map/data/orderflow_history_reader.h"
#include "features/depth_map/domain/orderflow_engine.h"
#include "features/depth_map/presentation/ai_panel.h"
#include "features/depth_map/presentation/cvd_gauge.h"
#include "features/depth_map/presentation/depth_map_chart.h"
#include "features/depth_map/presentation/depth_map_frame.h"
#include "features/depth_map/presentation/depth_map_screen.h"
#include "features/depth_map/presentation/depth_map_toolbar.h"
#include "features/depth_map/presentation/dom_panel.h"
#include "features/depth_map/presentation/trading_panel.h"
#include "test_support.h"

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace depth_map;
using testing_support::pump;
using testing_support::waitUntil;

namespace {

class NoStoredHistory final : public OrderflowHistoryReader {
public:
    QCoro::Task<std::vector<OrderbookSnapshot>> fetchSnapshotBatch(QString, std::optional<qint64>) override {
        co_return std::vector<OrderbookSnapshot>{};
    }
    QCoro::Task<std::vector<AggTrade>> fetchTradeBatch(QString, std::optional<qint64>) override {
        co_return std::vector<AggTrade>{};
    }
};

} // namespace

TEST(DepthMapStandin, TheScreenSyncsWithTheStandinAndShowsTheLiveChart) {
    const QString program = qEnvironmentVariable("ORVANTA_EXCHANGE_STANDIN");
    ASSERT_FALSE(program.isEmpty()) << "ORVANTA_EXCHANGE_STANDIN is not set";
    QTemporaryDir dir;
    QProcess standin;
    standin.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    standin.start(program, {"--port-file", dir.filePath("ports")});
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(dir.filePath("ports")); }, 10000));
    QFile ports(dir.filePath("ports"));
    ASSERT_TRUE(ports.open(QIODevice::ReadOnly));
    QStringList env;
    for (const QByteArray &line : ports.readAll().split('\n')) {
        if (line.startsWith("WS_PORT="))
            env << QStringLiteral("FUTURES_WS_BASE_URL=ws://127.0.0.1:") + QString::fromUtf8(line.mid(8));
        if (line.startsWith("REST_PORT="))
            env << QStringLiteral("FUTURES_REST_BASE_URL=http://127.0.0.1:") + QString::fromUtf8(line.mid(10));
    }
    ASSERT_EQ(env.size(), 2);

    testing_support::TemporaryPreferences prefs;
    {
        depth_map_testing::ExchangeEnvironment environment(env);
        DepthMapScreen::Options options;
        options.historyReaderFactory = [] {
            return std::make_shared<NoStoredHistory>();
        };
        DepthMapScreen screen(options);
        screen.resize(1600, 900);
        screen.show();
        DepthMapChart *chart = screen.chart();
        QStringList placeholders;
        ASSERT_TRUE(waitUntil(
            [&] {
                const QString text = chart->placeholderText()->text();
                if (!chart->showsLayers() && (placeholders.isEmpty() || placeholders.back() != text))
                    placeholders << text;
                return screen.startupComplete() && chart->showsLayers() && !screen.btcEngine().columns().empty();
            },
            30000));
        EXPECT_TRUE(placeholders.contains("Syncing BTCUSDT...")) << placeholders.join(" | ").toStdString();
        EXPECT_FALSE(chart->placeholder()->isVisible());
        EXPECT_EQ(screen.btcEngine().candles()->size(), 240u) << "four hours of minute candles";
        EXPECT_GT(screen.btcEngine().trades().size(), 4000u) << "the stand-in's past trades";
        ASSERT_TRUE(waitUntil([&] { return !screen.frame()->loadingCover()->isVisible(); }));

        auto *toolbar = static_cast<DepthMapToolbar *>(screen.frame()->slotWidget(DepthMapSlot::Toolbar));
        ASSERT_TRUE(waitUntil([&] { return toolbar->priceValue()->text() != "---"; }));
        EXPECT_GT(toolbar->priceValue()->text().toDouble(), 10000) << "BTC";
        EXPECT_NE(toolbar->spreadValue()->text(), "-");
        EXPECT_FALSE(chart->layerTrades().isEmpty());
        EXPECT_FALSE(chart->visibleColumns().isEmpty());
        // A few seconds of live book, then the last half hour.
        pump(3000);
        screen.setCandleWidth(50);
        screen._applyZoom();
        QTest::mouseMove(chart, QPoint(chart->width() / 2, chart->height() / 3));
        pump(300);
        testing_support::saveScreenshot(&screen, "depth_map_standin_btc");

        // Every side panel on: the ladder follows the book, the stand-in's phases bring insights.
        QTest::mouseClick(toolbar->control("depth_map_toggle_TRD"), Qt::LeftButton);
        QTest::mouseClick(toolbar->control("depth_map_toggle_AI"), Qt::LeftButton);
        auto *dom = static_cast<DomPanel *>(screen.frame()->slotWidget(DepthMapSlot::Dom));
        auto *ai = static_cast<AiPanel *>(screen.frame()->slotWidget(DepthMapSlot::InsightPanel));
        auto *trading = static_cast<TradingPanel *>(screen.frame()->slotWidget(DepthMapSlot::TradingPanel));
        auto *gauge = static_cast<CvdGauge *>(screen.frame()->slotWidget(DepthMapSlot::CvdGauge));
        ASSERT_TRUE(waitUntil([&] { return ai->isVisible() && trading->isVisible(); }));
        EXPECT_EQ(ai->statusWord()->text(), "LIVE");
        ASSERT_TRUE(waitUntil([&] { return !ai->cards().isEmpty(); }, 60000)) << "no insight from the stand-in";
        EXPECT_TRUE(dom->list()->isVisible());
        EXPECT_EQ(dom->ladder().bids.size(), 18u);
        EXPECT_EQ(dom->ladder().asks.size(), 18u);
        // The live book moves between the panel's beats: the ladder catches up within one.
        EXPECT_TRUE(waitUntil([&] { return dom->ladder().bestBid == screen.btcEngine().orderbook().bestBid(); }, 5000))
            << dom->ladder().bestBid << " against " << screen.btcEngine().orderbook().bestBid();
        EXPECT_EQ(trading->assetText()->text(), "BTC");
        EXPECT_NE(trading->priceValue()->text(), "---");
        pump(300);
        testing_support::saveScreenshot(&screen, "depth_map_standin_all_panels_btc");

        QTest::mouseClick(toolbar->control("depth_map_chip_ETH"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] {
            const double price = toolbar->priceValue()->text().toDouble();
            return price > 0 && price < 10000 && chart->showsLayers();
        }));
        ASSERT_TRUE(waitUntil([&] { return trading->symbolText()->text() == "ETHUSDT" && dom->ladder().synced; }));
        EXPECT_EQ(trading->assetText()->text(), "ETH");
        EXPECT_LT(dom->ladder().bestBid, 10000);
        pump(300);
        testing_support::saveScreenshot(&screen, "depth_map_standin_eth");

        QTest::mouseClick(toolbar->control("depth_map_toggle_VP"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return gauge->width() == 100; }));
        pump(300);
        testing_support::saveScreenshot(&screen, "depth_map_standin_eth_vp_off");

        // The stand-in stops: "OFF", and the cards stay.
        const int cards = int(ai->cards().size());
        standin.terminate();
        standin.waitForFinished(5000);
        ASSERT_TRUE(waitUntil([&] { return ai->statusWord()->text() == "OFF"; }, 10000));
        // An insight of the data received before the stop may still join them; none is taken away.
        EXPECT_GE(ai->cards().size(), cards);
        testing_support::saveScreenshot(&screen, "depth_map_standin_stopped");
    }
    standin.terminate();
    standin.waitForFinished(5000);
}
