// The Market tab: the spread and change rules, the numbers' forms, and the table over quotes
// scripted per symbol: before any quote, live rows, the category order, a left-out category, the
// row tap and silence once the screen is gone.

#include "quote_board.h"

#include "screens/trading_sandbox/market_watch_screen.h"
#include "screens/trading_sandbox/sandbox_numbers.h"
#include "services/trading_sandbox/symbol_catalogue.h"
#include "services/trading_sandbox/trading_api.h"
#include "ui/icons.h"
#include "widgets/trading_sandbox/chart_colours.h"

#include "test_support.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace trading_sandbox;
using sandbox_screens::QuoteBoard;
using testing_support::pump;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

class MarketWatchTest : public ::testing::Test {
protected:
    void TearDown() override {
        window.reset();
        pump();
    }

    MarketWatchScreen *open(QuoteBoard &board) {
        window = std::make_unique<QWidget>();
        window->resize(720, 900);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new MarketWatchScreen(
            board, [this](const QString &symbol) { tapped.append(symbol); }, window.get());
        layout->addWidget(screen);
        window->show();
        pump();
        return screen;
    }

    QString text(const QString &name) const {
        auto *label = window->findChild<QLabel *>(name);
        return label ? label->text() : QStringLiteral("<missing ") + name + u'>';
    }
    bool isGreen(const QString &symbol) const {
        return window->findChild<QLabel *>(QStringLiteral("market_change_") + symbol)->property("positive").toBool();
    }

    std::unique_ptr<QWidget> window;
    MarketWatchScreen *screen = nullptr;
    QStringList tapped;
};

} // namespace

