// The Chart tab over the broker on the loopback fakes: the first load, the timeframe sheet,
// switching symbol and timeframe (slow histories included), the order panel's volume reading,
// refusals and busy state, whose positions are drawn and logged, and silence once it is gone.

#include "chart_fixtures.h"
#include "sandbox_screen_fixture.h"

#include "core/clock.h"
#include "screens/trading_sandbox/chart_screen.h"
#include "toolkit/overlays.h"
#include "ui/orvanta_theme.h"
#include "widgets/trading_sandbox/mt5_candlestick_chart_v2.h"
#include "widgets/trading_sandbox/new_order_dialog.h"

#include "test_support.h"

#include <QDateTime>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

using namespace sandbox_screens;
using testing_support::LogCapture;
using testing_support::pump;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

class ChartScreenTest : public ::testing::Test {
protected:
    void SetUp() override { fakes = std::make_unique<BrokerOnFakes>(); }

    void TearDown() override {
        if (window)
            if (auto *dialog = window->findChild<NewOrderDialog *>())
                dialog->reject();
        pump();
        window.reset();
        fakes.reset();
    }

    // Histories of `symbol` on the provider's `range` ("5/minute") answer after `delayMs`.
    void slowHistory(const QString &symbol, const QString &range, int delayMs) {
        fakes->history.setHandler([=](const testing_support::FakeHttpServer::Request &r) {
            auto reply = testing_support::FakeHttpServer::json(503, "{}");
            if (r.path().contains(symbol) && r.path().contains(QStringLiteral("/range/") + range + u'/'))
                reply.delayMs = delayMs;
            return reply;
        });
    }

    ChartScreen *openScreen(const QString &symbol = QStringLiteral("EURUSD")) {
        window = hostWindow(1000, 700);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new ChartScreen(*fakes->broker, symbol, window.get());
        layout->addWidget(screen);
        pump();
        return screen;
    }

    bool waitForCandles(const QString &symbol, Timeframe timeframe) {
        return waitUntil([&] {
            const QList<Candle> &candles = screen->candles();
            return !candles.isEmpty() && candles.constLast().symbol == symbol &&
                   candles.constLast().timeframe == timeframe && screen->chart()->isInitialized() &&
                   screen->chart()->inputs().candles.constLast().symbol == symbol &&
                   screen->chart()->inputs().timeframe == timeframe;
        });
    }

    // A trade at the last close, so that entry lines fall inside the chart's range.
    void quoteAtLastClose() {
        ASSERT_FALSE(screen->candles().isEmpty());
        ASSERT_TRUE(fakes->trade(screen->selectedSymbol(), screen->candles().constLast().close));
        ASSERT_TRUE(waitUntil([&] { return screen->lastTick().has_value(); }));
    }

    template <typename T = QWidget> T *part(const QString &name) const { return window->findChild<T *>(name); }

    void press(const QString &name) {
        QWidget *target = part(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        QTest::mouseClick(target, Qt::LeftButton);
    }

    void chooseTimeframe(const QString &label) {
        press(QStringLiteral("chart_timeframe_button"));
        ASSERT_TRUE(waitUntil([&] { return part(QStringLiteral("chart_timeframe_sheet")) != nullptr; }));
        press(QStringLiteral("chart_timeframe_row_") + label);
        ASSERT_TRUE(waitUntil([&] { return part(QStringLiteral("chart_timeframe_sheet")) == nullptr; }));
    }

    void typeVolume(const QString &text) {
        auto *field = part<QLineEdit>(QStringLiteral("chart_volume_field"));
        field->clear();
        QTest::keyClicks(field, text);
    }

    QString snackText() const {
        SnackBar *bar = SnackBar::current(window.get());
        return bar ? bar->text() : QStringLiteral("<no snack>");
    }

    bool panelEnabled() const {
        return part<QPushButton>(QStringLiteral("chart_buy_button"))->isEnabled() &&
               part<QPushButton>(QStringLiteral("chart_sell_button"))->isEnabled();
    }

    std::unique_ptr<BrokerOnFakes> fakes;
    std::unique_ptr<QWidget> window;
    ChartScreen *screen = nullptr;
};

} // namespace

