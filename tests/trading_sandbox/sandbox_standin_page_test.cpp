// The sandbox page on the demo stand-in program, through the back end's functions, as scripts/run
// shows it: every category fills with
// live quotes, GBPUSD's row opens its chart with the stand-in's history, a BUY shows on the Trade
// tab with a moving profit, its close reaches the History tab; with the stand-in stopped the last
// quotes stay and the source keeps trying until it is back. Screenshots of every tab in both
// languages.

#include "core/env_loader.h"
#include "screens/trading_sandbox/chart_screen.h"
#include "screens/trading_sandbox/history_screen.h"
#include "screens/trading_sandbox/market_watch_screen.h"
#include "screens/trading_sandbox/trade_screen.h"
#include "screens/trading_sandbox/trading_sandbox_main_screen.h"
#include "services/trading_sandbox/finnhub_market_data_source.h"
#include "services/trading_sandbox/sandbox_trading_api.h"
#include "services/trading_sandbox/symbol_catalogue.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "widgets/trading_sandbox/mt5_candlestick_chart_v2.h"

#include "market_functions.h"
#include "test_support.h"

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace trading_sandbox;
using testing_support::LogCapture;
using testing_support::pump;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

const QString kPageStandinToken = QStringLiteral("feedf00dfeedf00dfeedf00dfeedf00dfeedf00d");
const QString kPageStandinKey = QStringLiteral("Standin0123456789abcdefGHIJKLMNO");

class StandinPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        program = qEnvironmentVariable("ORVANTA_MARKET_STANDIN");
        ASSERT_FALSE(program.isEmpty()) << "ORVANTA_MARKET_STANDIN is not set";
        QFile settings(dir.filePath("backend.env"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("SANDBOX_QUOTES_TOKEN=" + kPageStandinToken.toUtf8() +
                       "\nSANDBOX_PROVIDER_API_KEY=" + kPageStandinKey.toUtf8() + '\n');
        settings.close();
        savedTiming = FinnhubMarketDataSource::timing();
        FinnhubMarketDataSource::timing().reconnect = std::chrono::milliseconds(300);
        EnvLoader::setAllowLoopbackBackend(true);
        TradingSandboxMainScreen::brokerFactory() = [this] {
            SandboxTradingApi::Dependencies d;
            d.source = std::make_unique<FinnhubMarketDataSource>(FinnhubMarketDataSource::Settings{
                functions->streamUrl(), functions->quotesUrl(), functions->anonKey()});
            d.history =
                HistoricalCandleFetcher::Settings{functions->dataUrl(), functions->dataUrl(), functions->anonKey()};
            d.load = [this] {
                return store;
            };
            d.save = [this](const SandboxState &state) {
                store = state;
                return true;
            };
            d.backgroundPass = false;
            return std::make_unique<SandboxTradingApi>(std::move(d));
        };
    }
    void TearDown() override {
        window.reset();
        pump();
        TradingSandboxMainScreen::resetBrokerFactory();
        FinnhubMarketDataSource::timing() = savedTiming;
        stopStandin();
        functions.reset();
    }

    // Starts the stand-in, on the websocket port it had before when there was one.
    void startStandin() {
        QFile::remove(dir.filePath("ports"));
        QStringList arguments{"--settings", dir.filePath("backend.env"), "--port-file", dir.filePath("ports")};
        if (wsPort)
            arguments << "--ws-port" << QString::number(wsPort) << "--rest-port" << QString::number(restPort);
        standin = std::make_unique<QProcess>();
        standin->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        standin->start(program, arguments);
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(dir.filePath("ports")); }, 10000));
        ASSERT_TRUE(waitUntil([&] {
            QFile ports(dir.filePath("ports"));
            if (!ports.open(QIODevice::ReadOnly))
                return false;
            for (const QByteArray &line : ports.readAll().split('\n')) {
                if (line.startsWith("WS_PORT="))
                    wsPort = line.mid(8).toUShort();
                if (line.startsWith("REST_PORT="))
                    restPort = line.mid(10).toUShort();
            }
            return wsPort && restPort;
        }));
        wsUrl = QStringLiteral("ws://127.0.0.1:%1").arg(wsPort);
        restUrl = QStringLiteral("http://127.0.0.1:%1").arg(restPort);
        // The stand-in comes back on its ports, so one gateway serves every start.
        if (!functions) {
            functions = std::make_unique<sandbox_testing::MarketFunctions>(wsUrl, restUrl, kPageStandinToken,
                                                                           kPageStandinKey);
            ASSERT_TRUE(functions->running()) << functions->log();
        }
    }
    void stopStandin() {
        if (!standin)
            return;
        standin->kill();
        standin->waitForFinished(5000);
        standin.reset();
    }

    void openPage(const char *language) {
        window = std::make_unique<QWidget>();
        window->resize(900, 860);
        window->setLocale(QLocale(QString::fromLatin1(language)));
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        layout->addWidget(navigator);
        navigator->push(new QLabel(QStringLiteral("profile")), QStringLiteral("/profile"));
        page = new TradingSandboxMainScreen;
        navigator->push(page, QStringLiteral("/sandbox"));
        window->show();
        pump();
    }

    QString text(const QString &name) const {
        auto *label = window->findChild<QLabel *>(name);
        return label ? label->text() : QStringLiteral("<missing ") + name + u'>';
    }
    void click(const QString &name) {
        QWidget *target = window->findChild<QWidget *>(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        QTest::mouseClick(target, Qt::LeftButton);
    }
    QString snack() const {
        SnackBar *bar = SnackBar::current(window.get());
        return bar ? bar->text() : QString();
    }
    bool everyRowQuoted() const {
        for (const QString &symbol : symbol_catalogue::symbols())
            if (!page->marketWatch()->latestQuote(symbol))
                return false;
        return true;
    }

    QString program;
    QTemporaryDir dir;
    std::unique_ptr<QProcess> standin;
    quint16 wsPort = 0;
    quint16 restPort = 0;
    QString wsUrl, restUrl;
    std::unique_ptr<sandbox_testing::MarketFunctions> functions;
    SandboxState store;
    FinnhubMarketDataSource::Timing savedTiming;
    std::unique_ptr<QWidget> window;
    Navigator *navigator = nullptr;
    TradingSandboxMainScreen *page = nullptr;
};

} // namespace

