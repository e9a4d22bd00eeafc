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
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace depth_map;
using testing_support::pump;
using testing_support::waitUntil;

namespace {

// The stand-in program on free ports, with the given options; its addresses as environment lines.
struct RunningStandin {
    QTemporaryDir dir;
    QProcess process;
    QStringList env;
    QString rest;

    explicit RunningStandin(const QStringList &options = {}) {
        const QString program = qEnvironmentVariable("ORVANTA_EXCHANGE_STANDIN");
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, QStringList{"--port-file", dir.filePath("ports")} + options);
        if (!waitUntil([&] { return QFile::exists(dir.filePath("ports")); }, 10000))
            return;
        QFile ports(dir.filePath("ports"));
        ports.open(QIODevice::ReadOnly);
        for (const QByteArray &line : ports.readAll().split('\n')) {
            if (line.startsWith("WS_PORT="))
                env << QStringLiteral("FUTURES_WS_BASE_URL=ws://127.0.0.1:") + QString::fromUtf8(line.mid(8));
            if (line.startsWith("REST_PORT=")) {
                rest = QStringLiteral("http://127.0.0.1:") + QString::fromUtf8(line.mid(10));
                env << QStringLiteral("FUTURES_REST_BASE_URL=") + rest;
            }
        }
    }
    ~RunningStandin() {
        process.terminate();
        process.waitForFinished(5000);
    }
};

struct Answer {
    int status = 0;
    QByteArray body;
    QByteArray retryAfter;
};

Answer get(const QString &url) {
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(QUrl(url)));
    waitUntil([&] { return reply->isFinished(); }, 10000);
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
                  reply->rawHeader("Retry-After")};
    delete reply;
    return answer;
}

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

// The stand-in's REST reads keep the exchange's rules: at most 1,000 trades a request, no start/end
// window of an hour or more, trade ids without gaps, and 429 with Retry-After past the weight limit.
TEST(DepthMapStandin, TheRestReadsKeepTheExchangesCaps) {
    ASSERT_FALSE(qEnvironmentVariable("ORVANTA_EXCHANGE_STANDIN").isEmpty());
    RunningStandin standin({"--weight-per-minute", "100"});
    ASSERT_FALSE(standin.rest.isEmpty());
    const QString trades = standin.rest + "/fapi/v1/aggTrades?symbol=BTCUSDT";
    const qint64 now = QDateTime::currentMSecsSinceEpoch();

    const Answer window = get(trades + QStringLiteral("&startTime=%1&endTime=%2").arg(now - 3'600'000).arg(now));
    EXPECT_EQ(window.status, 400);
    EXPECT_EQ(QJsonDocument::fromJson(window.body).object().value("code").toInt(), -1127);

    const Answer newest = get(trades + "&limit=5000");
    ASSERT_EQ(newest.status, 200);
    const QJsonArray page = QJsonDocument::fromJson(newest.body).array();
    ASSERT_EQ(page.size(), 1000);
    for (qsizetype i = 1; i < page.size(); ++i)
        ASSERT_EQ(page[i]["a"].toInteger(), page[i - 1]["a"].toInteger() + 1);
    const qint64 oldest = page[0]["a"].toInteger();
    const Answer before = get(trades + QStringLiteral("&fromId=%1&limit=1000").arg(oldest - 1000));
    ASSERT_EQ(before.status, 200);
    const QJsonArray older = QJsonDocument::fromJson(before.body).array();
    ASSERT_EQ(older.size(), 1000);
    EXPECT_EQ(older.last()["a"].toInteger(), oldest - 1);
    EXPECT_LE(older.last()["T"].toInteger(), page[0]["T"].toInteger());

    // Five requests of weight 20 fit in a minute (whichever minute they fall in), the next is turned away.
    Answer limited;
    for (int i = 0; i < 12 && limited.status != 429; ++i)
        limited = get(trades + "&limit=10");
    ASSERT_EQ(limited.status, 429);
    EXPECT_EQ(QJsonDocument::fromJson(limited.body).object().value("code").toInt(), -1003);
    EXPECT_GE(limited.retryAfter.toInt(), 1);
    EXPECT_LE(limited.retryAfter.toInt(), 60);
}

// The stand-in's depth ids follow the exchange's stream, and now and then an event is lost: the
// engine resyncs once for each loss and never for a snapshot inside or at the end of an event.
TEST(DepthMapStandin, TheEnginesFollowTheStandinsIdsAndResyncOnlyOnALostEvent) {
    ASSERT_FALSE(qEnvironmentVariable("ORVANTA_EXCHANGE_STANDIN").isEmpty());
    RunningStandin standin({"--drop-every", "30"});
    ASSERT_EQ(standin.env.size(), 2);
    depth_map_testing::ExchangeEnvironment environment(standin.env);
    testing_support::LogCapture log;
    BinanceWsService client;
    OrderflowEngine btc(QStringLiteral("BTCUSDT"), client);
    OrderflowEngine eth(QStringLiteral("ETHUSDT"), client);
    btc.start();
    eth.start();
    client.connect();
    int updates = 0;
    StreamSubscription counting = client.depthStream().listen([&](const DepthUpdate &u) {
        if (u.symbol == "BTCUSDT")
            ++updates;
    });
    // About three lost events of each instrument, each resynced.
    const auto gaps = [&] {
        return int(log.lines().filter("[DEPTHMAP] BTCUSDT depth stream gap: resyncing").size());
    };
    ASSERT_TRUE(waitUntil([&] { return updates >= 90 && btc.isSynced() && eth.isSynced(); }, 30000));
    const int lost = updates / 29;
    EXPECT_GE(gaps(), lost - 1);
    EXPECT_LE(gaps(), lost + 1) << "a resync without a lost event";
    // A loss while a snapshot is on its way may fail that one try.
    EXPECT_LE(log.lines().filter("sync fail").size(), 1) << log.lines().join('\n').toStdString();
    btc.dispose();
    eth.dispose();
    client.dispose();
}