TEST(MarketWatchTexts, SpreadFollowsTheInstrumentsUnit) {
    const struct {
        const char *symbol;
        double spread;
        const char *shown;
    } cases[] = {
        {"USDJPY", 0.012, "1.2 pips"},
        {"EURJPY", 0.015, "1.5 pips"},
        {"GBPJPY", 149.012 - 149.0, "1.2 pips"},
        {"XAUUSD", 0.3, "$0.30"},
        {"XAUUSD", 2650.00 - 2649.70, "$0.30"},
        {"XAGUSD", 0.025, "$0.025"},
        {"US30", 0.5, "0.5 pts"},
        {"US500", 2, "2.0 pts"},
        {"US100", 1, "1.0 pts"},
        {"GER40", 1.5, "1.5 pts"},
        {"BTCUSD", 15, "$15.00"},
        {"ETHUSD", 2, "$2.00"},
        {"SOLUSD", 0.1, "$0.10"},
        {"XRPUSD", 0.001, "$0.00"},
        {"EURUSD", 1.08524 - 1.08512, "1.2 pips"},
        {"GBPUSD", 0.00012, "1.2 pips"},
        {"FOOBAR", 0.0001, "1.0 pips"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MarketWatchScreen::spreadText(QString::fromLatin1(c.symbol), c.spread), QString::fromUtf8(c.shown))
            << c.symbol << " " << c.spread;
}

TEST(MarketWatchTexts, ChangeHasASignOnlyWhenNotZero) {
    const struct {
        double change;
        const char *shown;
    } cases[] = {
        {0, "0.00%"},
        {(1.08518 - 1.085) / 1.085 * 100, "+0.02%"},
        {(149.006 - 149.5) / 149.5 * 100, "-0.33%"},
        {(2649.85 - 2650) / 2650 * 100, "-0.01%"},
        {0.001, "+0.00%"},
        {12.345678, "+12.35%"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MarketWatchScreen::changeText(c.change), QString::fromLatin1(c.shown)) << c.change;
}

TEST(SandboxNumbers, FixedAndShortestForms) {
    using namespace sandbox_numbers;
    EXPECT_EQ(fixed(1234567.891, 2), QStringLiteral("1234567.89")); // no grouping
    EXPECT_EQ(fixed(-3.456, 2), QStringLiteral("-3.46"));
    EXPECT_EQ(fixed(149, 3), QStringLiteral("149.000"));
    const struct {
        double value;
        const char *shown;
    } volumes[] = {{1, "1.0"},     {0.5, "0.5"},      {0.01, "0.01"},
                   {0.1, "0.1"},   {100, "100.0"},    {0.1 + 0.2, "0.30000000000000004"},
                   {12.5, "12.5"}, {0.0001, "0.0001"}};
    for (const auto &v : volumes)
        EXPECT_EQ(shortest(v.value), QString::fromLatin1(v.shown)) << v.value;
}

TEST(MarketWatchTexts, ReferencePricesAndIconsOfTheCatalogue) {
    EXPECT_EQ(MarketWatchScreen::referencePrice(QStringLiteral("EURUSD")), 1.085);
    EXPECT_EQ(MarketWatchScreen::referencePrice(QStringLiteral("GER40")), 20200);
    EXPECT_EQ(MarketWatchScreen::referencePrice(QStringLiteral("FOOBAR")), 1);
    QStringList names;
    for (const MarketWatchScreen::Category &category : MarketWatchScreen::categories())
        names.append(category.name);
    EXPECT_EQ(names, (QStringList{"Forex", "Commodities", "Indices", "Crypto"}));
    ASSERT_TRUE(Icons::isAvailable());
    for (const MarketWatchScreen::Category &category : MarketWatchScreen::categories())
        EXPECT_TRUE(Icons::has(category.icon)) << category.icon.toStdString();
}

TEST_F(MarketWatchTest, BeforeAnyQuoteEveryRowShowsDashesAndAGreenZero) {
    QuoteBoard board;
    open(board);
    EXPECT_EQ(screen->shownSymbols(), symbol_catalogue::symbols());
    for (const QString &symbol : symbol_catalogue::symbols()) {
        EXPECT_TRUE(board.hasListener(symbol)) << symbol.toStdString();
        EXPECT_EQ(text("market_bid_" + symbol), "--");
        EXPECT_EQ(text("market_ask_" + symbol), "--");
        EXPECT_EQ(text("market_spread_" + symbol), "--");
        EXPECT_EQ(text("market_change_" + symbol), "0.00%");
        EXPECT_TRUE(isGreen(symbol));
        EXPECT_EQ(text("market_description_" + symbol), symbol_catalogue::description(symbol));
    }
    EXPECT_EQ(text("market_header_title_Indices"), "Indices");
    // The groups stand in their fixed order.
    int lastY = -1;
    for (const MarketWatchScreen::Category &category : MarketWatchScreen::categories()) {
        QWidget *group = window->findChild<QWidget *>("market_category_" + category.name);
        ASSERT_NE(group, nullptr);
        EXPECT_GT(group->y(), lastY);
        lastY = group->y();
    }
    saveScreenshot(window.get(), "market_watch_no_quotes");
}

TEST_F(MarketWatchTest, QuotesFillTheirRowsWithDigitsSpreadAndChange) {
    QuoteBoard board;
    open(board);
    board.quote("EURUSD", 1.08512, 1.08524);
    board.quote("USDJPY", 149.000, 149.012);
    board.quote("XAUUSD", 2649.70, 2650.00);
    board.quote("US500", 5950.2, 5950.7);
    board.quote("BTCUSD", 98500, 98550);
    ASSERT_TRUE(waitUntil([&] { return text("market_bid_BTCUSD") != "--"; }));

    const struct {
        const char *symbol, *bid, *ask, *spread, *change;
        bool green;
    } rows[] = {
        {"EURUSD", "1.08512", "1.08524", "1.2 pips", "+0.02%", true},
        {"USDJPY", "149.000", "149.012", "1.2 pips", "-0.33%", false},
        {"XAUUSD", "2649.70", "2650.00", "$0.30", "-0.01%", false},
        {"US500", "5950.2", "5950.7", "0.5 pts", "+0.01%", true},
        {"BTCUSD", "98500.00", "98550.00", "$50.00", "+0.03%", true},
    };
    for (const auto &r : rows) {
        const QString s = QString::fromLatin1(r.symbol);
        EXPECT_EQ(text("market_bid_" + s), r.bid) << r.symbol;
        EXPECT_EQ(text("market_ask_" + s), r.ask) << r.symbol;
        EXPECT_EQ(text("market_spread_" + s), r.spread) << r.symbol;
        EXPECT_EQ(text("market_change_" + s), r.change) << r.symbol;
        EXPECT_EQ(isGreen(s), r.green) << r.symbol;
    }
    EXPECT_NEAR(*screen->change("EURUSD"), (1.08518 - 1.085) / 1.085 * 100, 1e-9);
    EXPECT_EQ(screen->change("GBPUSD"), std::nullopt);
    EXPECT_EQ(text("market_bid_GBPUSD"), "--");
    saveScreenshot(window.get(), "market_watch_quotes");

    // Every quote replaces the last.
    board.quote("EURUSD", 1.09000, 1.09010);
    ASSERT_TRUE(waitUntil([&] { return text("market_bid_EURUSD") == "1.09000"; }));
    EXPECT_EQ(text("market_spread_EURUSD"), "1.0 pips");
}

TEST_F(MarketWatchTest, OnlyTheFourCategoriesShowAndEmptyOnesAreSkipped) {
    QuoteBoard board({"GBPUSD", "FOOBAR", "US30", "EURUSD"});
    open(board);
    EXPECT_EQ(screen->shownSymbols(), (QStringList{"GBPUSD", "EURUSD", "US30"}));
    EXPECT_EQ(window->findChild<QWidget *>("market_row_FOOBAR"), nullptr);
    EXPECT_EQ(window->findChild<QWidget *>("market_category_Crypto"), nullptr);
    EXPECT_EQ(window->findChild<QWidget *>("market_category_Commodities"), nullptr);
    // A quote of a symbol that is not shown changes nothing visible and breaks nothing.
    board.quote("FOOBAR", 1, 1.1);
    ASSERT_TRUE(waitUntil([&] { return screen->latestQuote("FOOBAR").has_value(); }));
}

TEST_F(MarketWatchTest, ATapAnywhereOnARowHandsOverItsSymbol) {
    QuoteBoard board;
    open(board);
    QWidget *row = window->findChild<QWidget *>("market_row_GBPUSD");
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 10, row->height() / 2));
    QTest::mouseClick(window->findChild<QWidget *>("market_row_XAUUSD"), Qt::LeftButton);
    EXPECT_EQ(tapped, (QStringList{"GBPUSD", "XAUUSD"}));
}

TEST_F(MarketWatchTest, GoingAwayCancelsEverySubscriptionAndLateQuotesAreIgnored) {
    QuoteBoard board;
    open(board);
    // Delivered on the next turn of the loop, after the screen has gone.
    board.quote("EURUSD", 1.08512, 1.08524);
    delete screen;
    pump(20);
    for (const QString &symbol : symbol_catalogue::symbols())
        EXPECT_FALSE(board.hasListener(symbol)) << symbol.toStdString();
}
