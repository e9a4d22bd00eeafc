// The History and Settings tabs in both languages: the summary over the closed trades, newest
// first, the close time, a close that the broker announces; the fixed account facts, every option's
// notice, and the reset question that changes nothing whatever the answer.

#include "quote_board.h"
#include "sandbox_screen_fixture.h"

#include "screens/trading_sandbox/history_screen.h"
#include "screens/trading_sandbox/settings_screen.h"
#include "toolkit/overlays.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "widgets/progress_ring.h"
#include "widgets/trading_sandbox/chart_colours.h"

#include "test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace sandbox_screens;
using testing_support::pump;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

IsoTimestamp localClock(int hour, int minute) {
    return IsoTimestamp(QDate(2026, 5, 3), qint64(hour * 3600 + minute * 60) * 1000000, false);
}

HistoryItem closedTrade(const QString &id, const QString &side, double volume, double profit, IsoTimestamp closed) {
    HistoryItem item;
    item.id = id;
    item.symbol = QStringLiteral("EURUSD");
    item.side = side;
    item.volume = volume;
    item.entryPrice = 1.085;
    item.closePrice = 1.084;
    item.openTime = localClock(8, 0);
    item.closeTime = closed;
    item.profitLoss = profit;
    return item;
}

const QString kHistoryGreen = QStringLiteral("color: ") + OrvantaTheme::rgba(chart_colours::green());
const QString kHistoryRed = QStringLiteral("color: ") + OrvantaTheme::rgba(chart_colours::red());

class SandboxTabTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (window)
            if (QWidget *barrier = currentBarrierDialog(window.get()))
                QTest::keyClick(barrier, Qt::Key_Escape);
        pump();
        window.reset();
        fakes.reset();
        pump();
    }

    template <typename Screen> Screen *open(SandboxState stored = {}, const char *language = "en") {
        fakes = std::make_unique<BrokerOnFakes>(std::move(stored));
        return openOn<Screen>(*fakes->broker, language);
    }
    template <typename Screen> Screen *openOn(TradingApi &broker, const char *language = "en") {
        window = hostWindow(560, 820);
        window->setLocale(QLocale(QString::fromLatin1(language)));
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *screen = new Screen(broker, window.get());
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
        return bar ? bar->text() : QString();
    }
    void tap(const QString &name) {
        QWidget *target = window->findChild<QWidget *>(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        QTest::mouseClick(target, Qt::LeftButton);
    }

    std::unique_ptr<BrokerOnFakes> fakes;
    std::unique_ptr<QWidget> window;
};

} // namespace

// ---- history ---------------------------------------------------------------------------------------

TEST(HistoryScreenTexts, TheCloseTimeIsTheLocalHourAndMinute) {
    EXPECT_EQ(HistoryScreen::closeTimeText(localClock(9, 5)), QStringLiteral("09:05"));
    EXPECT_EQ(HistoryScreen::closeTimeText(localClock(23, 59)), QStringLiteral("23:59"));
    const QDateTime utc(QDate(2026, 7, 1), QTime(8, 4), Qt::UTC);
    EXPECT_EQ(HistoryScreen::closeTimeText(IsoTimestamp::fromDateTime(utc)),
              utc.toLocalTime().toString(QStringLiteral("HH:mm")));
}

