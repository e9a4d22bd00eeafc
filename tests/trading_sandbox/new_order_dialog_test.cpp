// The new-order dialog over the broker on the loopback fakes: its opening state with and without a
// quote, the character filter and the reading of numbers, the volume stepper, the pending mode,
// what a placement sends, refusals, success and a close while the broker works.

#include "sandbox_screen_fixture.h"

#include "core/detached.h"
#include "toolkit/overlays.h"
#include "widgets/trading_sandbox/broker_refusal.h"
#include "widgets/trading_sandbox/chart_colours.h"
#include "widgets/trading_sandbox/new_order_dialog.h"

#include "test_support.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace sandbox_screens;
using testing_support::pump;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

const PriceTick eurusdQuote{QStringLiteral("EURUSD"), 1.08512, 1.08524, {}};

class NewOrderDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakes = std::make_unique<BrokerOnFakes>();
        window = hostWindow(900, 760);
    }

    void TearDown() override {
        // The dialog's task ends before what it writes into goes away.
        if (auto *open = window->findChild<NewOrderDialog *>())
            open->reject();
        waitUntil([&] { return !outcome || outcome->has_value(); });
        window.reset();
        fakes.reset();
    }

    NewOrderDialog *open(std::optional<PriceTick> quote) {
        outcome = std::make_shared<std::optional<bool>>();
        runDetached([](QWidget *context, TradingApi &broker, std::optional<PriceTick> tick,
                       std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
            *out = co_await NewOrderDialog::show(context, broker, QStringLiteral("EURUSD"), tick);
        }(window.get(), *fakes->broker, quote, outcome));
        pump();
        return window->findChild<NewOrderDialog *>();
    }

    template <typename T = QWidget> static T *part(const QWidget *dialog, const QString &name) {
        return dialog->findChild<T *>(name);
    }

    static bool shown(const QWidget *dialog, const QString &name) {
        const QWidget *widget = part(dialog, name);
        return widget && widget->isVisible();
    }

    static QString labelText(const QWidget *dialog, const QString &name) {
        const auto *label = part<QLabel>(dialog, name);
        return label ? label->text() : QStringLiteral("<none>");
    }

    static void press(const QWidget *dialog, const QString &name) {
        QWidget *target = part(dialog, name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        ASSERT_TRUE(target->isVisible()) << name.toStdString();
        QTest::mouseClick(target, Qt::LeftButton);
    }

    static void typeInto(const QWidget *dialog, const QString &name, const QString &text) {
        auto *field = part<QLineEdit>(dialog, name);
        ASSERT_NE(field, nullptr);
        field->clear();
        QTest::keyClicks(field, text);
    }

    static int selectedVolumeChip(const QWidget *dialog) {
        int found = -1;
        for (int i = 0; i < int(NewOrderDialog::volumePresets.size()); ++i)
            if (part(dialog, QStringLiteral("new_order_volume_chip_%1").arg(i))->property("selected").toBool()) {
                if (found >= 0)
                    return -2; // more than one
                found = i;
            }
        return found;
    }

    static QString currentAction(const QWidget *dialog) {
        return part<QStackedWidget>(dialog, QStringLiteral("new_order_actions"))->currentWidget()->objectName();
    }

    static QString snackText(QWidget *context) {
        SnackBar *bar = SnackBar::current(context);
        return bar ? bar->text() : QStringLiteral("<no snack>");
    }

    std::unique_ptr<BrokerOnFakes> fakes;
    std::unique_ptr<QWidget> window;
    std::shared_ptr<std::optional<bool>> outcome;
};

} // namespace

// ---- reading and typing ------------------------------------------------------------------------------

TEST(NewOrderDialogReading, DecimalsWithAPointOnly) {
    const double none = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char *text;
        double value; // NaN: not a number
    } cases[] = {
        {"1.08518", 1.08518}, {" 0.5 ", 0.5}, {"2", 2},      {"0", 0},        {"-1", -1},
        {"0,01", none},       {"abc", none},  {"", none},    {"  ", none},    {".", none},
        {"1.2.3", none},      {"inf", none},  {"nan", none}, {"1e999", none}, {"-inf", none},
    };
    for (const auto &c : cases) {
        const std::optional<double> read = NewOrderDialog::readDecimal(QString::fromUtf8(c.text));
        if (std::isnan(c.value))
            EXPECT_FALSE(read.has_value()) << c.text;
        else
            EXPECT_EQ(read, c.value) << c.text;
    }
}