// ---- opening and following ---------------------------------------------------------------------------

TEST(ChartScreenTexts, DescriptionLines) {
    EXPECT_EQ(ChartScreen::descriptionFor(QStringLiteral("EURUSD")), QStringLiteral("Euro vs US Dollar"));
    EXPECT_EQ(ChartScreen::descriptionFor(QStringLiteral("XAUUSD")), QStringLiteral("Gold vs US Dollar"));
    EXPECT_EQ(ChartScreen::descriptionFor(QStringLiteral("GBPUSD")), QStringLiteral("GBPUSD"));
}

TEST_F(ChartScreenTest, OpensOnEurusdM5LoadingThenTheNewest50Bars) {
    slowHistory(QStringLiteral("EURUSD"), QStringLiteral("5/minute"), 1200);
    openScreen();
    EXPECT_EQ(screen->selectedSymbol(), QStringLiteral("EURUSD"));
    EXPECT_EQ(screen->selectedTimeframe(), Timeframe::m5);
    EXPECT_EQ(part<QPushButton>(QStringLiteral("chart_timeframe_button"))->text(), QStringLiteral("M5"));
    EXPECT_EQ(screen->chart()->inputs().description, QStringLiteral("Euro vs US Dollar"));
    EXPECT_FALSE(screen->chart()->isInitialized()); // its loading text
    EXPECT_FALSE(screen->currentPriceValue().has_value());
    EXPECT_EQ(part<QLineEdit>(QStringLiteral("chart_volume_field"))->text(), QStringLiteral("0.01"));
    EXPECT_EQ(part<QLineEdit>(QStringLiteral("chart_volume_field"))->placeholderText(), QStringLiteral("0.01"));
    EXPECT_EQ(part(QStringLiteral("chart_pending_button"))->toolTip(), QStringLiteral("Zlecenie oczekujące"));
    saveScreenshot(window.get(), QStringLiteral("chart_screen_loading"));

    ASSERT_TRUE(waitForCandles(QStringLiteral("EURUSD"), Timeframe::m5));
    const std::span<const Candle> visible = screen->chart()->visibleCandles();
    EXPECT_EQ(visible.size(), 50u);
    EXPECT_EQ(visible.back(), screen->candles().constLast());
    // Before the first quote the current price is the last close, then the quote's mid price.
    EXPECT_EQ(screen->currentPriceValue(), screen->candles().constLast().close);
    EXPECT_EQ(screen->chart()->inputs().currentPrice, screen->candles().constLast().close);
    saveScreenshot(window.get(), QStringLiteral("chart_screen_eurusd_m5"));

    quoteAtLastClose();
    EXPECT_EQ(screen->currentPriceValue(), screen->lastTick()->mid());
    ASSERT_TRUE(waitUntil([&] { return screen->chart()->inputs().currentPrice == screen->lastTick()->mid(); }));
}

// Without a history from the source the bars are the simulated walk, and the chart says so in the
// app's language; a fetched history carries no such mark.
TEST_F(ChartScreenTest, ASimulatedHistorySaysSoOnTheChart) {
    fakes->history.setHandler([](const testing_support::FakeHttpServer::Request &r) {
        if (!r.path().startsWith(u"/api/v3/klines"))
            return testing_support::FakeHttpServer::json(503, "{}");
        QJsonArray rows;
        const qint64 newest = QDateTime::currentMSecsSinceEpoch() / 300000 * 300000;
        for (int i = 59; i >= 0; --i)
            rows.append(QJsonArray{double(newest - i * 300000), "97000.00", "97010.00", "96990.00", "97005.00", "1"});
        return testing_support::FakeHttpServer::jsonValue(200, rows);
    });
    openScreen();
    window->setLocale(QLocale(QLocale::Polish));
    ASSERT_TRUE(waitForCandles(QStringLiteral("EURUSD"), Timeframe::m5));
    QLabel *mark = screen->simulatedMark();
    ASSERT_TRUE(waitUntil([&] { return mark->isVisible(); }));
    quoteAtLastClose(); // the next frame reads the language
    ASSERT_TRUE(waitUntil(
        [&] { return mark->text() == QStringLiteral("Ceny symulowane: nie udało się pobrać historii cen"); }));
    saveScreenshot(window.get(), QStringLiteral("chart_screen_simulated_history_pl"));
    window->setLocale(QLocale(QLocale::English));
    screen->setSymbol(QStringLiteral("GBPUSD"));
    ASSERT_TRUE(waitForCandles(QStringLiteral("GBPUSD"), Timeframe::m5));
    ASSERT_TRUE(waitUntil([&] { return mark->text() == "Simulated prices: the price history could not be loaded"; }));
    EXPECT_TRUE(mark->isVisible());

    screen->setSymbol(QStringLiteral("BTCUSD"));
    ASSERT_TRUE(waitForCandles(QStringLiteral("BTCUSD"), Timeframe::m5));
    ASSERT_TRUE(waitUntil([&] { return !mark->isVisible(); }));
    EXPECT_DOUBLE_EQ(screen->candles().constFirst().open, 97000);
}

