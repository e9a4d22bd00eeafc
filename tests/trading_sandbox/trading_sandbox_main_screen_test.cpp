// The sandbox page in a navigator, over a broker of its own on the loopback fakes: the header and
// the tabs, hidden tabs that keep following, the row tap that lands on Chart, the whole road from
// a quote to an order, its close and its history in both languages, leaving and reopening with
// the stored state, and a quotes service that is down at the start or goes down while open.

#include "sandbox_screen_fixture.h"

#include "core/clock.h"
#include "screens/trading_sandbox/chart_screen.h"
#include "screens/trading_sandbox/history_screen.h"
#include "screens/trading_sandbox/market_watch_screen.h"
#include "screens/trading_sandbox/settings_screen.h"
#include "screens/trading_sandbox/trade_screen.h"
#include "screens/trading_sandbox/trading_sandbox_main_screen.h"
#include "services/trading_sandbox/finnhub_market_data_source.h"
#include "services/trading_sandbox/symbol_catalogue.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "ui/icons.h"
#include "widgets/premium_screen_header.h"
#include "widgets/trading_sandbox/mt5_candlestick_chart_v2.h"

#include "test_support.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace sandbox_screens;
using testing_support::LogCapture;
using testing_support::pump;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

class SandboxPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakes = std::make_unique<BrokerOnFakes>();
        TradingSandboxMainScreen::brokerFactory() = [this] {
            auto broker =
                std::make_unique<ScriptedBroker>(std::make_unique<SandboxTradingApi>(fakes->dependencies(store)));
            broker->onDispose = [this] {
                ++disposals;
            };
            ++brokersMade;
            return broker;
        };
    }
    void TearDown() override {
        window.reset();
        pump();
        TradingSandboxMainScreen::resetBrokerFactory();
        fakes.reset();
    }

    // A window in `language` whose navigator shows a root page, ready for the sandbox page.
    void openWindow(const char *language = "en") {
        window = std::make_unique<QWidget>();
        window->resize(900, 860);
        window->setLocale(QLocale(QString::fromLatin1(language)));
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        layout->addWidget(navigator);
        navigator->push(new QLabel(QStringLiteral("profile")), QStringLiteral("/profile"));
        window->show();
        pump();
    }

    // Pushes the page and waits until its broker has subscribed to the quotes service (when it listens).
    TradingSandboxMainScreen *pushPage(bool serviceUp = true) {
        const int connections = fakes->quotes.connectionCount();
        page = new TradingSandboxMainScreen;
        navigator->push(page, QStringLiteral("/sandbox"));
        if (serviceUp)
            EXPECT_TRUE(waitUntil(
                [&] { return fakes->quotes.connectionCount() > connections && fakes->quotes.newestJoined(); }));
        pump();
        return page;
    }

    // One trade of the stream, seen by the page's market watch.
    void trade(const QString &symbol, double price) {
        const SymbolSpec *spec = symbol_catalogue::find(symbol);
        ASSERT_NE(spec, nullptr);
        fakes->quotes.sendTrades({{spec->serviceSymbol, price}}, Clock::nowMs());
        ASSERT_TRUE(waitUntil([&] {
            const std::optional<PriceTick> quote = page->marketWatch()->latestQuote(symbol);
            return quote && std::abs(quote->mid() - price) < 1e-9;
        })) << symbol.toStdString();
    }

    template <typename T = QWidget> T *part(const QString &name) const { return window->findChild<T *>(name); }
    QString text(const QString &name) const {
        auto *label = part<QLabel>(name);
        return label ? label->text() : QStringLiteral("<missing ") + name + u'>';
    }
    void click(const QString &name) {
        QWidget *target = part(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        QTest::mouseClick(target, Qt::LeftButton);
    }
    QString snack() const {
        SnackBar *bar = SnackBar::current(window.get());
        return bar ? bar->text() : QString();
    }
    bool chartShows(const QString &symbol) const {
        const QList<Candle> &candles = page->chartScreen()->candles();
        return !candles.isEmpty() && candles.constLast().symbol == symbol &&
               page->chartScreen()->chart()->isInitialized();
    }

    std::unique_ptr<BrokerOnFakes> fakes;
    std::shared_ptr<SandboxState> store = std::make_shared<SandboxState>();
    int disposals = 0;
    int brokersMade = 0;
    std::unique_ptr<QWidget> window;
    Navigator *navigator = nullptr;
    TradingSandboxMainScreen *page = nullptr;
};

} // namespace

