// The Trade tab in both languages: a fresh account, a losing position, the card's numbers, a
// stored pending order with and without its extras, closing and cancelling (refused, thrown, a
// second press on an item that is gone), the spinner before the first read and silence once gone.

#include "quote_board.h"
#include "sandbox_screen_fixture.h"

#include "screens/trading_sandbox/trade_screen.h"
#include "toolkit/overlays.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "widgets/progress_ring.h"
#include "widgets/trading_sandbox/chart_colours.h"

#include "test_support.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace sandbox_screens;
using testing_support::pump;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

IsoTimestamp localTime(int daysAhead, int hour, int minute) {
    return IsoTimestamp(QDate::currentDate().addDays(daysAhead), qint64(hour * 3600 + minute * 60) * 1000000, false);
}

Position storedPosition(const QString &id, const QString &symbol, const QString &side, double volume, double entry) {
    Position p;
    p.id = id;
    p.symbol = symbol;
    p.side = side;
    p.volume = volume;
    p.entryPrice = entry;
    p.currentPrice = entry;
    p.openTime = IsoTimestamp::nowUtc();
    return p;
}

PendingOrder storedOrder(const QString &id, OrderType type, double volume, double price) {
    PendingOrder o;
    o.id = id;
    o.symbol = QStringLiteral("EURUSD");
    o.type = type;
    o.volume = volume;
    o.orderPrice = price;
    o.createdAt = IsoTimestamp::nowUtc();
    return o;
}

class TradeScreenTest : public ::testing::Test {
protected:
    void TearDown() override {
        window.reset();
        fakes.reset();
        pump();
    }

    TradeScreen *open(SandboxState stored = {}, const char *language = "en") {
        fakes = std::make_unique<BrokerOnFakes>(std::move(stored));
        return openOn(*fakes->broker, language);
    }
    TradeScreen *openOn(TradingApi &broker, const char *language = "en") {
        window = hostWindow(520, 900);
        window->setLocale(QLocale(QString::fromLatin1(language)));
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new TradeScreen(broker, window.get());
        layout->addWidget(screen);
        pump();
        return screen;
    }

    QString text(const QString &name) const {
        auto *label = window->findChild<QLabel *>(name);
        return label ? label->text() : QStringLiteral("<missing ") + name + u'>';
    }
    QString css(const QString &name) const {
        auto *label = window->findChild<QLabel *>(name);
        return label ? label->styleSheet() : QString();
    }
    bool visible(const QString &name) const {
        auto *widget = window->findChild<QWidget *>(name);
        return widget && widget->isVisible();
    }
    QString snack() const {
        SnackBar *bar = SnackBar::current(window.get());
        return bar ? bar->text() : QStringLiteral("<no snack>");
    }
    QColor snackColour() const {
        SnackBar *bar = SnackBar::current(window.get());
        return bar ? bar->background() : QColor();
    }
    void press(const QString &name) {
        auto *button = window->findChild<QPushButton *>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    std::unique_ptr<BrokerOnFakes> fakes;
    std::unique_ptr<QWidget> window;
    TradeScreen *screen = nullptr;
};

const QString kGreen = QStringLiteral("color: ") + OrvantaTheme::rgba(chart_colours::green());
const QString kRed = QStringLiteral("color: ") + OrvantaTheme::rgba(chart_colours::red());

} // namespace

TEST(TradeScreenTexts, ExpiryLineAndIcons) {
    EXPECT_EQ(TradeScreen::expiryText(IsoTimestamp(QDate(2026, 3, 5), qint64(9 * 3600 + 7 * 60) * 1000000, false)),
              QStringLiteral("5/3 9:07"));
    EXPECT_EQ(TradeScreen::expiryText(IsoTimestamp(QDate(2026, 12, 25), qint64(23 * 3600 + 30 * 60) * 1000000, false)),
              QStringLiteral("25/12 23:30"));
    // An instant in UTC shows in local time.
    const QDateTime utc(QDate(2026, 7, 1), QTime(8, 4), Qt::UTC);
    const QDateTime local = utc.toLocalTime();
    EXPECT_EQ(TradeScreen::expiryText(IsoTimestamp::fromDateTime(utc)),
              QStringLiteral("%1/%2 %3:%4")
                  .arg(local.date().day())
                  .arg(local.date().month())
                  .arg(local.time().hour())
                  .arg(local.time().minute(), 2, 10, QLatin1Char('0')));
    ASSERT_TRUE(Icons::isAvailable());
    for (const QString &name : TradeScreen::iconNames())
        EXPECT_TRUE(Icons::has(name)) << name.toStdString();
}

