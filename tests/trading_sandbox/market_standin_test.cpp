// The real quotes source against the demo stand-in program, through the back end's functions as in
// scripts/run: every instrument ticks within seconds, over the relayed stream and over the REST
// quote.

#include "core/env_loader.h"
#include "services/trading_sandbox/finnhub_market_data_source.h"
#include "services/trading_sandbox/symbol_catalogue.h"

#include "market_functions.h"
#include "test_support.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace trading_sandbox;
using testing_support::waitUntil;

namespace {

const QString kStandinToken = QStringLiteral("f00dfeedf00dfeedf00dfeedf00dfeedf00dfeed");

class MarketStandinTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString program = qEnvironmentVariable("ORVANTA_MARKET_STANDIN");
        ASSERT_FALSE(program.isEmpty()) << "ORVANTA_MARKET_STANDIN is not set";
        QFile settings(dir.filePath("backend.env"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("SANDBOX_QUOTES_TOKEN=" + kStandinToken.toUtf8() + '\n');
        settings.close();
        standin.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        standin.start(program, {"--settings", settings.fileName(), "--port-file", dir.filePath("ports")});
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(dir.filePath("ports")); }, 10000));
        QFile ports(dir.filePath("ports"));
        ASSERT_TRUE(ports.open(QIODevice::ReadOnly));
        for (const QByteArray &line : ports.readAll().split('\n')) {
            if (line.startsWith("WS_PORT="))
                wsUrl = QStringLiteral("ws://127.0.0.1:") + QString::fromUtf8(line.mid(8));
            if (line.startsWith("REST_PORT="))
                restUrl = QStringLiteral("http://127.0.0.1:") + QString::fromUtf8(line.mid(10));
        }
        EnvLoader::setAllowLoopbackBackend(true);
        functions = std::make_unique<sandbox_testing::MarketFunctions>(wsUrl, restUrl, kStandinToken, QString());
        ASSERT_TRUE(functions->running()) << functions->log();
    }
    void TearDown() override {
        functions.reset();
        standin.terminate();
        standin.waitForFinished(5000);
    }

    // Every catalogue symbol has a quote near its reference price.
    static bool allTicked(const FinnhubMarketDataSource &source) {
        for (const SymbolSpec &spec : symbol_catalogue::all()) {
            const std::optional<PriceTick> tick = source.lastTick(spec.symbol);
            if (!tick)
                return false;
            EXPECT_LT(std::abs(tick->mid() / spec.referencePrice - 1), 0.05) << spec.symbol.toStdString();
            EXPECT_NEAR(tick->ask - tick->bid, spec.spread, spec.spread * 1e-6);
        }
        return true;
    }

    QTemporaryDir dir;
    QProcess standin;
    QString wsUrl, restUrl;
    std::unique_ptr<sandbox_testing::MarketFunctions> functions;
};

} // namespace

TEST_F(MarketStandinTest, AllTwentySymbolsTickOverTheStream) {
    FinnhubMarketDataSource source({functions->streamUrl(), functions->quotesUrl(), functions->anonKey()});
    EXPECT_TRUE(waitUntil([&] { return allTicked(source); }, 15000));
    EXPECT_FALSE(source.isPolling());
}

TEST_F(MarketStandinTest, AllTwentySymbolsTickOverTheRestQuote) {
    const auto saved = FinnhubMarketDataSource::timing();
    FinnhubMarketDataSource::timing().poll = std::chrono::milliseconds(200);
    FinnhubMarketDataSource source({QString(), functions->quotesUrl(), functions->anonKey()});
    EXPECT_TRUE(source.isPolling());
    EXPECT_TRUE(waitUntil([&] { return allTicked(source); }, 15000));
    FinnhubMarketDataSource::timing() = saved;
}