TEST(SandboxPageIcons, EveryTabIconIsInTheFont) {
    ASSERT_TRUE(Icons::isAvailable());
    EXPECT_EQ(TradingSandboxMainScreen::tabIcons(),
              (QStringList{"list", "show_chart", "account_balance_wallet", "history", "settings"}));
    for (const QString &name : TradingSandboxMainScreen::tabIcons())
        EXPECT_TRUE(Icons::has(name)) << name.toStdString();
}

TEST_F(SandboxPageTest, OpensOnMarketWithTheHeaderWhichOnlyChartHides) {
    openWindow();
    pushPage();
    EXPECT_EQ(brokersMade, 1);
    EXPECT_EQ(page->selectedTab(), TradingSandboxMainScreen::market);
    EXPECT_EQ(page->selectedSymbol(), QStringLiteral("EURUSD"));
    EXPECT_EQ(page->chartScreen()->selectedSymbol(), QStringLiteral("EURUSD"));
    EXPECT_EQ(page->header()->title(), QStringLiteral("Trading Sandbox"));
    EXPECT_TRUE(page->header()->isVisible());
    EXPECT_TRUE(page->marketWatch()->isVisible());
    // All five tabs exist from the start, under one stack.
    auto *stack = part<QStackedWidget>("sandbox_tabs");
    ASSERT_EQ(stack->count(), 5);
    EXPECT_EQ(stack->widget(1), page->chartScreen());
    EXPECT_EQ(stack->widget(4), page->settingsScreen());
    for (const char *label : {"Market", "Chart", "Trade", "History", "Settings"})
        EXPECT_EQ(part<QToolButton>(QStringLiteral("sandbox_tab_") + label)->text(), label);

    const struct {
        const char *tab;
        int index;
        bool header;
    } steps[] = {{"Chart", 1, false},   {"Trade", 2, true},  {"History", 3, true},
                 {"Settings", 4, true}, {"Chart", 1, false}, {"Market", 0, true}};
    for (const auto &s : steps) {
        click(QStringLiteral("sandbox_tab_") + s.tab);
        EXPECT_EQ(page->selectedTab(), s.index) << s.tab;
        EXPECT_EQ(stack->currentIndex(), s.index) << s.tab;
        EXPECT_EQ(page->header()->isVisible(), s.header) << s.tab;
        EXPECT_TRUE(part<QToolButton>(QStringLiteral("sandbox_tab_") + s.tab)->isChecked());
    }
}