TEST_F(NewOrderDialogTest, PriceFieldsDropEverythingButDigitsAndPoints) {
    NewOrderDialog *dialog = open(eurusdQuote);
    ASSERT_NE(dialog, nullptr);
    press(dialog, QStringLiteral("new_order_mode_pending"));
    press(dialog, QStringLiteral("new_order_sl_switch"));
    press(dialog, QStringLiteral("new_order_tp_switch"));
    for (const QString &name :
         {QStringLiteral("new_order_price"), QStringLiteral("new_order_sl"), QStringLiteral("new_order_tp")}) {
        auto *field = part<QLineEdit>(dialog, name);
        typeInto(dialog, name, QStringLiteral("1,2a.3 "));
        EXPECT_EQ(field->text(), QStringLiteral("12.3")) << name.toStdString();
        // A paste goes the same way, and several points are left to the reading.
        field->clear();
        field->insert(QStringLiteral("x1.2.3y€"));
        EXPECT_EQ(field->text(), QStringLiteral("1.2.3")) << name.toStdString();
    }
}

// ---- opening -------------------------------------------------------------------------------------------

TEST_F(NewOrderDialogTest, OpenedWithoutAQuote) {
    NewOrderDialog *dialog = open(std::nullopt);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(labelText(dialog, QStringLiteral("new_order_title")), QStringLiteral("EURUSD"));
    EXPECT_FALSE(shown(dialog, QStringLiteral("new_order_bid")));
    EXPECT_FALSE(shown(dialog, QStringLiteral("new_order_ask")));
    EXPECT_EQ(labelText(dialog, QStringLiteral("new_order_sell_label")), QStringLiteral("SELL"));
    EXPECT_EQ(labelText(dialog, QStringLiteral("new_order_buy_label")), QStringLiteral("BUY"));
    EXPECT_FALSE(shown(dialog, QStringLiteral("new_order_sell_price")));
    EXPECT_FALSE(shown(dialog, QStringLiteral("new_order_buy_price")));
    EXPECT_EQ(dialog->mode(), NewOrderDialog::Mode::market);
    EXPECT_TRUE(part(dialog, QStringLiteral("new_order_mode_market"))->property("selected").toBool());
    EXPECT_FALSE(part(dialog, QStringLiteral("new_order_pending_section"))->isVisible());
    EXPECT_EQ(part<QLineEdit>(dialog, QStringLiteral("new_order_price"))->text(), QStringLiteral("1.00000"));
    EXPECT_EQ(labelText(dialog, QStringLiteral("new_order_volume")), QStringLiteral("0.01"));
    EXPECT_EQ(selectedVolumeChip(dialog), 0);
    EXPECT_EQ(labelText(dialog, QStringLiteral("new_order_sl_label")), QStringLiteral("Stop Loss"));
    EXPECT_EQ(labelText(dialog, QStringLiteral("new_order_tp_label")), QStringLiteral("Take Profit"));
    EXPECT_FALSE(part<QAbstractButton>(dialog, QStringLiteral("new_order_sl_switch"))->isChecked());
    EXPECT_FALSE(part<QAbstractButton>(dialog, QStringLiteral("new_order_tp_switch"))->isChecked());
    EXPECT_FALSE(part(dialog, QStringLiteral("new_order_sl"))->isVisible());
    EXPECT_FALSE(part(dialog, QStringLiteral("new_order_tp"))->isVisible());
    EXPECT_EQ(part<QLineEdit>(dialog, QStringLiteral("new_order_sl"))->placeholderText(), QStringLiteral("Cena SL"));
    EXPECT_EQ(part<QLineEdit>(dialog, QStringLiteral("new_order_tp"))->placeholderText(), QStringLiteral("Cena TP"));
    saveScreenshot(dialog, QStringLiteral("new_order_without_quote"));

    press(dialog, QStringLiteral("new_order_close"));
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    EXPECT_FALSE(**outcome);
}