TEST_F(ChartScreenTest, TheSheetSwitchesToH1AndKeepsTheQuotes) {
    openScreen();
    ASSERT_TRUE(waitForCandles(QStringLiteral("EURUSD"), Timeframe::m5));
    const int quotes = fakes->broker->priceSubscriptions;

    press(QStringLiteral("chart_timeframe_button"));
    ASSERT_TRUE(waitUntil([&] { return part(QStringLiteral("chart_timeframe_sheet")) != nullptr; }));
    EXPECT_EQ(part<QLabel>(QStringLiteral("chart_timeframe_title"))->text(), QStringLiteral("Wybierz timeframe"));
    int lastY = -1;
    for (const Timeframe timeframe : allTimeframes) {
        auto *row = part<QPushButton>(QStringLiteral("chart_timeframe_row_") + timeframeLabel(timeframe));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->text(), timeframeLabel(timeframe));
        EXPECT_EQ(row->property("selected").toBool(), timeframe == Timeframe::m5);
        EXPECT_GT(row->y(), lastY);
        lastY = row->y();
    }
    press(QStringLiteral("chart_timeframe_row_H1"));
    ASSERT_TRUE(waitUntil([&] { return part(QStringLiteral("chart_timeframe_sheet")) == nullptr; }));
    EXPECT_EQ(screen->selectedTimeframe(), Timeframe::h1);
    ASSERT_TRUE(waitForCandles(QStringLiteral("EURUSD"), Timeframe::h1));
    EXPECT_EQ(part<QPushButton>(QStringLiteral("chart_timeframe_button"))->text(), QStringLiteral("H1"));
    EXPECT_EQ(screen->chart()->visibleCandles().size(), 50u);
    EXPECT_EQ(fakes->broker->priceSubscriptions, quotes);
    saveScreenshot(window.get(), QStringLiteral("chart_screen_eurusd_h1"));

    press(QStringLiteral("chart_timeframe_button"));
    ASSERT_TRUE(waitUntil([&] { return part(QStringLiteral("chart_timeframe_sheet")) != nullptr; }));
    EXPECT_TRUE(part(QStringLiteral("chart_timeframe_row_H1"))->property("selected").toBool());
    EXPECT_FALSE(part(QStringLiteral("chart_timeframe_row_M5"))->property("selected").toBool());
    saveScreenshot(window.get(), QStringLiteral("chart_screen_timeframe_sheet_h1"));
    // A tap beside the sheet closes it and changes nothing.
    QTest::mouseClick(part(QStringLiteral("orvanta_bottom_sheet")), Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(waitUntil([&] { return part(QStringLiteral("chart_timeframe_sheet")) == nullptr; }));
    EXPECT_EQ(screen->selectedTimeframe(), Timeframe::h1);
}