TEST_F(SandboxPageTest, HiddenTabsKeepFollowingAndARowTapLandsOnChart) {
    openWindow();
    pushPage();
    click("sandbox_tab_Trade");
    trade("EURUSD", 1.0852);
    EXPECT_FALSE(page->marketWatch()->isVisible());
    EXPECT_EQ(text("market_bid_EURUSD"), "1.08515");

    click("sandbox_tab_Market");
    QWidget *row = part("market_row_GBPUSD");
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
    // The symbol and the tab change in one update.
    EXPECT_EQ(page->selectedTab(), TradingSandboxMainScreen::chart);
    EXPECT_EQ(page->selectedSymbol(), QStringLiteral("GBPUSD"));
    EXPECT_EQ(page->chartScreen()->selectedSymbol(), QStringLiteral("GBPUSD"));
    EXPECT_FALSE(page->header()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return chartShows("GBPUSD"); }));

    // The hidden market watch and trade tab go on receiving.
    trade("EURUSD", 1.0900);
    // The row's label follows the quote on the next refresh of the list.
    EXPECT_TRUE(waitUntil([&] { return text("market_bid_EURUSD") == "1.08995"; }))
        << text("market_bid_EURUSD").toStdString();
    ASSERT_TRUE(runTask(page->broker().placeMarketOrder("EURUSD", "BUY", 0.01, std::nullopt, std::nullopt)).success);
    ASSERT_TRUE(waitUntil([&] { return page->tradeScreen()->positions().size() == 1; }));
    const double before = page->tradeScreen()->positions().constFirst().profitLoss;
    trade("EURUSD", 1.0950);
    ASSERT_TRUE(waitUntil([&] { return page->tradeScreen()->positions().constFirst().profitLoss != before; }));

    click("sandbox_tab_Market");
    EXPECT_TRUE(waitUntil([&] { return text("market_bid_EURUSD") == "1.09495"; }))
        << text("market_bid_EURUSD").toStdString();
    EXPECT_EQ(page->chartScreen()->selectedSymbol(), QStringLiteral("GBPUSD"));
}