TEST_F(SandboxTabTest, AnEmptyHistoryInBothLanguages) {
    const struct {
        const char *language, *deposit, *profit, *balance, *entry, *close, *time, *empty;
    } cases[] = {
        {"en", "Deposit", "Profit", "Balance", "Entry", "Close", "Time", "No transaction history"},
        {"pl", "Depozyt", "Zysk", "Saldo", "Wejście", "Zamknięcie", "Czas", "Brak historii transakcji"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        open<HistoryScreen>({}, c.language);
        EXPECT_EQ(text("history_label_deposit"), QString::fromUtf8(c.deposit));
        EXPECT_EQ(text("history_value_deposit"), "10000.00");
        EXPECT_EQ(text("history_label_profit"), QString::fromUtf8(c.profit));
        EXPECT_EQ(text("history_value_profit"), "0.00");
        EXPECT_TRUE(css("history_value_profit").contains(kHistoryGreen));
        EXPECT_EQ(text("history_label_balance"), QString::fromUtf8(c.balance));
        EXPECT_EQ(text("history_value_balance"), "10000.00");
        EXPECT_EQ(text("history_heading_symbol"), "Symbol");
        EXPECT_EQ(text("history_heading_entry"), QString::fromUtf8(c.entry));
        EXPECT_EQ(text("history_heading_close"), QString::fromUtf8(c.close));
        EXPECT_EQ(text("history_heading_time"), QString::fromUtf8(c.time));
        EXPECT_EQ(text("history_heading_pl"), "P/L");
        EXPECT_TRUE(visible("history_empty"));
        EXPECT_EQ(text("history_empty"), QString::fromUtf8(c.empty));
        saveScreenshot(window.get(), QStringLiteral("history_empty_") + c.language);
        TearDown();
    }
}

TEST_F(SandboxTabTest, StoredTradesNewestFirstWithTheirSum) {
    SandboxState stored;
    stored.history = {closedTrade("2", "SELL", 0.1, 12.5, localClock(9, 5)),
                      closedTrade("1", "BUY", 1, -2.5, localClock(8, 30))};
    stored.account = AccountInfo::initial().copyWith(10010);
    open<HistoryScreen>(stored);
    ASSERT_TRUE(waitUntil([&] { return visible("history_row_1"); }));
    EXPECT_FALSE(visible("history_empty"));
    EXPECT_EQ(text("history_value_profit"), "10.00");
    EXPECT_TRUE(css("history_value_profit").contains(kHistoryGreen));
    EXPECT_EQ(text("history_value_balance"), "10010.00");
    const struct {
        const char *row, *trade, *time, *pl;
        bool green;
    } rows[] = {{"history_row_0", "EURUSD sell 0.1", "09:05", "12.50", true},
                {"history_row_1", "EURUSD buy 1.0", "08:30", "-2.50", false}};
    for (const auto &r : rows) {
        const QString row = QString::fromLatin1(r.row);
        EXPECT_EQ(text(row + "_trade"), r.trade);
        EXPECT_EQ(text(row + "_entry"), "1.08500");
        EXPECT_EQ(text(row + "_close"), "1.08400");
        EXPECT_EQ(text(row + "_time"), r.time);
        EXPECT_EQ(text(row + "_pl"), r.pl);
        EXPECT_TRUE(css(row + "_pl").contains(r.green ? kHistoryGreen : kHistoryRed));
    }
    EXPECT_LT(window->findChild<QWidget *>("history_row_0")->y(), window->findChild<QWidget *>("history_row_1")->y());
    saveScreenshot(window.get(), "history_two_trades_en");
}

TEST_F(SandboxTabTest, AClosedPositionArrivesAtTheHeadWithTheNewBalance) {
    SandboxState stored;
    Position position;
    position.id = "61";
    position.symbol = "EURUSD";
    position.side = "BUY";
    position.volume = 0.1;
    position.entryPrice = 1.085;
    position.currentPrice = 1.085;
    position.openTime = IsoTimestamp::nowUtc();
    stored.positions = {position};
    stored.history = {closedTrade("60", "SELL", 0.1, 5, localClock(7, 0))};
    open<HistoryScreen>(stored, "pl");
    ASSERT_TRUE(waitUntil([&] { return visible("history_row_0"); }));
    // bid 1.084: 0.1 lot × 100 000 × (1.084 − 1.085) = −10.
    ASSERT_TRUE(fakes->trade("EURUSD", 1.08405));
    ASSERT_TRUE(runTask(fakes->broker->closePosition("61")).success);
    ASSERT_TRUE(waitUntil([&] { return visible("history_row_1"); }));
    EXPECT_EQ(text("history_row_0_trade"), "EURUSD buy 0.1");
    EXPECT_EQ(text("history_row_0_close"), "1.08400");
    EXPECT_EQ(text("history_row_0_pl"), "-10.00");
    EXPECT_EQ(text("history_row_1_pl"), "5.00");
    EXPECT_EQ(text("history_value_profit"), "-5.00");
    EXPECT_TRUE(css("history_value_profit").contains(kHistoryRed));
    ASSERT_TRUE(waitUntil([&] { return text("history_value_balance") == "9990.00"; }));
    saveScreenshot(window.get(), "history_after_close_pl");
}

// ---- settings --------------------------------------------------------------------------------------

TEST(SettingsScreenIcons, EveryOptionIconIsInTheFont) {
    ASSERT_TRUE(Icons::isAvailable());
    for (const QString &name : SettingsScreen::iconNames())
        EXPECT_TRUE(Icons::has(name)) << name.toStdString();
}

TEST_F(SandboxTabTest, SettingsShowTheFixedFactsInBothLanguages) {
    const struct {
        const char *language, *title, *server, *number, *type, *currency, *account, *newAccount, *interface, *charts,
            *other, *journal, *settings;
    } cases[] = {
        {"en", "Account information", "Server", "Account number", "Account type", "Currency", "Account", "New Account",
         "Interface", "Charts", "Other", "Journal", "Settings"},
        {"pl", "Informacje o koncie", "Serwer", "Numer konta", "Typ konta", "Waluta", "Konto", "Nowe konto",
         "Interfejs", "Wykresy", "Inne", "Dziennik", "Ustawienia"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        open<SettingsScreen>({}, c.language);
        ASSERT_TRUE(waitUntil([&] { return visible("settings_scroll"); }));
        const struct {
            const char *name, *shown;
        } labels[] = {
            {"settings_info_title", c.title},
            {"settings_info_label_server", c.server},
            {"settings_info_value_server", "Orvanta Sandbox Demo"},
            {"settings_info_label_number", c.number},
            {"settings_info_value_number", "SANDBOX-001"},
            {"settings_info_label_type", c.type},
            {"settings_info_value_type", "Demo"},
            {"settings_info_label_currency", c.currency},
            {"settings_info_value_currency", "USD"},
            {"settings_section_title_account", c.account},
            {"settings_item_label_new_account", c.newAccount},
            {"settings_section_title_interface", c.interface},
            {"settings_item_label_interface", c.interface},
            {"settings_item_label_charts", c.charts},
            {"settings_section_title_other", c.other},
            {"settings_item_label_journal", c.journal},
            {"settings_item_label_settings", c.settings},
        };
        for (const auto &l : labels)
            EXPECT_EQ(text(QString::fromLatin1(l.name)), QString::fromUtf8(l.shown)) << l.name;
        saveScreenshot(window.get(), QStringLiteral("settings_") + c.language);
        TearDown();
    }
}

TEST_F(SandboxTabTest, EveryOtherOptionShowsTheCyanNotice) {
    for (const char *language : {"en", "pl"}) {
        open<SettingsScreen>({}, language);
        ASSERT_TRUE(waitUntil([&] { return visible("settings_scroll"); }));
        for (const char *item : {"interface", "charts", "journal", "settings"}) {
            SnackBar::hideCurrent(window.get());
            tap(QStringLiteral("settings_item_") + item);
            EXPECT_EQ(snack(), QString::fromUtf8(language == std::string("en") ? "Feature coming soon"
                                                                               : "Funkcja będzie dostępna wkrótce"))
                << item;
            EXPECT_EQ(SnackBar::current(window.get())->background(), OrvantaTheme::primary);
        }
        saveScreenshot(window.get(), QStringLiteral("settings_notice_") + language);
        TearDown();
    }
}

TEST_F(SandboxTabTest, TheResetQuestionChangesNothingWhateverTheAnswer) {
    SandboxState stored;
    stored.account = AccountInfo::initial().copyWith(10250.5);
    stored.history = {closedTrade("70", "BUY", 0.1, 250.5, localClock(9, 5))};
    Position position;
    position.id = "71";
    position.symbol = "GBPUSD";
    position.side = "SELL";
    position.volume = 0.2;
    position.entryPrice = 1.27;
    position.currentPrice = 1.27;
    position.openTime = IsoTimestamp::nowUtc();
    stored.positions = {position};
    open<SettingsScreen>(stored, "pl");
    ASSERT_TRUE(waitUntil([&] { return visible("settings_scroll"); }));
    auto state = [&] {
        return std::tuple(runTask(fakes->broker->getAccount()), runTask(fakes->broker->getOpenPositions()),
                          runTask(fakes->broker->getHistory()), runTask(fakes->broker->getPendingOrders()));
    };
    const auto before = state();

    tap("settings_item_new_account");
    ASSERT_TRUE(waitUntil([&] { return window->findChild<QWidget *>("settings_reset_dialog") != nullptr; }));
    EXPECT_EQ(text("settings_reset_title"), "Reset konta");
    EXPECT_EQ(text("settings_reset_question"),
              QString::fromUtf8("Czy na pewno chcesz zresetować konto sandbox do wartości początkowych?"));
    EXPECT_EQ(window->findChild<QPushButton *>("settings_reset_cancel")->text(), "Anuluj");
    EXPECT_EQ(window->findChild<QPushButton *>("settings_reset_confirm")->text(), "Resetuj");
    saveScreenshot(window.get(), "settings_reset_question_pl");
    tap("settings_reset_cancel");
    ASSERT_TRUE(waitUntil([&] { return window->findChild<QWidget *>("settings_reset_dialog") == nullptr; }));
    pump(20);
    EXPECT_EQ(SnackBar::current(window.get()), nullptr);

    // A tap beside the dialog gives no answer either.
    tap("settings_item_new_account");
    ASSERT_TRUE(waitUntil([&] { return currentBarrierDialog(window.get()) != nullptr; }));
    QTest::mouseClick(currentBarrierDialog(window.get()), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(waitUntil([&] { return window->findChild<QWidget *>("settings_reset_dialog") == nullptr; }));
    pump(20);
    EXPECT_EQ(SnackBar::current(window.get()), nullptr);

    tap("settings_item_new_account");
    ASSERT_TRUE(waitUntil([&] { return window->findChild<QWidget *>("settings_reset_confirm") != nullptr; }));
    tap("settings_reset_confirm");
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), QString::fromUtf8("Funkcja będzie dostępna wkrótce"));
    pump(20);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(std::get<0>(before).balance, 10250.5);
    EXPECT_EQ(std::get<1>(before).size(), 1);
    EXPECT_EQ(std::get<2>(before).size(), 1);
}

TEST_F(SandboxTabTest, SettingsWaitForTheAccountBehindASpinner) {
    QuoteBoard board;
    board.holdReads = true;
    auto *screen = openOn<SettingsScreen>(board, "en");
    EXPECT_TRUE(visible("settings_spinner"));
    EXPECT_FALSE(visible("settings_scroll"));
    board.releaseReads();
    ASSERT_TRUE(waitUntil([&] { return visible("settings_scroll"); }));
    EXPECT_EQ(screen->account(), AccountInfo::initial());
    EXPECT_FALSE(visible("settings_spinner"));
}