TEST_F(TradeScreenTest, AFreshAccountInBothLanguages) {
    const struct {
        const char *language;
        const char *heading, *balance, *floating, *freeMargin, *margin, *level, *noLevel, *positions, *noPositions,
            *pending, *noPending;
    } cases[] = {
        {"en", "Account: USD", "Balance", "Floating P/L", "Free Margin", "Margin", "Margin Level", "N/A",
         "Open Positions (0)", "No open positions", "Pending Orders (0)", "No pending orders"},
        {"pl", "Konto: USD", "Saldo", "P/L zmienne", "Wolna marża", "Marża", "Poziom marży", "N/D",
         "Otwarte pozycje (0)", "Brak otwartych pozycji", "Oczekujące zlecenia (0)", "Brak oczekujących zleceń"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        open({}, c.language);
        ASSERT_TRUE(waitUntil([&] { return visible("trade_scroll"); }));
        EXPECT_FALSE(visible("trade_spinner"));
        EXPECT_EQ(text("trade_profit_title"), "Trade P&L");
        EXPECT_EQ(text("trade_profit_value"), "0.00");
        EXPECT_TRUE(css("trade_profit_value").contains(kGreen));
        EXPECT_EQ(window->findChild<QLabel *>("trade_profit_icon")->property("icon").toString(), "trending_up");
        EXPECT_EQ(text("trade_account_heading"), QString::fromUtf8(c.heading));
        const struct {
            const char *key, *label, *value;
        } figures[] = {
            {"balance", c.balance, "10000.00"}, {"equity", "Equity", "10000.00"},
            {"floating", c.floating, "0.00"},   {"free_margin", c.freeMargin, "10000.00"},
            {"margin", c.margin, "0.00"},       {"margin_level", c.level, c.noLevel},
        };
        for (const auto &f : figures) {
            EXPECT_EQ(text(QStringLiteral("trade_label_") + f.key), QString::fromUtf8(f.label)) << f.key;
            EXPECT_EQ(text(QStringLiteral("trade_value_") + f.key), QString::fromUtf8(f.value)) << f.key;
        }
        EXPECT_TRUE(css("trade_value_floating").contains(kGreen));
        EXPECT_EQ(text("trade_positions_title"), QString::fromUtf8(c.positions));
        EXPECT_EQ(text("trade_no_positions"), QString::fromUtf8(c.noPositions));
        EXPECT_EQ(text("trade_pending_title"), QString::fromUtf8(c.pending));
        EXPECT_EQ(text("trade_no_pending"), QString::fromUtf8(c.noPending));
        // The add button is offered without an action.
        QTest::mouseClick(window->findChild<QWidget *>("trade_account_add"), Qt::LeftButton);
        pump(20);
        EXPECT_EQ(SnackBar::current(window.get()), nullptr);
        saveScreenshot(window.get(), QStringLiteral("trade_fresh_") + c.language);
        TearDown();
    }
}

TEST_F(TradeScreenTest, TheTextsFollowALanguageChange) {
    SandboxState stored;
    stored.positions = {storedPosition("1700000000009", "EURUSD", "BUY", 0.01, 1.08)};
    open(stored, "en");
    ASSERT_TRUE(waitUntil([&] { return visible("trade_position_close_1700000000009"); }));
    QPointer<QWidget> card = window->findChild<QWidget *>("trade_position_1700000000009");
    window->setLocale(QLocale(QStringLiteral("pl")));
    ASSERT_TRUE(waitUntil([&] { return text("trade_account_heading") == "Konto: USD"; }));
    EXPECT_EQ(text("trade_positions_title"), "Otwarte pozycje (1)");
    EXPECT_EQ(window->findChild<QPushButton *>("trade_position_close_1700000000009")->text(), "Zamknij");
    EXPECT_EQ(window->findChild<QWidget *>("trade_position_1700000000009"), card.data()) << "the same card";
}

TEST_F(TradeScreenTest, ALosingBuyShowsRedFiguresAndTheFallingTrend) {
    SandboxState stored;
    stored.positions = {storedPosition("1700000000001", "EURUSD", "BUY", 0.01, 1.08)};
    open(stored);
    ASSERT_TRUE(waitUntil([&] { return visible("trade_position_1700000000001"); }));
    EXPECT_EQ(text("trade_position_pl_1700000000001"), "0.00");

    // bid = 1.076594 − 0.00005: 0.01 lot × 100 000 × (1.076544 − 1.08) = −3.456.
    ASSERT_TRUE(fakes->trade("EURUSD", 1.076594));
    ASSERT_TRUE(waitUntil([&] { return text("trade_position_pl_1700000000001") == "-3.46"; }));
    EXPECT_TRUE(css("trade_position_pl_1700000000001").contains(kRed));
    EXPECT_EQ(text("trade_profit_value"), "-3.46");
    EXPECT_TRUE(css("trade_profit_value").contains(kRed));
    EXPECT_EQ(window->findChild<QLabel *>("trade_profit_icon")->property("icon").toString(), "trending_down");
    EXPECT_EQ(text("trade_value_floating"), "-3.46");
    EXPECT_EQ(text("trade_position_title_1700000000001"), "EURUSD buy 0.01");
    EXPECT_EQ(text("trade_position_side_1700000000001"), "BUY");
    EXPECT_EQ(text("trade_position_entry_1700000000001"), "Entry: 1.08000");
    EXPECT_EQ(text("trade_position_current_1700000000001"), "Current: 1.07654");
    const AccountInfo account = *screen->account();
    EXPECT_EQ(text("trade_value_margin"), QString::number(account.margin, 'f', 2));
    EXPECT_EQ(text("trade_value_margin_level"), QString::number(account.marginLevel, 'f', 2) + u'%');
    EXPECT_EQ(text("trade_value_equity"), "9996.54");
    saveScreenshot(window.get(), "trade_losing_buy_en");
}

TEST_F(TradeScreenTest, CardsWriteVolumesShortAndPendingOrdersOnlyWhatTheyHave) {
    SandboxState stored;
    stored.positions = {storedPosition("11", "EURUSD", "BUY", 1, 1.085),
                        storedPosition("12", "GBPUSD", "SELL", 0.5, 1.27),
                        storedPosition("13", "USDJPY", "SELL", 0.01, 149.5)};
    // A position keeps the protection its order carried; the card shows what it has.
    stored.positions[0].slPrice = 1.08;
    stored.positions[0].tpPrice = 1.095;
    stored.positions[2].tpPrice = 148.25;
    PendingOrder full = storedOrder("21", OrderType::buyStop, 0.01, 1.09);
    full.slPrice = 1.08;
    full.tpPrice = 1.1;
    full.expiration = localTime(60, 9, 7);
    stored.pendingOrders = {storedOrder("22", OrderType::sellLimit, 0.5, 1.095), full};
    for (const char *language : {"en", "pl"}) {
        SCOPED_TRACE(language);
        open(stored, language);
        ASSERT_TRUE(waitUntil([&] { return visible("trade_pending_21"); }));
        const struct {
            const char *id, *title;
        } volumes[] = {{"11", "EURUSD buy 1.0"}, {"12", "GBPUSD sell 0.5"}, {"13", "USDJPY sell 0.01"}};
        for (const auto &v : volumes)
            EXPECT_EQ(text(QStringLiteral("trade_position_title_") + v.id), v.title);
        EXPECT_EQ(text("trade_positions_title"),
                  QString::fromUtf8(language == std::string("en") ? "Open Positions (3)" : "Otwarte pozycje (3)"));
        EXPECT_FALSE(visible("trade_no_positions"));
        EXPECT_EQ(text("trade_position_sl_11"), "SL: 1.08000");
        EXPECT_EQ(text("trade_position_tp_11"), "TP: 1.09500");
        EXPECT_TRUE(visible("trade_position_sl_11") && visible("trade_position_tp_11"));
        EXPECT_FALSE(visible("trade_position_sl_12") || visible("trade_position_tp_12"));
        EXPECT_FALSE(visible("trade_position_sl_13"));
        EXPECT_EQ(text("trade_position_tp_13"), "TP: 148.25000");
        // Cards stand in the broker's order.
        EXPECT_LT(window->findChild<QWidget *>("trade_position_11")->y(),
                  window->findChild<QWidget *>("trade_position_13")->y());
        EXPECT_LT(window->findChild<QWidget *>("trade_pending_22")->y(),
                  window->findChild<QWidget *>("trade_pending_21")->y());

        EXPECT_EQ(text("trade_pending_type_22"), "Sell Limit");
        EXPECT_TRUE(css("trade_pending_type_22").contains(kRed));
        EXPECT_EQ(text("trade_pending_volume_22"), "0.5 lot");
        EXPECT_EQ(text("trade_pending_price_22"), "@ 1.09500");
        EXPECT_FALSE(visible("trade_pending_sl_22"));
        EXPECT_FALSE(visible("trade_pending_tp_22"));
        EXPECT_FALSE(visible("trade_pending_expiry_22"));

        EXPECT_EQ(text("trade_pending_type_21"), "Buy Stop");
        EXPECT_TRUE(css("trade_pending_type_21").contains(kGreen));
        EXPECT_EQ(text("trade_pending_volume_21"), "0.01 lot");
        EXPECT_EQ(text("trade_pending_sl_21"), "SL: 1.08000");
        EXPECT_EQ(text("trade_pending_tp_21"), "TP: 1.10000");
        const QDate day = QDate::currentDate().addDays(60);
        EXPECT_EQ(text("trade_pending_expiry_21"),
                  QString::fromUtf8(language == std::string("en") ? "Expires: " : "Wygasa: ") +
                      QStringLiteral("%1/%2 9:07").arg(day.day()).arg(day.month()));
        EXPECT_EQ(window->findChild<QPushButton *>("trade_pending_cancel_21")->text(),
                  QString::fromUtf8(language == std::string("en") ? "Cancel" : "Anuluj"));
        EXPECT_EQ(window->findChild<QPushButton *>("trade_position_close_11")->text(),
                  QString::fromUtf8(language == std::string("en") ? "Close" : "Zamknij"));
        saveScreenshot(window.get(), QStringLiteral("trade_cards_") + language);
        TearDown();
    }
}

TEST_F(TradeScreenTest, ClosingTheLastPositionThenASecondPressOnItsCard) {
    SandboxState stored;
    stored.positions = {storedPosition("31", "EURUSD", "BUY", 0.01, 1.08)};
    open(stored);
    ASSERT_TRUE(waitUntil([&] { return visible("trade_position_close_31"); }));
    ASSERT_TRUE(fakes->trade("EURUSD", 1.081));

    // Both presses go out: the button stays enabled while the first call runs.
    auto *close = window->findChild<QPushButton *>("trade_position_close_31");
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(snack(), "Position closed");
    EXPECT_EQ(snackColour(), OrvantaTheme::secondary);
    ASSERT_TRUE(close->isEnabled());
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(fakes->broker->closeCalls, (QStringList{"31", "31"}));
    EXPECT_EQ(snack(), "Position not found");
    EXPECT_EQ(snackColour(), OrvantaTheme::error);

    ASSERT_TRUE(waitUntil([&] { return text("trade_positions_title") == "Open Positions (0)"; }));
    EXPECT_TRUE(visible("trade_no_positions"));
    EXPECT_EQ(text("trade_no_positions"), "No open positions");
    EXPECT_EQ(window->findChild<QWidget *>("trade_position_31"), nullptr);
    EXPECT_EQ(text("trade_value_balance"), QString::number(screen->account()->balance, 'f', 2));
    EXPECT_GT(screen->account()->balance, 10000);
}

TEST_F(TradeScreenTest, RefusedAndThrownClosesAndCancels) {
    SandboxState stored;
    stored.positions = {storedPosition("41", "EURUSD", "SELL", 0.01, 1.08)};
    stored.pendingOrders = {storedOrder("42", OrderType::buyLimit, 0.01, 1.07)};
    const struct {
        const char *language;
        ScriptedBroker::Answer answer;
        std::optional<OrderResult> refusal;
        const char *closeText, *cancelText;
    } cases[] = {
        {"en", ScriptedBroker::Answer::refuse, OrderResult::failure("Market closed"), "Market closed", "Market closed"},
        {"en", ScriptedBroker::Answer::refuse, std::nullopt, "Error closing position", "Error cancelling order"},
        {"pl", ScriptedBroker::Answer::refuse, std::nullopt, "Błąd zamykania pozycji", "Błąd anulowania zlecenia"},
        {"en", ScriptedBroker::Answer::raise, std::nullopt, "Error: boom", "Error: boom"},
        {"pl", ScriptedBroker::Answer::raise, std::nullopt, "Błąd: boom", "Błąd: boom"},
        // The broker's own refusals read in the app's language; other messages pass as they are.
        {"pl", ScriptedBroker::Answer::refuse, OrderResult::refused(OrderRefusal::Code::positionNotFound),
         "Nie znaleziono pozycji", "Nie znaleziono pozycji"},
        {"pl", ScriptedBroker::Answer::refuse, OrderResult::refused(OrderRefusal::Code::noQuoteYet, "EURUSD"),
         "Brak jeszcze notowania EURUSD", "Brak jeszcze notowania EURUSD"},
        {"en", ScriptedBroker::Answer::refuse, OrderResult::refused(OrderRefusal::Code::noQuoteYet, "EURUSD"),
         "No quote for EURUSD yet", "No quote for EURUSD yet"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.closeText);
        open(stored, c.language);
        ASSERT_TRUE(waitUntil([&] { return visible("trade_pending_cancel_42"); }));
        fakes->broker->answer = c.answer;
        fakes->broker->refusal = c.refusal;
        press("trade_position_close_41");
        ASSERT_TRUE(waitUntil([&] { return snack() == QString::fromUtf8(c.closeText); }));
        EXPECT_EQ(snackColour(), OrvantaTheme::error);
        press("trade_pending_cancel_42");
        ASSERT_TRUE(waitUntil([&] { return snack() == QString::fromUtf8(c.cancelText); }));
        // The lists stay as the broker last announced them.
        pump(20);
        EXPECT_TRUE(visible("trade_position_41"));
        EXPECT_TRUE(visible("trade_pending_42"));
        TearDown();
    }
}

TEST_F(TradeScreenTest, CancellingAPendingOrderAndAVanishedOne) {
    SandboxState stored;
    stored.pendingOrders = {storedOrder("51", OrderType::sellStop, 0.1, 1.07)};
    open(stored, "pl");
    ASSERT_TRUE(waitUntil([&] { return visible("trade_pending_cancel_51"); }));
    press("trade_pending_cancel_51");
    EXPECT_EQ(snack(), QString::fromUtf8("Zlecenie anulowane"));
    press("trade_pending_cancel_51");
    EXPECT_EQ(snack(), QString::fromUtf8("Nie znaleziono zlecenia oczekującego"));
    ASSERT_TRUE(waitUntil([&] { return text("trade_pending_title") == QString::fromUtf8("Oczekujące zlecenia (0)"); }));
    EXPECT_TRUE(visible("trade_no_pending"));
}

TEST_F(TradeScreenTest, ASpinnerUntilTheAccountIsReadAndNothingOnceGone) {
    QuoteBoard board;
    board.holdReads = true;
    board.account = AccountInfo::initial().copyWith(12345.678);
    openOn(board);
    EXPECT_TRUE(visible("trade_spinner"));
    EXPECT_TRUE(window->findChild<ProgressRing *>("trade_spinner")->isTurning());
    EXPECT_FALSE(visible("trade_scroll"));
    saveScreenshot(window.get(), "trade_spinner");
    board.releaseReads();
    ASSERT_TRUE(waitUntil([&] { return visible("trade_scroll"); }));
    EXPECT_EQ(text("trade_value_balance"), "12345.68");
    EXPECT_FALSE(visible("trade_spinner"));

    // An update replaces the read; one sent as the screen goes finds nobody.
    board.announce(AccountInfo::initial().copyWith(9000));
    ASSERT_TRUE(waitUntil([&] { return text("trade_value_balance") == "9000.00"; }));
    board.announce(AccountInfo::initial().copyWith(8000));
    delete screen;
    pump(20);
}