// The road of a member through the page, with a screenshot of every tab.
TEST_F(SandboxPageTest, FromAQuoteToAClosedTradeAndBackAgainInBothLanguages) {
    const struct {
        const char *language, *opened, *closed, *profit, *balance;
    } cases[] = {
        {"en", "Pozycja otwarta: BUY GBPUSD", "Position closed", "Profit", "Balance"},
        {"pl", "Pozycja otwarta: BUY GBPUSD", "Pozycja zamknięta", "Zysk", "Saldo"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        *store = {};
        openWindow(c.language);
        pushPage();
        const QList<QPair<QString, double>> prices = {
            {"EURUSD", 1.0852}, {"GBPUSD", 1.2712}, {"USDJPY", 149.32}, {"XAUUSD", 2651.4}, {"XAGUSD", 31.42},
            {"US30", 43512},    {"US500", 5948.5},  {"GER40", 20190},   {"BTCUSD", 98720},  {"ETHUSD", 3490.5}};
        for (const auto &[symbol, price] : prices)
            trade(symbol, price);
        EXPECT_EQ(text("market_bid_GBPUSD"), "1.27114");
        saveScreenshot(window.get(), QStringLiteral("sandbox_market_") + c.language);
        QScrollBar *scroll = part<QScrollArea>("market_scroll")->verticalScrollBar();
        scroll->setValue(scroll->maximum());
        saveScreenshot(window.get(), QStringLiteral("sandbox_market_lower_") + c.language);
        scroll->setValue(0);

        click("market_row_GBPUSD");
        ASSERT_TRUE(waitUntil([&] { return chartShows("GBPUSD"); }));
        trade("GBPUSD", 1.2715);
        ASSERT_TRUE(waitUntil([&] { return page->chartScreen()->lastTick().has_value(); }));
        click("chart_buy_button");
        ASSERT_TRUE(waitUntil([&] { return snack() == QString::fromUtf8(c.opened); }));
        ASSERT_TRUE(waitUntil([&] { return page->chartScreen()->symbolPositions().size() == 1; }));
        pump(50);
        saveScreenshot(window.get(), QStringLiteral("sandbox_chart_") + c.language);

        click("sandbox_tab_Trade");
        ASSERT_EQ(page->tradeScreen()->positions().size(), 1);
        const QString id = page->tradeScreen()->positions().constFirst().id;
        EXPECT_EQ(text("trade_position_title_" + id), "GBPUSD buy 0.01");
        const QString firstProfit = text("trade_position_pl_" + id);
        // Bought at the ask 1.27156, now bid 1.27444: 0.01 lot × 100 000 × 0.00288.
        trade("GBPUSD", 1.2745);
        ASSERT_TRUE(waitUntil([&] { return text("trade_position_pl_" + id) != firstProfit; }));
        EXPECT_EQ(text("trade_position_pl_" + id), "2.88");
        saveScreenshot(window.get(), QStringLiteral("sandbox_trade_") + c.language);

        click("trade_position_close_" + id);
        ASSERT_TRUE(waitUntil([&] { return snack() == QString::fromUtf8(c.closed); }));
        {
            // The message stands above the tabs, which stay in sight.
            SnackBar *bar = SnackBar::current(window.get());
            QWidget *tabs = part("sandbox_tab_bar");
            ASSERT_TRUE(bar && tabs);
            const QRect barRect(bar->mapTo(window.get(), QPoint(0, 0)), bar->size());
            const QRect tabsRect(tabs->mapTo(window.get(), QPoint(0, 0)), tabs->size());
            EXPECT_LE(barRect.bottom(), tabsRect.top()) << "the bar ends above the tabs";
            EXPECT_GT(barRect.top(), tabsRect.top() - 120) << "and stands just above them";
            saveScreenshot(window.get(), QStringLiteral("sandbox_trade_closed_message_") + c.language);
        }
        click("sandbox_tab_History");
        ASSERT_TRUE(waitUntil([&] { return text("history_row_0_trade") == "GBPUSD buy 0.01"; }));
        EXPECT_EQ(text("history_label_profit"), QString::fromUtf8(c.profit));
        EXPECT_EQ(text("history_value_profit"), "2.88");
        EXPECT_EQ(text("history_label_balance"), QString::fromUtf8(c.balance));
        EXPECT_EQ(text("history_value_balance"), "10002.88");
        saveScreenshot(window.get(), QStringLiteral("sandbox_history_") + c.language);
        click("sandbox_tab_Settings");
        saveScreenshot(window.get(), QStringLiteral("sandbox_settings_") + c.language);

        // The header's back control leaves the page; the next opening starts over on Market with
        // EURUSD and finds the trade.
        click("sandbox_tab_Trade");
        QPointer<TradingSandboxMainScreen> gone(page);
        auto *back = page->header()->leadingWidget();
        ASSERT_TRUE(back && back->isVisible());
        QTest::mouseClick(back, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return gone.isNull(); }));
        EXPECT_EQ(disposals, brokersMade);
        pushPage();
        EXPECT_EQ(page->selectedTab(), TradingSandboxMainScreen::market);
        EXPECT_EQ(page->chartScreen()->selectedSymbol(), QStringLiteral("EURUSD"));
        ASSERT_TRUE(waitUntil([&] { return page->historyScreen()->history().size() == 1; }));
        EXPECT_NEAR(page->historyScreen()->account()->balance, 10002.88, 1e-9) << "restored from the store";
        EXPECT_TRUE(page->tradeScreen()->positions().isEmpty());
        TearDown();
        SetUp();
    }
}

TEST_F(SandboxPageTest, LeavingDisposesTheTabsThenTheBrokerAndNothingReactsAfterwards) {
    openWindow();
    pushPage();
    trade("EURUSD", 1.0852);
    ASSERT_TRUE(runTask(page->broker().placeMarketOrder("EURUSD", "SELL", 0.1, std::nullopt, std::nullopt)).success);
    const int clients = fakes->quotes.openClients();
    QPointer<QWidget> tabs[] = {page->marketWatch(), page->chartScreen(), page->tradeScreen(), page->historyScreen(),
                                page->settingsScreen()};
    LogCapture log;
    ASSERT_TRUE(navigator->pop());
    ASSERT_TRUE(waitUntil([&] { return tabs[0].isNull(); }));
    for (const QPointer<QWidget> &tab : tabs)
        EXPECT_TRUE(tab.isNull());
    EXPECT_EQ(disposals, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("🔌 [FINNHUB] Disposed")));
    ASSERT_TRUE(waitUntil([&] { return fakes->quotes.openClients() == clients - 1; }));
    // The stored state stays for the next opening.
    EXPECT_EQ(store->positions.size(), 1);
    // Quotes after the end reach nobody.
    fakes->quotes.sendTrades({{symbol_catalogue::find(QStringLiteral("EURUSD"))->serviceSymbol, 1.2}}, Clock::nowMs());
    pump(50);
}