TEST_F(StandinPageTest, TheWholeRoadOnLiveQuotesInBothLanguages) {
    startStandin();
    for (const char *language : {"en", "pl"}) {
        SCOPED_TRACE(language);
        const QString lang = QString::fromLatin1(language);
        store = {};
        openPage(language);
        ASSERT_TRUE(waitUntil([&] { return everyRowQuoted(); }, 15000));
        pump(30);
        for (const QString &symbol : symbol_catalogue::symbols()) {
            const PriceTick quote = *page->marketWatch()->latestQuote(symbol);
            EXPECT_EQ(text("market_bid_" + symbol), QString::number(quote.bid, 'f', symbol_catalogue::digits(symbol)));
            EXPECT_EQ(text("market_spread_" + symbol), MarketWatchScreen::spreadText(symbol, quote.ask - quote.bid));
            EXPECT_NE(text("market_change_" + symbol), "<missing market_change_" + symbol + u'>');
        }
        saveScreenshot(window.get(), "standin_market_" + lang);
        QScrollBar *scroll = window->findChild<QScrollArea *>("market_scroll")->verticalScrollBar();
        scroll->setValue(scroll->maximum());
        saveScreenshot(window.get(), "standin_market_lower_" + lang);
        scroll->setValue(0);

        click("market_row_GBPUSD");
        EXPECT_EQ(page->chartScreen()->selectedSymbol(), "GBPUSD");
        ASSERT_TRUE(waitUntil(
            [&] {
                const QList<Candle> &candles = page->chartScreen()->candles();
                return candles.size() > 100 && candles.constLast().symbol == "GBPUSD" &&
                       page->chartScreen()->chart()->isInitialized() && page->chartScreen()->lastTick();
            },
            15000));
        click("chart_buy_button");
        ASSERT_TRUE(waitUntil([&] { return snack() == "Pozycja otwarta: BUY GBPUSD"; }));
        pump(50);
        saveScreenshot(window.get(), "standin_chart_" + lang);

        click("sandbox_tab_Trade");
        ASSERT_TRUE(waitUntil([&] { return page->tradeScreen()->positions().size() == 1; }));
        const QString id = page->tradeScreen()->positions().constFirst().id;
        const double opened = page->tradeScreen()->positions().constFirst().currentPrice;
        // The profit moves with the quotes.
        ASSERT_TRUE(
            waitUntil([&] { return page->tradeScreen()->positions().constFirst().currentPrice != opened; }, 15000));
        pump(30);
        EXPECT_EQ(text("trade_position_pl_" + id),
                  QString::number(page->tradeScreen()->positions().constFirst().profitLoss, 'f', 2));
        saveScreenshot(window.get(), "standin_trade_" + lang);

        click("trade_position_close_" + id);
        ASSERT_TRUE(waitUntil(
            [&] { return snack() == QString::fromUtf8(lang == "en" ? "Position closed" : "Pozycja zamknięta"); }));
        click("sandbox_tab_History");
        ASSERT_TRUE(waitUntil([&] { return text("history_row_0_trade") == "GBPUSD buy 0.01"; }));
        const HistoryItem closed = page->historyScreen()->history().constFirst();
        EXPECT_EQ(text("history_value_profit"), QString::number(closed.profitLoss, 'f', 2));
        EXPECT_EQ(text("history_value_balance"), QString::number(10000 + closed.profitLoss, 'f', 2));
        saveScreenshot(window.get(), "standin_history_" + lang);
        click("sandbox_tab_Settings");
        saveScreenshot(window.get(), "standin_settings_" + lang);

        // Leaving and opening again starts on Market with EURUSD, with the trade kept.
        ASSERT_TRUE(navigator->pop());
        pump();
        page = new TradingSandboxMainScreen;
        navigator->push(page, QStringLiteral("/sandbox"));
        pump();
        EXPECT_EQ(page->selectedTab(), TradingSandboxMainScreen::market);
        EXPECT_EQ(page->chartScreen()->selectedSymbol(), "EURUSD");
        ASSERT_TRUE(waitUntil([&] { return page->historyScreen()->history().size() == 1; }));
        window.reset();
        pump();
    }
}