TEST_F(ChartScreenTest, TheSameTimeframeReloadsWithoutReinitialisingTheChart) {
    openScreen();
    ASSERT_TRUE(waitForCandles(QStringLiteral("EURUSD"), Timeframe::m5));
    QTest::keyClick(screen->chart(), Qt::Key_Left);
    ASSERT_FALSE(screen->chart()->viewport()->autoScroll);
    const LogicalViewport panned = *screen->chart()->viewport();
    const int loads = fakes->broker->candleLoads;
    const int subscriptions = fakes->broker->candleSubscriptions;

    chooseTimeframe(QStringLiteral("M5"));
    ASSERT_TRUE(waitUntil([&] { return fakes->broker->candleLoads == loads + 1; }));
    pump(50);
    EXPECT_EQ(fakes->broker->candleSubscriptions, subscriptions + 1);
    EXPECT_EQ(screen->chart()->viewport()->rightBarIndex, panned.rightBarIndex);
    EXPECT_EQ(screen->chart()->viewport()->barsPerScreen, panned.barsPerScreen);
    EXPECT_FALSE(screen->chart()->viewport()->autoScroll);
}

TEST_F(ChartScreenTest, ASymbolChangeForgetsTheQuoteAndKeepsTheTimeframe) {
    openScreen();
    ASSERT_TRUE(waitForCandles(QStringLiteral("EURUSD"), Timeframe::m5));
    chooseTimeframe(QStringLiteral("H1"));
    ASSERT_TRUE(waitForCandles(QStringLiteral("EURUSD"), Timeframe::h1));
    quoteAtLastClose();
    const int loads = fakes->broker->candleLoads;

    screen->setSymbol(QStringLiteral("EURUSD"));
    pump(20);
    EXPECT_EQ(fakes->broker->candleLoads, loads); // the same symbol changes nothing
    EXPECT_TRUE(screen->lastTick().has_value());

    screen->setSymbol(QStringLiteral("GBPUSD"));
    EXPECT_FALSE(screen->lastTick().has_value());
    EXPECT_EQ(screen->selectedTimeframe(), Timeframe::h1);
    // Until its own bars arrive, no EURUSD price stands for GBPUSD's.
    EXPECT_FALSE(screen->currentPriceValue().has_value());
    ASSERT_TRUE(waitForCandles(QStringLiteral("GBPUSD"), Timeframe::h1));
    EXPECT_EQ(screen->chart()->inputs().symbol, QStringLiteral("GBPUSD"));
    EXPECT_EQ(screen->chart()->inputs().description, QStringLiteral("GBPUSD"));
    EXPECT_EQ(screen->currentPriceValue(), screen->candles().constLast().close);
    EXPECT_EQ(part<QPushButton>(QStringLiteral("chart_timeframe_button"))->text(), QStringLiteral("H1"));

    ASSERT_TRUE(fakes->trade(QStringLiteral("EURUSD"), 1.2));
    pump(20);
    EXPECT_FALSE(screen->lastTick().has_value());
    ASSERT_TRUE(fakes->trade(QStringLiteral("GBPUSD"), 1.27));
    ASSERT_TRUE(waitUntil([&] { return screen->lastTick().has_value(); }));
    EXPECT_EQ(screen->lastTick()->symbol, QStringLiteral("GBPUSD"));
}