TEST_F(SandboxPageTest, AQuotesServiceThatIsDownAtTheStart) {
    fakes->quotes.stopListening();
    openWindow();
    pushPage(false);
    for (const QString &symbol : symbol_catalogue::symbols()) {
        EXPECT_EQ(text("market_bid_" + symbol), "--");
        EXPECT_EQ(text("market_change_" + symbol), "0.00%");
    }
    // Said in words on every tab while the source keeps trying.
    ASSERT_TRUE(waitUntil([&] { return page->quotesOfflineLine()->isVisible(); }));
    EXPECT_EQ(page->quotesOfflineLine()->text(), QString::fromUtf8("Quotes are offline: the connection to the quotes "
                                                                   "service was lost. Reconnecting automatically…"));
    saveScreenshot(window.get(), "sandbox_market_no_service_en");
    click("sandbox_tab_Chart");
    ASSERT_TRUE(waitUntil([&] { return chartShows("EURUSD"); }));
    EXPECT_TRUE(page->quotesOfflineLine()->isVisible()) << "also on the chart, which has no header";
    click("chart_buy_button");
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), QStringLiteral("No quote for EURUSD yet"));
    EXPECT_TRUE(page->tradeScreen()->positions().isEmpty());
}

TEST_F(SandboxPageTest, AQuotesServiceThatGoesDownKeepsTheLastQuotesAndIsTriedAgain) {
    const FinnhubMarketDataSource::Timing saved = FinnhubMarketDataSource::timing();
    FinnhubMarketDataSource::timing().reconnect = std::chrono::milliseconds(200);
    openWindow("pl");
    pushPage();
    EXPECT_FALSE(page->quotesOfflineLine()->isVisible());
    trade("EURUSD", 1.0852);
    trade("XAUUSD", 2651.4);
    const quint16 port = fakes->quotes.port();
    LogCapture log;
    fakes->quotes.stopListening();
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("🔄 [FINNHUB] Attempting to reconnect...")); }));
    EXPECT_EQ(text("market_bid_EURUSD"), "1.08515");
    EXPECT_EQ(text("market_bid_XAUUSD"), "2651.25");
    ASSERT_TRUE(waitUntil([&] { return page->quotesOfflineLine()->isVisible(); }));
    EXPECT_EQ(page->quotesOfflineLine()->text(),
              QString::fromUtf8("Notowania są offline: utracono połączenie z serwisem notowań. Trwa automatyczne "
                                "ponowne łączenie…"));
    saveScreenshot(window.get(), "sandbox_market_quotes_offline_pl");

    // Back again, the source subscribes anew and the rows move on.
    const int connections = fakes->quotes.connectionCount();
    ASSERT_TRUE(fakes->quotes.listen(port));
    ASSERT_TRUE(
        waitUntil([&] { return fakes->quotes.connectionCount() > connections && fakes->quotes.newestJoined(); }, 8000));
    // The fixture's own broker reconnects too; the page's must be among the new connections.
    ASSERT_TRUE(waitUntil([&] {
        fakes->quotes.sendTrades({{symbol_catalogue::find(QStringLiteral("EURUSD"))->serviceSymbol, 1.0870}},
                                 Clock::nowMs());
        pump(50);
        return text("market_bid_EURUSD") == "1.08695";
    }));
    EXPECT_FALSE(page->quotesOfflineLine()->isVisible()) << "the line goes once the stream is open again";
    FinnhubMarketDataSource::timing() = saved;
}