// The relay, not the page, is the one that reconnects to the quotes service: the page's feed stays
// joined and its last quotes stay shown.
TEST_F(StandinPageTest, AStoppedStandInLeavesTheLastQuotesAndTheRelayTriesUntilItIsBack) {
    startStandin();
    openPage("en");
    ASSERT_TRUE(waitUntil([&] { return page->marketWatch()->latestQuote("EURUSD").has_value(); }, 10000));
    pump(30);
    LogCapture log;
    stopStandin();
    pump(300);
    const QString kept = text("market_bid_EURUSD");
    const PriceTick last = *page->marketWatch()->latestQuote("EURUSD");
    EXPECT_EQ(kept, QString::number(last.bid, 'f', 5));
    pump(500);
    EXPECT_EQ(text("market_bid_EURUSD"), kept);
    saveScreenshot(window.get(), "standin_market_stopped_en");

    startStandin();
    ASSERT_TRUE(
        waitUntil([&] { return page->marketWatch()->latestQuote("EURUSD")->timestamp != last.timestamp; }, 15000));
    EXPECT_FALSE(log.contains(QStringLiteral("🔌 [FINNHUB] WebSocket disconnected")));
    EXPECT_FALSE(log.contains(QStringLiteral("❌ [FINNHUB] WebSocket error")));
}