// A slow history of the previous symbol or timeframe never shows under the new label.
TEST_F(ChartScreenTest, ASlowAnswerForAnEarlierChoiceIsDropped) {
    const struct {
        const char *name;
        bool changeSymbol; // else the timeframe
        QString symbol;
        Timeframe timeframe;
    } cases[] = {
        {"EURUSD to GBPUSD", true, QStringLiteral("GBPUSD"), Timeframe::m5},
        {"m5 to h1", false, QStringLiteral("EURUSD"), Timeframe::h1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        fakes = std::make_unique<BrokerOnFakes>();
        LogCapture log;
        slowHistory(QStringLiteral("EURUSD"), QStringLiteral("5/minute"), 1500);
        openScreen();
        ASSERT_TRUE(waitUntil([&] { return fakes->history.requests().size() == 1; }));
        if (c.changeSymbol)
            screen->setSymbol(c.symbol);
        else
            chooseTimeframe(timeframeLabel(c.timeframe));
        ASSERT_TRUE(waitForCandles(c.symbol, c.timeframe));

        ASSERT_TRUE(
            waitUntil([&] { return log.contains(QStringLiteral("Generating simulated candles for EURUSD M5")); }));
        pump(50);
        EXPECT_EQ(screen->candles().constFirst().symbol, c.symbol);
        EXPECT_EQ(screen->candles().constFirst().timeframe, c.timeframe);
        EXPECT_EQ(screen->chart()->inputs().candles, screen->candles());
    }
}

// ---- positions -------------------------------------------------------------------------------------------

TEST_F(ChartScreenTest, PositionsOfOtherSymbolsAreNeitherDrawnNorLogged) {
    SandboxState stored;
    stored.positions = {
        chart_fixtures::position(QStringLiteral("1"), QStringLiteral("GBPUSD"), QStringLiteral("BUY"), 0.2, 1.27),
        chart_fixtures::position(QStringLiteral("2"), QStringLiteral("EURUSD"), QStringLiteral("SELL"), 0.1, 1.085)};
    fakes = std::make_unique<BrokerOnFakes>(stored);
    LogCapture log;
    openScreen();
    ASSERT_TRUE(waitUntil([&] { return screen->positions().size() == 2; }));
    ASSERT_TRUE(waitForCandles(QStringLiteral("EURUSD"), Timeframe::m5));
    EXPECT_TRUE(log.contains(QStringLiteral("📊 [CHART] Loaded initial positions: 2")));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("  - GBPUSD BUY 0.2 @ 1.27")));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("  - EURUSD SELL 0.1 @ 1.085")));
    ASSERT_EQ(screen->symbolPositions().size(), 1);
    ASSERT_EQ(screen->chart()->inputs().positions.size(), 1);
    EXPECT_EQ(screen->chart()->inputs().positions.first().id, QStringLiteral("2"));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("📊 [CHART] Found 1 positions for EURUSD:")));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("  - SELL 0.1 @ 1.085 (id: 2)")));

    // A GBPUSD quote re-prices its position: the update lists only EURUSD's.
    ASSERT_TRUE(fakes->trade(QStringLiteral("GBPUSD"), 1.28));
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("📊 [CHART] Positions updated: 2")); }));
    pump(20);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("📊 [CHART] Positions for EURUSD: 1")));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("  - SELL 0.1 @ 1.085")));
    for (const QString &line : log.lines()) {
        EXPECT_FALSE(line.startsWith(QStringLiteral("  - BUY"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("positions for GBPUSD"))) << line.toStdString();
    }
    EXPECT_EQ(screen->positions().size(), 2);
    EXPECT_EQ(screen->chart()->inputs().positions.size(), 1);
}

// Quotes, positions and candles that arrive together are seen by one rebuild, and so logged once.
TEST_F(ChartScreenTest, ABurstOfQuotesIsOneRebuild) {
    SandboxState stored;
    stored.positions = {
        chart_fixtures::position(QStringLiteral("7"), QStringLiteral("EURUSD"), QStringLiteral("BUY"), 0.3, 1.08)};
    fakes = std::make_unique<BrokerOnFakes>(stored);
    openScreen();
    ASSERT_TRUE(waitForCandles(QStringLiteral("EURUSD"), Timeframe::m5));
    quoteAtLastClose();
    pump(20);
    LogCapture log;
    const double last = screen->candles().constLast().close;
    fakes->quotes.sendTrades({{QStringLiteral("OANDA:EUR_USD"), last + 0.0001},
                              {QStringLiteral("OANDA:EUR_USD"), last + 0.0002},
                              {QStringLiteral("OANDA:EUR_USD"), last + 0.0003}},
                             Clock::nowMs());
    ASSERT_TRUE(waitUntil([&] { return std::abs(screen->lastTick()->mid() - (last + 0.0003)) < 1e-9; }));
    pump(50);
    EXPECT_EQ(log.lines().count(QStringLiteral("📊 [CHART] Found 1 positions for EURUSD:")), 1);
    EXPECT_EQ(screen->chart()->inputs().currentPrice, screen->lastTick()->mid());
}

// ---- the order panel -------------------------------------------------------------------------------------