TEST_F(NewOrderDialogTest, OpenedWithAQuote) {
    NewOrderDialog *dialog = open(eurusdQuote);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(labelText(dialog, QStringLiteral("new_order_bid_price")), QStringLiteral("1.08512"));
    EXPECT_EQ(labelText(dialog, QStringLiteral("new_order_ask_price")), QStringLiteral("1.08524"));
    EXPECT_EQ(part<QLineEdit>(dialog, QStringLiteral("new_order_price"))->text(), QStringLiteral("1.08518"));
    EXPECT_EQ(labelText(dialog, QStringLiteral("new_order_sell_label")), QStringLiteral("SELL"));
    EXPECT_EQ(labelText(dialog, QStringLiteral("new_order_sell_price")), QStringLiteral("1.08512"));
    EXPECT_EQ(labelText(dialog, QStringLiteral("new_order_buy_label")), QStringLiteral("BUY"));
    EXPECT_EQ(labelText(dialog, QStringLiteral("new_order_buy_price")), QStringLiteral("1.08524"));
    saveScreenshot(dialog, QStringLiteral("new_order_market_with_quote"));
}

TEST_F(NewOrderDialogTest, FollowsTheQuotesWhileOpen) {
    // Opened on a quote the chart had, the dialog shows each later one: the prices it offers are those
    // a market order fills at.
    for (const bool openedWithQuote : {true, false}) {
        SCOPED_TRACE(openedWithQuote ? "opened with a quote" : "opened without one");
        NewOrderDialog *dialog = open(openedWithQuote ? std::optional<PriceTick>(eurusdQuote) : std::nullopt);
        ASSERT_NE(dialog, nullptr);
        const QString priceAtOpening = part<QLineEdit>(dialog, QStringLiteral("new_order_price"))->text();
        ASSERT_TRUE(fakes->trade(QStringLiteral("EURUSD"), 1.08720));
        ASSERT_TRUE(waitUntil([&] { return dialog->quote() && dialog->quote()->bid != eurusdQuote.bid; }));
        const PriceTick live = *dialog->quote();
        EXPECT_NE(live.ask, eurusdQuote.ask);
        EXPECT_TRUE(shown(dialog, QStringLiteral("new_order_bid")));
        EXPECT_EQ(labelText(dialog, QStringLiteral("new_order_bid_price")), QString::number(live.bid, 'f', 5));
        EXPECT_EQ(labelText(dialog, QStringLiteral("new_order_ask_price")), QString::number(live.ask, 'f', 5));
        EXPECT_TRUE(shown(dialog, QStringLiteral("new_order_sell_price")));
        EXPECT_EQ(labelText(dialog, QStringLiteral("new_order_sell_price")), QString::number(live.bid, 'f', 5));
        EXPECT_EQ(labelText(dialog, QStringLiteral("new_order_buy_price")), QString::number(live.ask, 'f', 5));
        // The pending price is the user's field: a quote never overwrites it.
        EXPECT_EQ(part<QLineEdit>(dialog, QStringLiteral("new_order_price"))->text(), priceAtOpening);
        if (openedWithQuote)
            saveScreenshot(dialog, QStringLiteral("new_order_follows_quote"));

        press(dialog, QStringLiteral("new_order_buy"));
        ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
        const QList<Position> positions = testing_support::runTask(fakes->real->getOpenPositions());
        ASSERT_FALSE(positions.isEmpty());
        EXPECT_EQ(QString::number(positions.last().entryPrice, 'f', 5), QString::number(live.ask, 'f', 5));
    }
}

