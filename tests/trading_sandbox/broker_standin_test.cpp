// The broker on the demo stand-in program, through the back end's functions as in scripts/run:
// live quotes over the relayed stream, the provider's aggregates and the exchange's klines from its
// REST port, the indices simulated, each history joined to the live bars.

#include "core/clock.h"
#include "core/env_loader.h"
#include "models/trading_sandbox/sandbox_json.h"
#include "services/trading_sandbox/finnhub_market_data_source.h"
#include "services/trading_sandbox/history_sources.h"
#include "services/trading_sandbox/sandbox_trading_api.h"

#include "market_functions.h"
#include "test_support.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace trading_sandbox;
using testing_support::LogCapture;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

const QString kStandinToken = QStringLiteral("feedf00dfeedf00dfeedf00dfeedf00dfeedf00d");
const QString kStandinKey = QStringLiteral("Standin0123456789abcdefGHIJKLMNO");

} // namespace

TEST(BrokerStandinTest, HistoriesJoinTheLiveQuotes) {
    const QString program = qEnvironmentVariable("ORVANTA_MARKET_STANDIN");
    ASSERT_FALSE(program.isEmpty()) << "ORVANTA_MARKET_STANDIN is not set";
    QTemporaryDir dir;
    QFile settings(dir.filePath("backend.env"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("SANDBOX_QUOTES_TOKEN=" + kStandinToken.toUtf8() +
                   "\nSANDBOX_PROVIDER_API_KEY=" + kStandinKey.toUtf8() + '\n');
    settings.close();
    QProcess standin;
    standin.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    standin.start(program, {"--settings", settings.fileName(), "--port-file", dir.filePath("ports")});
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(dir.filePath("ports")); }, 10000));
    QFile ports(dir.filePath("ports"));
    ASSERT_TRUE(ports.open(QIODevice::ReadOnly));
    QString wsUrl, restUrl;
    for (const QByteArray &line : ports.readAll().split('\n')) {
        if (line.startsWith("WS_PORT="))
            wsUrl = QStringLiteral("ws://127.0.0.1:") + QString::fromUtf8(line.mid(8));
        if (line.startsWith("REST_PORT="))
            restUrl = QStringLiteral("http://127.0.0.1:") + QString::fromUtf8(line.mid(10));
    }
    EnvLoader::setAllowLoopbackBackend(true);
    sandbox_testing::MarketFunctions functions(wsUrl, restUrl, kStandinToken, kStandinKey);
    ASSERT_TRUE(functions.running()) << functions.log();

    SandboxTradingApi::Dependencies d;
    d.source = std::make_unique<FinnhubMarketDataSource>(
        FinnhubMarketDataSource::Settings{functions.streamUrl(), functions.quotesUrl(), functions.anonKey()});
    d.history = HistoricalCandleFetcher::Settings{functions.dataUrl(), functions.dataUrl(), functions.anonKey()};
    d.load = [] {
        return SandboxState{};
    };
    d.save = [](const SandboxState &) {
        return true;
    };
    d.backgroundPass = false;
    SandboxTradingApi broker(std::move(d));

    struct Case {
        QString symbol;
        Timeframe timeframe;
        QString line;
        size_t atLeast;
        bool fetched; // a simulated walk starts from the reference price, not from the live one
    };
    const Case cases[] = {
        {"EURUSD", Timeframe::m5, "📊 [TRADING] Loaded 1000 REAL candles for EURUSD M5", 999, true},
        {"US30", Timeframe::h1, "📊 [TRADING] Generating simulated candles for US30 H1", 500, false},
        {"BTCUSD", Timeframe::m1, "📊 [TRADING] Loaded 1000 REAL candles for BTCUSD M1", 999, true},
    };
    std::map<QString, PriceTick> last;
    std::vector<StreamSubscription> subscriptions;
    for (const Case &c : cases)
        subscriptions.push_back(broker.subscribePriceStream(c.symbol).listen(
            [&last](const PriceTick &tick) { last.insert_or_assign(tick.symbol, tick); }));
    ASSERT_TRUE(waitUntil([&] { return last.size() == 3; }, 20000));

    for (const Case &c : cases) {
        SCOPED_TRACE(c.symbol.toStdString());
        LogCapture log;
        const CandleList bars = runTask(broker.getCandles(c.symbol, c.timeframe));
        EXPECT_TRUE(log.contains(c.line)) << log.lines().join(u'\n').toStdString();
        ASSERT_GE(bars.size(), c.atLeast);

        const qint64 length = history_sources::barLengthMs(c.timeframe);
        const qint64 current = history_sources::bucketStartMs(Clock::nowMs(), c.timeframe);
        const qint64 newest = sandbox_json::msSinceEpoch(bars.back().openTime);
        EXPECT_TRUE(newest == current || newest == current - length);
        for (size_t i = bars.size() - 20; i < bars.size(); ++i)
            EXPECT_EQ(sandbox_json::msSinceEpoch(bars[i].openTime) - sandbox_json::msSinceEpoch(bars[i - 1].openTime),
                      length);
        const double price = last.at(c.symbol).mid();
        EXPECT_LT(std::abs(bars.back().close / price - 1), 0.01);
        // A fetched history ends where the live quotes go on.
        if (c.fetched)
            EXPECT_LT(std::abs(bars[bars.size() - 2].close / bars.back().open - 1), 0.01);
    }
    broker.dispose();
    standin.terminate();
    standin.waitForFinished(5000);
}