TEST_F(ChartScreenTest, ThePanelReadsItsVolume) {
    openScreen();
    ASSERT_TRUE(waitForCandles(QStringLiteral("EURUSD"), Timeframe::m5));
    // The dialog's limits hold here too: beyond 100 lots the account's figures overflow.
    for (const char *text :
         {"0,01", "abc", "", "0", "-0.5", "inf", "nan", "1.2.3", "1e6", "1e308", "100.01", "0.009"}) {
        typeVolume(QString::fromLatin1(text));
        press(QStringLiteral("chart_buy_button"));
        EXPECT_EQ(snackText(), QStringLiteral("Nieprawidłowy wolumen")) << text;
        EXPECT_EQ(SnackBar::current(window.get())->background(), OrvantaTheme::error);
        EXPECT_EQ(part<QLineEdit>(QStringLiteral("chart_volume_field"))->text(), QString::fromLatin1(text));
        EXPECT_FALSE(screen->isPlacingOrder());
    }
    EXPECT_TRUE(fakes->broker->marketCalls.isEmpty());

    quoteAtLastClose();
    typeVolume(QStringLiteral(" 0.5 "));
    press(QStringLiteral("chart_sell_button"));
    ASSERT_TRUE(waitUntil([&] { return snackText() == QStringLiteral("Pozycja otwarta: SELL EURUSD"); }));
    ASSERT_EQ(fakes->broker->marketCalls.size(), 1);
    EXPECT_EQ(fakes->broker->marketCalls.first().volume, 0.5);
    EXPECT_EQ(fakes->broker->marketCalls.first().side, QStringLiteral("SELL"));
    EXPECT_FALSE(fakes->broker->marketCalls.first().sl.has_value());
    EXPECT_EQ(part<QLineEdit>(QStringLiteral("chart_volume_field"))->text(), QStringLiteral(" 0.5 "));

    ASSERT_TRUE(waitUntil([&] { return panelEnabled(); }));
    typeVolume(QStringLiteral("100"));
    press(QStringLiteral("chart_buy_button"));
    ASSERT_TRUE(waitUntil([&] { return fakes->broker->marketCalls.size() == 2; }));
    EXPECT_EQ(fakes->broker->marketCalls.last().volume, 100);
}

TEST_F(ChartScreenTest, ABuyFromThePanelShowsItsEntryLine) {
    openScreen();
    ASSERT_TRUE(waitForCandles(QStringLiteral("EURUSD"), Timeframe::m5));
    quoteAtLastClose();
    typeVolume(QStringLiteral("0.5"));
    press(QStringLiteral("chart_buy_button"));
    ASSERT_TRUE(waitUntil([&] { return snackText() == QStringLiteral("Pozycja otwarta: BUY EURUSD"); }));
    EXPECT_EQ(SnackBar::current(window.get())->background(), OrvantaTheme::secondary);
    ASSERT_TRUE(waitUntil([&] { return screen->chart()->inputs().positions.size() == 1; }));
    const Position position = screen->chart()->inputs().positions.first();
    EXPECT_EQ(TradeLevelsOverlay::positionLabel(position), QStringLiteral("BUY 0.50"));
    EXPECT_EQ(position.entryPrice, screen->lastTick()->ask);
    EXPECT_EQ(part<QLineEdit>(QStringLiteral("chart_volume_field"))->text(), QStringLiteral("0.5"));
    ASSERT_TRUE(waitUntil([&] { return panelEnabled(); }));
    saveScreenshot(window.get(), QStringLiteral("chart_screen_buy_050"));
}

TEST_F(ChartScreenTest, WhileAnOrderIsOnItsWay) {
    openScreen();
    ASSERT_TRUE(waitForCandles(QStringLiteral("EURUSD"), Timeframe::m5));
    quoteAtLastClose();
    fakes->broker->hold = true;
    press(QStringLiteral("chart_buy_button"));
    ASSERT_TRUE(waitUntil([&] { return !panelEnabled(); }));
    EXPECT_TRUE(screen->isPlacingOrder());
    press(QStringLiteral("chart_buy_button"));
    press(QStringLiteral("chart_sell_button"));
    EXPECT_EQ(fakes->broker->marketCalls.size(), 1);

    // The pending-order button still opens the dialog, with the quote the chart has.
    EXPECT_TRUE(part(QStringLiteral("chart_pending_button"))->isEnabled());
    press(QStringLiteral("chart_pending_button"));
    ASSERT_TRUE(waitUntil([&] { return window->findChild<NewOrderDialog *>() != nullptr; }));
    auto *dialog = window->findChild<NewOrderDialog *>();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("new_order_bid_price"))->text(),
              QString::number(screen->lastTick()->bid, 'f', 5));
    dialog->reject();

    fakes->broker->release();
    ASSERT_TRUE(waitUntil([&] { return snackText() == QStringLiteral("Pozycja otwarta: BUY EURUSD"); }));
    ASSERT_TRUE(waitUntil([&] { return panelEnabled(); }));
    EXPECT_FALSE(screen->isPlacingOrder());
}