TEST_F(NewOrderDialogTest, TheButtonsStayOnAScreenTooLowForTheWholeDialog) {
    // A pending order with both protections on is taller than a window of 800x600.
    window = hostWindow(800, 600);
    NewOrderDialog *dialog = open(eurusdQuote);
    ASSERT_NE(dialog, nullptr);
    press(dialog, QStringLiteral("new_order_mode_pending"));
    press(dialog, QStringLiteral("new_order_sl_switch"));
    press(dialog, QStringLiteral("new_order_tp_switch"));
    pump();
    EXPECT_LE(dialog->frameGeometry().height(), 600);
    auto *place = part(dialog, QStringLiteral("new_order_place"));
    ASSERT_TRUE(place->isVisible());
    const QRect placeOnScreen(place->mapToGlobal(QPoint(0, 0)), place->size());
    EXPECT_TRUE(dialog->geometry().contains(placeOnScreen)) << "the submit button lies outside the dialog";
    EXPECT_TRUE(part(dialog, QStringLiteral("new_order_scroll"))->isVisible());
    // The field a switch opens is scrolled into sight.
    auto *sl = part<QLineEdit>(dialog, QStringLiteral("new_order_sl"));
    ASSERT_TRUE(sl->isVisible());
    press(dialog, QStringLiteral("new_order_tp_switch"));
    press(dialog, QStringLiteral("new_order_sl_switch"));
    press(dialog, QStringLiteral("new_order_sl_switch"));
    QWidget *viewport = part<QScrollArea>(dialog, QStringLiteral("new_order_scroll"))->viewport();
    ASSERT_TRUE(waitUntil([&] {
        const QRect inView(sl->mapTo(viewport, QPoint(0, 0)), sl->size());
        return viewport->rect().contains(inView);
    }));
    press(dialog, QStringLiteral("new_order_tp_switch"));
    typeInto(dialog, QStringLiteral("new_order_sl"), QStringLiteral("1.0800"));
    EXPECT_EQ(sl->text(), QStringLiteral("1.0800"));
    saveScreenshot(dialog, QStringLiteral("new_order_pending_sl_800x600"));
    press(dialog, QStringLiteral("new_order_place"));
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    ASSERT_EQ(fakes->broker->pendingCalls.size(), 1);
    EXPECT_EQ(fakes->broker->pendingCalls.first().sl, 1.08);
}

// ---- volume ----------------------------------------------------------------------------------------------

TEST_F(NewOrderDialogTest, VolumeStepperStaysOnTheGrid) {
    const struct {
        const char *name;
        double start;        // 0: as opened
        const char *presses; // '+', '-' or a chip index
        const char *shown;
        int chip; // the lit chip, -1 none
    } cases[] = {
        {"minus at the floor", 0, "-", "0.01", 0},
        {"plus at the ceiling", 100, "+", "100.00", -1},
        {"plus up to the ceiling", 99.99, "++", "100.00", -1},
        {"four pluses", 0, "++++", "0.05", 1},
        {"a chip then minus", 0, "4-", "0.99", -1},
        {"down and up again", 0, "3-+", "0.50", 3},
        {"a long way up and back", 0, "2++++++++++----------", "0.10", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        NewOrderDialog *dialog = open(eurusdQuote);
        ASSERT_NE(dialog, nullptr);
        if (c.start > 0)
            dialog->setVolume(c.start);
        for (const char *p = c.presses; *p; ++p) {
            if (*p == '+')
                press(dialog, QStringLiteral("new_order_plus"));
            else if (*p == '-')
                press(dialog, QStringLiteral("new_order_minus"));
            else
                press(dialog, QStringLiteral("new_order_volume_chip_%1").arg(*p - '0'));
        }
        EXPECT_EQ(labelText(dialog, QStringLiteral("new_order_volume")), QString::fromLatin1(c.shown));
        EXPECT_EQ(selectedVolumeChip(dialog), c.chip);
        EXPECT_EQ(dialog->volume(), std::round(dialog->volume() * 100) / 100);
        dialog->reject();
        ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    }
}

// ---- pending mode ----------------------------------------------------------------------------------------

TEST_F(NewOrderDialogTest, PendingModeTypesAndKeptTexts) {
    NewOrderDialog *dialog = open(eurusdQuote);
    ASSERT_NE(dialog, nullptr);
    press(dialog, QStringLiteral("new_order_mode_pending"));
    EXPECT_EQ(dialog->mode(), NewOrderDialog::Mode::pending);
    EXPECT_TRUE(part(dialog, QStringLiteral("new_order_mode_pending"))->property("selected").toBool());
    EXPECT_TRUE(part(dialog, QStringLiteral("new_order_pending_section"))->isVisible());
    EXPECT_EQ(currentAction(dialog), QStringLiteral("new_order_place"));

    const struct {
        int chip;
        OrderType type;
        const char *button;
        bool buy;
    } types[] = {
        {1, OrderType::sellLimit, "Złóż Sell Limit", false},
        {2, OrderType::buyStop, "Złóż Buy Stop", true},
        {3, OrderType::sellStop, "Złóż Sell Stop", false},
        {0, OrderType::buyLimit, "Złóż Buy Limit", true},
    };
    for (const auto &t : types) {
        press(dialog, QStringLiteral("new_order_type_%1").arg(t.chip));
        EXPECT_EQ(dialog->pendingType(), t.type);
        EXPECT_EQ(labelText(dialog, QStringLiteral("new_order_place_label")), QString::fromUtf8(t.button));
        EXPECT_EQ(part(dialog, QStringLiteral("new_order_place"))->property("sideColour").value<QColor>(),
                  t.buy ? chart_colours::green() : chart_colours::red());
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(part(dialog, QStringLiteral("new_order_type_%1").arg(i))->property("selected").toBool(),
                      i == t.chip);
    }

    // Hidden texts come back as they were.
    typeInto(dialog, QStringLiteral("new_order_price"), QStringLiteral("1.2"));
    press(dialog, QStringLiteral("new_order_sl_switch"));
    typeInto(dialog, QStringLiteral("new_order_sl"), QStringLiteral("1.1"));
    press(dialog, QStringLiteral("new_order_sl_switch"));
    EXPECT_FALSE(part(dialog, QStringLiteral("new_order_sl"))->isVisible());
    press(dialog, QStringLiteral("new_order_mode_market"));
    EXPECT_FALSE(part(dialog, QStringLiteral("new_order_pending_section"))->isVisible());
    EXPECT_EQ(currentAction(dialog), QStringLiteral("new_order_market_buttons"));
    press(dialog, QStringLiteral("new_order_mode_pending"));
    press(dialog, QStringLiteral("new_order_sl_switch"));
    EXPECT_EQ(part<QLineEdit>(dialog, QStringLiteral("new_order_price"))->text(), QStringLiteral("1.2"));
    EXPECT_EQ(part<QLineEdit>(dialog, QStringLiteral("new_order_sl"))->text(), QStringLiteral("1.1"));
}

TEST_F(NewOrderDialogTest, AnEmptyPendingPriceIsRefusedWithoutACall) {
    NewOrderDialog *dialog = open(eurusdQuote);
    ASSERT_NE(dialog, nullptr);
    press(dialog, QStringLiteral("new_order_mode_pending"));
    for (const char *text : {"", "1.2.3", "."}) {
        typeInto(dialog, QStringLiteral("new_order_price"), QString::fromLatin1(text));
        press(dialog, QStringLiteral("new_order_place"));
        EXPECT_EQ(snackText(window.get()), QStringLiteral("Nieprawidłowa cena")) << text;
        EXPECT_EQ(SnackBar::current(window.get())->background(), OrvantaTheme::error);
        EXPECT_FALSE(dialog->isPlacing());
        EXPECT_EQ(currentAction(dialog), QStringLiteral("new_order_place"));
    }
    EXPECT_TRUE(fakes->broker->pendingCalls.isEmpty());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(outcome->has_value());
}

TEST_F(NewOrderDialogTest, PlacesASellStopWithStopLossAndTakeProfit) {
    NewOrderDialog *dialog = open(eurusdQuote);
    ASSERT_NE(dialog, nullptr);
    press(dialog, QStringLiteral("new_order_mode_pending"));
    press(dialog, QStringLiteral("new_order_type_3"));
    typeInto(dialog, QStringLiteral("new_order_price"), QStringLiteral("1.08400"));
    press(dialog, QStringLiteral("new_order_volume_chip_2"));
    press(dialog, QStringLiteral("new_order_sl_switch"));
    typeInto(dialog, QStringLiteral("new_order_sl"), QStringLiteral("1.08600"));
    press(dialog, QStringLiteral("new_order_tp_switch"));
    typeInto(dialog, QStringLiteral("new_order_tp"), QStringLiteral("1.08100"));
    saveScreenshot(dialog, QStringLiteral("new_order_pending_sell_stop"));

    press(dialog, QStringLiteral("new_order_place"));
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    EXPECT_TRUE(**outcome);
    ASSERT_EQ(fakes->broker->pendingCalls.size(), 1);
    const ScriptedBroker::PendingCall &call = fakes->broker->pendingCalls.first();
    EXPECT_EQ(call.symbol, QStringLiteral("EURUSD"));
    EXPECT_EQ(call.type, OrderType::sellStop);
    EXPECT_EQ(call.price, 1.084);
    EXPECT_EQ(call.volume, 0.1);
    EXPECT_EQ(call.sl, 1.086);
    EXPECT_EQ(call.tp, 1.081);
    const QList<PendingOrder> orders = testing_support::runTask(fakes->real->getPendingOrders());
    ASSERT_EQ(orders.size(), 1);
    EXPECT_EQ(orders.first().type, OrderType::sellStop);
    EXPECT_EQ(orders.first().slPrice, 1.086);
    EXPECT_TRUE(fakes->broker->marketCalls.isEmpty());
}

// ---- placing ---------------------------------------------------------------------------------------------

TEST_F(NewOrderDialogTest, StopLossAndTakeProfitAreSentOnlyWhenOnAndNumbers) {
    const struct {
        const char *name;
        const char *text;
        bool on;
        std::optional<double> sent;
    } cases[] = {
        {"on and empty", "", true, std::nullopt},         {"on and not a number", "1.2.3", true, std::nullopt},
        {"on and a lone point", ".", true, std::nullopt}, {"typed, then switched off", "1.0850", false, std::nullopt},
        {"on and a price", "1.0850", true, 1.085},
    };
    fakes->broker->answer = ScriptedBroker::Answer::refuse; // keeps the dialog open
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        NewOrderDialog *dialog = open(eurusdQuote);
        ASSERT_NE(dialog, nullptr);
        for (const char *name : {"new_order_sl", "new_order_tp"}) {
            const QString field = QString::fromLatin1(name);
            press(dialog, field + QStringLiteral("_switch"));
            typeInto(dialog, field, QString::fromLatin1(c.text));
            if (!c.on)
                press(dialog, field + QStringLiteral("_switch"));
        }
        press(dialog, QStringLiteral("new_order_sell"));
        ASSERT_TRUE(waitUntil([&] { return !dialog->isPlacing(); }));
        ASSERT_FALSE(fakes->broker->marketCalls.isEmpty());
        const ScriptedBroker::MarketCall call = fakes->broker->marketCalls.last();
        EXPECT_EQ(call.side, QStringLiteral("SELL"));
        EXPECT_EQ(call.sl, c.sent);
        EXPECT_EQ(call.tp, c.sent);
        dialog->reject();
        ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    }
}