TEST_F(ChartScreenTest, RefusalsAndThrowsFromThePanel) {
    const struct {
        const char *name;
        ScriptedBroker::Answer answer;
        std::optional<OrderResult> refusal;
        const char *shown;
    } cases[] = {
        {"no quote yet", ScriptedBroker::Answer::pass, std::nullopt, "No quote for EURUSD yet"},
        {"the broker's message", ScriptedBroker::Answer::refuse,
         OrderResult::refused(OrderRefusal::Code::volumeNotPositive), "Volume must be positive"},
        {"a refusal without one", ScriptedBroker::Answer::refuse, std::nullopt, "Błąd otwierania pozycji"},
        {"a throw", ScriptedBroker::Answer::raise, std::nullopt, "Błąd: boom"},
    };
    openScreen();
    ASSERT_TRUE(waitForCandles(QStringLiteral("EURUSD"), Timeframe::m5));
    typeVolume(QStringLiteral("0.25"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SnackBar::hideCurrent(window.get());
        fakes->broker->answer = c.answer;
        fakes->broker->refusal = c.refusal;
        press(QStringLiteral("chart_buy_button"));
        ASSERT_TRUE(waitUntil([&] { return snackText() == QString::fromUtf8(c.shown); })) << snackText().toStdString();
        EXPECT_EQ(SnackBar::current(window.get())->background(), OrvantaTheme::error);
        ASSERT_TRUE(waitUntil([&] { return panelEnabled(); }));
        EXPECT_EQ(part<QLineEdit>(QStringLiteral("chart_volume_field"))->text(), QStringLiteral("0.25"));
        if (c.answer == ScriptedBroker::Answer::pass)
            saveScreenshot(window.get(), QStringLiteral("chart_screen_no_quote_refusal"));
    }
    EXPECT_TRUE(testing_support::runTask(fakes->real->getOpenPositions()).isEmpty());
}

TEST_F(ChartScreenTest, ASymbolTheBrokerDoesNotOfferSaysSo) {
    openScreen(QStringLiteral("FOOBAR"));
    ASSERT_TRUE(waitUntil([&] { return snackText() == QStringLiteral("Błąd: Symbol FOOBAR is not available"); }));
    EXPECT_EQ(SnackBar::current(window.get())->background(), OrvantaTheme::error);
}

// ---- after the screen ------------------------------------------------------------------------------------

TEST_F(ChartScreenTest, NothingComesFromTheScreenOnceItIsGone) {
    openScreen();
    ASSERT_TRUE(waitForCandles(QStringLiteral("EURUSD"), Timeframe::m5));
    quoteAtLastClose();
    // An order and a slow candle load are on their way when the screen goes.
    fakes->broker->hold = true;
    press(QStringLiteral("chart_buy_button"));
    ASSERT_TRUE(waitUntil([&] { return fakes->broker->marketCalls.size() == 1; }));
    slowHistory(QStringLiteral("EURUSD"), QStringLiteral("15/minute"), 500);
    const qsizetype requests = fakes->history.requests().size();
    chooseTimeframe(QStringLiteral("M15"));
    ASSERT_TRUE(waitUntil([&] { return fakes->history.requests().size() > requests; }));

    LogCapture log;
    delete screen;
    screen = nullptr;
    fakes->broker->release();
    ASSERT_TRUE(waitUntil([&] { return testing_support::runTask(fakes->real->getOpenPositions()).size() == 1; }));
    ASSERT_TRUE(fakes->trade(QStringLiteral("EURUSD"), 1.1));
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("Generating simulated candles for EURUSD M15")); }));
    pump(100);
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("[CHART]")) || line.startsWith(QStringLiteral("  - ")))
            << line.toStdString();
    EXPECT_EQ(SnackBar::current(window.get()), nullptr);
}