TEST_F(NewOrderDialogTest, RefusalsAndThrowsKeepTheDialogOpen) {
    const struct {
        const char *name;
        ScriptedBroker::Answer answer;
        std::optional<OrderResult> refusal;
        const char *shown;
    } cases[] = {
        {"the broker's message", ScriptedBroker::Answer::refuse,
         OrderResult::refused(OrderRefusal::Code::volumeNotPositive), "Volume must be positive"},
        {"a refusal without one", ScriptedBroker::Answer::refuse, std::nullopt, "Błąd składania zlecenia"},
        {"a throw", ScriptedBroker::Answer::raise, std::nullopt, "Błąd: boom"},
        {"no quote yet", ScriptedBroker::Answer::pass, std::nullopt, "No quote for EURUSD yet"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fakes->broker->answer = c.answer;
        fakes->broker->refusal = c.refusal;
        NewOrderDialog *dialog = open(std::nullopt);
        ASSERT_NE(dialog, nullptr);
        press(dialog, QStringLiteral("new_order_volume_chip_3"));
        press(dialog, QStringLiteral("new_order_buy"));
        ASSERT_TRUE(waitUntil([&] { return snackText(window.get()) == QString::fromUtf8(c.shown); }))
            << snackText(window.get()).toStdString();
        EXPECT_EQ(SnackBar::current(window.get())->background(), OrvantaTheme::error);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(dialog->isPlacing());
        EXPECT_EQ(currentAction(dialog), QStringLiteral("new_order_market_buttons"));
        EXPECT_EQ(labelText(dialog, QStringLiteral("new_order_volume")), QStringLiteral("0.50"));
        EXPECT_FALSE(outcome->has_value());
        if (c.answer == ScriptedBroker::Answer::pass)
            saveScreenshot(window.get(), QStringLiteral("new_order_no_quote_refusal"));
        dialog->reject();
        ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    }
    EXPECT_TRUE(testing_support::runTask(fakes->real->getOpenPositions()).isEmpty());
}

TEST(BrokerRefusalText, TheBrokersRefusalsInBothLanguages) {
    QWidget pl;
    pl.setLocale(QLocale(QStringLiteral("pl")));
    QWidget en;
    en.setLocale(QLocale(QStringLiteral("en")));
    using Code = OrderRefusal::Code;
    const struct {
        OrderResult broker;
        const char *english, *polish;
    } cases[] = {
        {OrderResult::refused(Code::noQuoteYet, "EURUSD"), "No quote for EURUSD yet", "Brak jeszcze notowania EURUSD"},
        {OrderResult::refused(Code::positionNotFound), "Position not found", "Nie znaleziono pozycji"},
        {OrderResult::refused(Code::pendingOrderNotFound), "Pending order not found",
         "Nie znaleziono zlecenia oczekującego"},
        {OrderResult::refused(Code::volumeNotPositive), "Volume must be positive", "Wolumen musi być większy od zera"},
        {OrderResult::refused(Code::symbolNotAvailable, "ABC"), "Symbol ABC is not available",
         "Instrument ABC jest niedostępny"},
        // Error texts passed on, and anything else, stay as they are.
        {OrderResult::failure("Failed to place order: boom"), "Failed to place order: boom",
         "Failed to place order: boom"},
        {OrderResult::failure("Market closed"), "Market closed", "Market closed"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(brokerRefusalText(&pl, c.broker), QString::fromUtf8(c.polish)) << c.english;
        EXPECT_EQ(brokerRefusalText(&en, c.broker), QString::fromUtf8(c.english)) << c.english;
    }
}

TEST_F(NewOrderDialogTest, APolishPageShowsTheRefusalInPolish) {
    window->setLocale(QLocale(QStringLiteral("pl")));
    NewOrderDialog *dialog = open(std::nullopt); // the broker has no quote yet
    ASSERT_NE(dialog, nullptr);
    press(dialog, QStringLiteral("new_order_buy"));
    ASSERT_TRUE(waitUntil([&] { return snackText(window.get()) == QStringLiteral("Brak jeszcze notowania EURUSD"); }))
        << snackText(window.get()).toStdString();
    saveScreenshot(window.get(), QStringLiteral("new_order_no_quote_refusal_pl"));
}

TEST_F(NewOrderDialogTest, ASuccessfulBuyClosesWithTrue) {
    ASSERT_TRUE(fakes->trade(QStringLiteral("EURUSD"), 1.08518));
    NewOrderDialog *dialog = open(eurusdQuote);
    ASSERT_NE(dialog, nullptr);
    for (int i = 0; i < 4; ++i)
        press(dialog, QStringLiteral("new_order_plus"));
    press(dialog, QStringLiteral("new_order_buy"));
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    EXPECT_TRUE(**outcome);
    const QList<Position> positions = testing_support::runTask(fakes->real->getOpenPositions());
    ASSERT_EQ(positions.size(), 1);
    EXPECT_EQ(positions.first().side, QStringLiteral("BUY"));
    EXPECT_EQ(positions.first().volume, 0.05); // on the grid, not 0.01 + 4 × 0.01
    EXPECT_FALSE(positions.first().slPrice.has_value());
    EXPECT_TRUE(waitUntil([&] { return window->findChild<NewOrderDialog *>() == nullptr; }));
}

TEST_F(NewOrderDialogTest, ClosingWhileTheOrderIsOnItsWay) {
    ASSERT_TRUE(fakes->trade(QStringLiteral("EURUSD"), 1.08518));
    fakes->broker->hold = true;
    QPointer<NewOrderDialog> dialog = open(eurusdQuote);
    ASSERT_NE(dialog, nullptr);
    press(dialog, QStringLiteral("new_order_buy"));
    EXPECT_TRUE(dialog->isPlacing());
    EXPECT_EQ(currentAction(dialog), QStringLiteral("new_order_progress"));
    EXPECT_FALSE(part(dialog, QStringLiteral("new_order_buy"))->isVisible());
    saveScreenshot(dialog, QStringLiteral("new_order_placing"));

    press(dialog, QStringLiteral("new_order_close"));
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value() && dialog.isNull(); }));
    EXPECT_FALSE(**outcome);
    fakes->broker->release();
    ASSERT_TRUE(waitUntil([&] { return testing_support::runTask(fakes->real->getOpenPositions()).size() == 1; }));
    pump(50);
    EXPECT_EQ(fakes->broker->marketCalls.size(), 1);
    EXPECT_EQ(SnackBar::current(window.get()), nullptr);
}
