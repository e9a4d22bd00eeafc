// The day view and the month calendar against the local back end, signed in on the process-wide
// client as the app is: the day's two summary writes with no, one and two morning tests and a
// balance of 0; the screen record on a second open; a member's unfiltered note feed never carries
// another member's notes; a new entry saved from the day lands on its detail and is listed on
// return; the calendar of a month with trades, kept live by a trade closed in a second client.

#include "live_backend.h"

#include "features/journal/journal_entry_detail_screen.h"
#include "features/journal/trading_journal_calendar_screen.h"
#include "features/journal/trading_journal_day_screen.h"
#include "features/journal/trading_journal_entry_screen.h"
#include "features/journal/trading_journal_service.h"
#include "providers/auth_provider.h"
#include "services/cache_service.h"
#include "startup/orvanta_app.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"
#include "ui/orvanta_theme.h"
#include "widgets/desk_field.h"
#include "widgets/server_unreachable_notice.h"

#include "desk_window.h"
#include "tcp_proxy.h"
#include "test_support.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

using supabase::SupabaseClient;
using testing_support::pump;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;
using TJS = TradingJournalService;
using Day = TradingJournalDayScreen;
using Calendar = TradingJournalCalendarScreen;

namespace {

const QString kPassword = QStringLiteral("Journal-pass-42");

class LiveJournalViews : public testing_support::LiveBackend {
protected:
    void SetUp() override {
        LiveBackend::SetUp();
        if (IsSkipped())
            return;
        if (!SupabaseClient::isInitialized()) {
            supabase::ClientOptions options;
            options.sessionStorage = std::make_shared<supabase::FileSessionStorage>(sessions().filePath("s.json"));
            runTask(SupabaseClient::initialize(env.url, env.anonKey, options));
        }
        service = makeServiceClient();
        email = createConfirmedUser(kPassword);
        signIn(email);
        prefs = std::make_unique<testing_support::TemporaryPreferences>();
        openWindow(false);
    }
    void TearDown() override {
        closeWindow();
        if (SupabaseClient::isInitialized()) {
            runTask(SupabaseClient::instance().removeAllChannels());
            runTask(SupabaseClient::instance().auth().signOut());
        }
    }
    static QTemporaryDir &sessions() {
        static QTemporaryDir dir;
        return dir;
    }

    void signIn(const QString &address) {
        runTask(SupabaseClient::instance().auth().signInWithPassword(address, kPassword));
        userId = SupabaseClient::instance().auth().currentUser()->id;
    }
    void openWindow(bool polish) {
        window = deskWindow(polish);
        auto *scope = new ProviderScope(window.get());
        scope->provide<AuthProvider>([] { return std::make_unique<AuthProvider>(); });
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        navigator->addObserver(&OrvantaApp::routeObserver());
        navigator->addRoute(QStringLiteral("/profile-gate"), [](const QVariant &) { return new QLabel("gate"); });
        layout->addWidget(navigator);
        window->show();
    }
    void closeWindow() {
        if (navigator)
            navigator->removeObserver(&OrvantaApp::routeObserver());
        window.reset();
        navigator = nullptr;
        pump(50);
        QLocale::setDefault(QLocale(QLocale::English));
    }

    // A trade of the signed-in member; closed ones carry a result.
    QString trade(QDate day, const QString &instrument, std::optional<double> pnl, const QString &type = "Long") {
        QJsonObject row{{"user_id", userId},
                        {"trade_date", TJS::dayKey(day)},
                        {"instrument", instrument},
                        {"position_size", 1},
                        {"trade_type", type},
                        {"entry_price", 1.085},
                        {"setup_description", "Retest of the level"},
                        {"trade_status", pnl ? "closed" : "open"}};
        if (pnl) {
            row.insert("net_pnl", *pnl);
            row.insert("result_pips", *pnl / 10);
        }
        const auto result =
            runTask(SupabaseClient::instance().from("trading_journal_entries").insert(row).select().single().execute());
        return result.row()->value("id").toString();
    }
    void morningTest(QDate day, double balance, const QString &createdAt) {
        runTask(service->from("morning_psych_tests")
                    .insert(QJsonObject{{"user_id", userId},
                                        {"test_date", TJS::dayKey(day)},
                                        {"starting_balance", balance},
                                        {"created_at", createdAt}})
                    .execute());
    }
    std::optional<QJsonObject> summaryRow(QDate day) {
        return runTask(SupabaseClient::instance()
                           .from("daily_summary")
                           .select()
                           .eq("user_id", userId)
                           .eq("summary_date", TJS::dayKey(day))
                           .maybeSingle()
                           .execute())
            .row();
    }
    Day *openDay(QDate day) {
        auto *screen = new Day(day.startOfDay());
        navigator->push(screen);
        EXPECT_TRUE(waitUntil([&] { return !screen->isLoading() && screen->isLive(); }, 15000));
        pump(300);
        return screen;
    }
    void click(QWidget *root, const QString &name) {
        auto *button = root->findChild<QAbstractButton *>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        pump();
    }
    void tap(QWidget *widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        pump(20);
    }
    void type(QWidget *root, const QString &name, const QString &text) {
        auto *field = root->findChild<DeskField *>(name);
        ASSERT_NE(field, nullptr) << name.toStdString();
        if (field->lineEdit()) {
            field->lineEdit()->selectAll();
            QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
            QTest::keyClicks(field->lineEdit(), text);
        } else {
            field->textEdit()->clear();
            QTest::keyClicks(field->textEdit(), text);
        }
    }
    static QString text(QWidget *root, const QString &name, const QString &inner = {}) {
        QWidget *w = root->findChild<QWidget *>(name);
        if (w && !inner.isEmpty())
            w = w->findChild<QLabel *>(inner);
        auto *l = qobject_cast<QLabel *>(w);
        return l ? l->text() : QStringLiteral("<missing %1>").arg(name);
    }

    std::unique_ptr<supabase::SupabaseClient> service;
    std::unique_ptr<testing_support::TemporaryPreferences> prefs;
    QString email;
    QString userId;
    std::unique_ptr<QWidget> window;
    Navigator *navigator = nullptr;
};

} // namespace

TEST_F(LiveJournalViews, BothSummaryWritesTakeTheNewestMorningTestAndNoRatioWithoutABalance) {
    const struct {
        QDate day;
        QList<double> balances; // oldest first
        std::optional<double> startingBalance;
        double ratio;
    } cases[] = {
        {QDate(2025, 6, 2), {}, std::nullopt, 0}, // not the result times 100
        {QDate(2025, 6, 3), {2000}, 2000.0, 3},
        {QDate(2025, 6, 4), {1000, 2000}, 2000.0, 3}, // two tests are no error: the newest counts
        {QDate(2025, 6, 5), {0}, 0.0, 0},             // no division by 0
    };
    for (const auto &c : cases) {
        trade(c.day, "EURUSD", 100);
        trade(c.day, "GBPUSD", -40);
        for (int i = 0; i < c.balances.size(); ++i)
            morningTest(c.day, c.balances[i], TJS::dayKey(c.day) + QStringLiteral("T0%1:00:00Z").arg(5 + i));
        // The service's own figures: the spread of the results, which this screen leaves alone.
        runTask(TJS::updateDailySummary(userId, c.day));

        Day *screen = openDay(c.day);
        SCOPED_TRACE(TJS::dayKey(c.day).toStdString());
        EXPECT_FALSE(screen->hasError());
        EXPECT_EQ(screen->entries().size(), 2);
        EXPECT_EQ(screen->startingBalance(), c.startingBalance);
        const auto row = summaryRow(c.day);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->value("daily_pnl").toDouble(), 60);
        EXPECT_DOUBLE_EQ(row->value("daily_change_percent").toDouble(), c.ratio);
        EXPECT_EQ(row->value("daily_volatility").toDouble(), 140);
        EXPECT_TRUE(waitUntil([&] { return screen->changePercent() == c.ratio; }));
        EXPECT_EQ(screen->dailyPnL(), 60);
        if (c.balances.size() == 2) {
            EXPECT_EQ(text(screen, "day_pnl"), "+60.00 $");
            EXPECT_EQ(text(screen, "day_win_rate", "row_value"), "50%");
            saveScreenshot(window.get(), "live_day_trades_en");
        }
        navigator->pop();
        pump(50);
    }
}

TEST_F(LiveJournalViews, ADayWithoutTradesStillWritesItsRowAndASecondOpenUsesTheScreenRecord) {
    const QDate day(2025, 6, 9);
    Day *screen = openDay(day);
    EXPECT_TRUE(screen->entries().isEmpty());
    EXPECT_EQ(text(screen, "day_empty_title"), "No positions for this day");
    EXPECT_EQ(text(screen, "day_pnl"), "0.00 $");
    EXPECT_EQ(text(screen, "day_pips", "row_value"), "0");
    EXPECT_EQ(text(screen, "day_win_rate", "row_value"), "--%");
    saveScreenshot(window.get(), "live_day_empty_en");
    const auto row = summaryRow(day);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value("daily_pnl").toDouble(), 0);
    navigator->pop();
    pump(50);

    screen = openDay(day);
    EXPECT_EQ(screen->cachedLoadCount(), 1);
    // Retry and every return from a detail load from the back end.
    runTask(screen->_loadAllData(true));
    EXPECT_EQ(screen->loadCount(), 2);
    EXPECT_EQ(screen->cachedLoadCount(), 1);
}

TEST_F(LiveJournalViews, AMembersNoteFeedNeverCarriesAnotherMembersNotes) {
    const QDate day(2025, 6, 10);
    const QString ownerEmail = email;
    const QString theirs = trade(day, "XAUUSD", std::nullopt);
    const QString otherEmail = createConfirmedUser(kPassword);
    signIn(otherEmail);
    const QString mine = trade(day, "EURUSD", std::nullopt);
    Day *screen = openDay(day);
    ASSERT_EQ(screen->entries().size(), 1);

    auto owner = makeClient();
    runTask(owner->auth().signInWithPassword(ownerEmail, kPassword));
    runTask(owner->from("position_updates")
                .insert(QJsonObject{{"journal_entry_id", theirs}, {"update_text", "Not for anyone else"}})
                .execute());
    runTask(SupabaseClient::instance()
                .from("position_updates")
                .insert(QJsonObject{{"journal_entry_id", mine}, {"update_text", "Mine"}})
                .execute());
    ASSERT_TRUE(waitUntil([&] { return screen->positionUpdateEvents() >= 1; }, 10000));
    pump(1000);
    EXPECT_EQ(screen->positionUpdateEvents(), 1);
    ASSERT_EQ(screen->entries().size(), 1);
    EXPECT_EQ(screen->entries().first().id, mine);
}

TEST_F(LiveJournalViews, ANewEntryFromTheDayLandsOnItsDetailAndIsListedOnReturn) {
    const QDate day(2025, 6, 11);
    Day *screen = openDay(day);
    EXPECT_EQ(screen->findChild<QAbstractButton *>("day_add")->text(), "Add your first trading position");
    click(screen, "day_add");
    auto *form = qobject_cast<JournalEntryScreen *>(navigator->currentRoute()->page.data());
    ASSERT_NE(form, nullptr);
    pump(20);
    // Saving the untouched form shows the field errors and saves nothing.
    click(form, "entry_save");
    pump(50);
    EXPECT_EQ(form->findChild<DeskField *>("instrument")->error().value_or(""), "Field required");
    EXPECT_EQ(form->findChild<DeskField *>("entry_price")->error().value_or(""), "Podaj Entry price");
    EXPECT_EQ(navigator->currentRoute()->page, form);

    type(form, "instrument", "gbpusd");
    EXPECT_FALSE(form->findChild<DeskField *>("instrument")->error()) << "filled: the red message goes";
    type(form, "position_size", "0,5");
    type(form, "entry_price", "1,2700");
    type(form, "tp_price", "1,2750");
    type(form, "sl_price", "1,2670");
    type(form, "setup_description", "Retest of support after the data");
    click(form, "entry_save");
    ASSERT_TRUE(waitUntil(
        [&] {
            auto *detail = qobject_cast<JournalEntryDetailScreen *>(navigator->currentRoute()->page.data());
            return detail && detail->view() == JournalEntryDetailScreen::View::Viewing;
        },
        15000));
    // The form's route ended when the detail replaced it: the day has reloaded behind it.
    ASSERT_TRUE(waitUntil([&] { return screen->entries().size() == 1 && !screen->isLoading(); }, 10000));
    click(navigator->currentRoute()->page, "detail_back");
    ASSERT_TRUE(waitUntil([&] { return navigator->currentRoute()->page == screen; }));
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }, 10000));
    pump(100);
    ASSERT_EQ(screen->entries().size(), 1);
    EXPECT_EQ(screen->entries().first().instrument, "gbpusd");
    EXPECT_EQ(text(screen, "day_position", "position_instrument"), "GBPUSD");
    EXPECT_EQ(text(screen, "day_position", "position_status"), "IN POSITION...");
    EXPECT_EQ(screen->findChild<QAbstractButton *>("day_add")->text(), "Add entry") << "no longer the first";
}

TEST_F(LiveJournalViews, TheCalendarShowsTheMonthAndFollowsATradeClosedElsewhere) {
    // A month of trades in the current month, in both languages.
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    const QList<std::pair<int, double>> results{{1, 250}, {2, -120}, {3, 400}, {6, -80}, {7, 155}, {8, 0}, {9, 320}};
    for (const auto &[offset, pnl] : results) {
        const QDate day = first.addDays(offset);
        if (day.month() != first.month())
            continue;
        trade(day, "EURUSD", pnl);
        runTask(TJS::updateDailySummary(userId, day));
    }
    const QString open = trade(first.addDays(4), "XAUUSD", std::nullopt, "Short");
    for (int i = 0; i < 6; ++i)
        trade(first.addDays(5), QStringLiteral("US30-%1").arg(i), std::nullopt, i % 2 ? "Buy Limit" : "Long");
    runTask(TJS::updateDailySummary(userId, first.addDays(4)));

    for (const bool polish : {false, true}) {
        closeWindow();
        openWindow(polish);
        auto *calendar = new Calendar;
        navigator->push(calendar, QStringLiteral("/main"));
        ASSERT_TRUE(waitUntil(
            [&] { return !calendar->isLoadingMonthData() && calendar->isLive() && calendar->openTrades().size() == 7; },
            15000));
        pump(100);
        EXPECT_EQ(text(calendar, "strip_pnl", "stat_value"), "+925.00 $");
        EXPECT_EQ(text(calendar, "day_tile_2", "tile_amount"), "+250$");
        EXPECT_EQ(text(calendar, "day_tile_3", "tile_amount"), "-120$");
        EXPECT_EQ(calendar->findChild<QWidget *>("day_tile_9")->findChild<QLabel *>("tile_amount"), nullptr);
        EXPECT_EQ(text(calendar, "best_day", "highlight_value"), "+400$");
        EXPECT_EQ(text(calendar, "worst_day", "highlight_value"), "-120$");
        EXPECT_EQ(calendar->findChildren<QWidget *>("open_trade").size(), 5);
        EXPECT_EQ(text(calendar, "open_more"), polish ? "+2 więcej" : "+2 more");
        EXPECT_EQ(text(calendar, "stats_total", "row_value"), "7");
        saveScreenshot(window.get(), polish ? "live_calendar_month_pl" : "live_calendar_month_en");
    }
    auto *calendar = qobject_cast<Calendar *>(navigator->currentRoute()->page.data());
    ASSERT_NE(calendar, nullptr);

    // A second client closes the open trade: the tile and the strip follow.
    auto second = makeClient();
    runTask(second->auth().signInWithPassword(email, kPassword));
    runTask(second->from("trading_journal_entries")
                .update(QJsonObject{{"trade_status", "closed"}, {"net_pnl", 90}, {"result_pips", 9}})
                .eq("id", open)
                .execute());
    // ... and, as its own journal does after a write, the day's summary.
    runTask(
        second->from("daily_summary")
            .upsert(
                QJsonObject{{"user_id", userId}, {"summary_date", TJS::dayKey(first.addDays(4))}, {"daily_pnl", 90}},
                "user_id,summary_date")
            .execute());
    ASSERT_TRUE(waitUntil([&] { return calendar->_getDayPnl(5) == 90; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return !calendar->isLoadingMonthData(); }));
    pump(200);
    EXPECT_EQ(text(calendar, "day_tile_5", "tile_amount"), "+90$");
    EXPECT_EQ(text(calendar, "strip_pnl", "stat_value"), "+1015.00 $");

    // A day opens with its trades and summary; back on the calendar the month loads again.
    const int loads = calendar->monthLoadCount();
    tap(calendar->findChild<QWidget *>("day_tile_2"));
    auto *day = qobject_cast<Day *>(navigator->currentRoute()->page.data());
    ASSERT_NE(day, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !day->isLoading() && day->entries().size() == 1; }, 10000));
    pump(100);
    EXPECT_EQ(text(day, "day_pnl"), "+250.00 $");
    EXPECT_EQ(text(day, "day_win_rate", "row_value"), "100%");
    saveScreenshot(window.get(), "live_day_pl");
    click(day, "day_back");
    ASSERT_TRUE(waitUntil([&] { return calendar->monthLoadCount() > loads; }));
}

TEST_F(LiveJournalViews, FastMonthChangesEndOnTheMonthShown) {
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    trade(first, "EURUSD", 75);
    runTask(TJS::updateDailySummary(userId, first));
    auto *calendar = new Calendar;
    navigator->push(calendar, QStringLiteral("/main"));
    ASSERT_TRUE(waitUntil([&] { return !calendar->isLoadingMonthData(); }, 10000));
    // Each change starts a load; the later months' results must not land on this month.
    for (int i = 0; i < 3; ++i) {
        calendar->_changeMonth(true);
        calendar->_changeMonth(true);
        calendar->_changeMonth(false);
        calendar->_changeMonth(false);
    }
    ASSERT_TRUE(waitUntil([&] { return !calendar->isLoadingMonthData(); }, 10000));
    pump(1500);
    EXPECT_EQ(calendar->selectedMonth(), first);
    ASSERT_EQ(calendar->monthSummaries().size(), 1);
    EXPECT_EQ(calendar->_getDayPnl(1), 75);
}

// With the back end gone a failed read is no empty month: the calendar keeps its days and the
// cached copy, says the server cannot be reached, and its retry loads again once the server is back.
TEST_F(LiveJournalViews, WithTheServerGoneTheMonthKeepsItsDaysAndItsCacheAndSaysSo) {
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    trade(first, "EURUSD", 75);
    runTask(TJS::updateDailySummary(userId, first));

    // The process-wide client through a relay that can be stopped, signed in as the member.
    closeWindow();
    runTask(SupabaseClient::instance().removeAllChannels());
    SupabaseClient::dispose();
    const QUrl upstream(env.url);
    testing_support::TcpProxy proxy(QHostAddress(upstream.host()), quint16(upstream.port()));
    ASSERT_TRUE(proxy.start());
    QUrl viaProxy = upstream;
    viaProxy.setPort(proxy.port());
    supabase::ClientOptions options;
    options.sessionStorage = std::make_shared<supabase::FileSessionStorage>(sessions().filePath("relayed.json"));
    runTask(SupabaseClient::initialize(viaProxy.toString(), env.anonKey, options));
    signIn(email);
    openWindow(false);

    auto *calendar = new Calendar;
    navigator->push(calendar, QStringLiteral("/main"));
    ASSERT_TRUE(waitUntil([&] { return !calendar->isLoadingMonthData() && calendar->_getDayPnl(1) == 75; }, 15000));
    EXPECT_FALSE(calendar->isMonthUnreachable());
    EXPECT_EQ(calendar->findChild<ServerUnreachableNotice *>("calendar_unreachable"), nullptr);

    proxy.stop();
    calendar->didPopNext(); // back from a day: the month loads again
    ASSERT_TRUE(waitUntil([&] { return calendar->isMonthUnreachable() && !calendar->isLoadingMonthData(); }, 20000));
    pump(50);
    EXPECT_EQ(calendar->_getDayPnl(1), 75) << "the day stays";
    auto *notice = calendar->findChild<ServerUnreachableNotice *>("calendar_unreachable");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), ServerUnreachableNotice::message(false));
    const auto cached = CacheService::getCachedTradingJournalMonth(userId, TJS::monthKey(first));
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->value("summaries").toArray().size(), 1) << "the cached month is not overwritten";
    saveScreenshot(window.get(), "live_calendar_server_gone_en");

    ASSERT_TRUE(proxy.start(proxy.port()));
    auto *retry = notice->findChild<QPushButton *>();
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !calendar->isMonthUnreachable() && !calendar->isLoadingMonthData(); }, 20000));
    EXPECT_TRUE(waitUntil(
        [&] { return calendar->findChild<ServerUnreachableNotice *>("calendar_unreachable") == nullptr; }, 5000));
    EXPECT_EQ(calendar->_getDayPnl(1), 75);

    // The other tests find the process-wide client unset and make their own.
    closeWindow();
    runTask(SupabaseClient::instance().removeAllChannels());
    runTask(SupabaseClient::instance().auth().signOut());
    SupabaseClient::dispose();
}

// With the server gone a month neither the server nor a copy told is no month at zero: its figures
// are unknown, its open trades and all-time figures say the server cannot be reached, and all of it
// fills in by itself once the server answers again.
TEST_F(LiveJournalViews, WithTheServerGoneAMonthNotReadBeforeSaysSoAndFillsItselfWhenItIsBack) {
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    trade(first, "EURUSD", 155);
    trade(first, "GBPUSD", std::nullopt);
    runTask(TJS::updateDailySummary(userId, first));

    closeWindow();
    runTask(SupabaseClient::instance().removeAllChannels());
    SupabaseClient::dispose();
    const QUrl upstream(env.url);
    testing_support::TcpProxy proxy(QHostAddress(upstream.host()), quint16(upstream.port()));
    ASSERT_TRUE(proxy.start());
    QUrl viaProxy = upstream;
    viaProxy.setPort(proxy.port());
    supabase::ClientOptions options;
    options.sessionStorage = std::make_shared<supabase::FileSessionStorage>(sessions().filePath("relayed-month.json"));
    runTask(SupabaseClient::initialize(viaProxy.toString(), env.anonKey, options));
    signIn(email);
    proxy.stop();

    for (const bool polish : {true, false}) {
        openWindow(polish);
        auto *calendar = new Calendar;
        navigator->push(calendar, QStringLiteral("/main"));
        ASSERT_TRUE(waitUntil(
            [&] {
                return calendar->isMonthUnreachable() && !calendar->isLoadingMonthData() &&
                       calendar->areTradesUnknown();
            },
            30000));
        pump(50);
        auto *notice = calendar->findChild<ServerUnreachableNotice *>("calendar_unreachable");
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->isVisible());
        const QString unreachable = ServerUnreachableNotice::message(polish);
        EXPECT_EQ(text(calendar, "strip_pnl", "stat_value"), "—") << "not +0.00 $";
        EXPECT_EQ(text(calendar, "strip_profitable", "stat_value"), "—");
        EXPECT_TRUE(text(calendar, "activity_text").contains(u"—")) << text(calendar, "activity_text").toStdString();
        EXPECT_EQ(text(calendar, "stats_unknown"), unreachable);
        EXPECT_EQ(calendar->findChild<QWidget *>("stats_total"), nullptr) << "not 0 trades";
        auto *open = calendar->findChild<QWidget *>("open_trades");
        ASSERT_NE(open, nullptr);
        const QList<QLabel *> labels = open->findChildren<QLabel *>();
        EXPECT_TRUE(std::any_of(labels.cbegin(), labels.cend(), [&](QLabel *l) { return l->text() == unreachable; }))
            << "not \"No open trades\"";
        saveScreenshot(window.get(),
                       polish ? "live_calendar_unread_server_gone_pl" : "live_calendar_unread_server_gone_en");
        if (polish)
            closeWindow();
    }

    // Any answer of the server fills the month, its open trades and its figures in by itself.
    auto *calendar = qobject_cast<Calendar *>(navigator->currentRoute()->page.data());
    ASSERT_NE(calendar, nullptr);
    ASSERT_TRUE(proxy.start(proxy.port()));
    runTask(SupabaseClient::instance().from("trading_journal_entries").select("id").limit(1).execute());
    ASSERT_TRUE(waitUntil(
        [&] {
            return !calendar->isMonthUnreachable() && !calendar->isLoadingMonthData() &&
                   !calendar->areTradesUnknown() && calendar->openTrades().size() == 1;
        },
        20000));
    pump(100);
    EXPECT_EQ(calendar->findChild<ServerUnreachableNotice *>("calendar_unreachable"), nullptr);
    EXPECT_EQ(text(calendar, "strip_pnl", "stat_value"), "+155.00 $");
    EXPECT_EQ(text(calendar, "stats_total", "row_value"), "1");
    EXPECT_EQ(calendar->findChild<QWidget *>("stats_unknown"), nullptr);
    saveScreenshot(window.get(), "live_calendar_unread_server_back_en");

    closeWindow();
    runTask(SupabaseClient::instance().removeAllChannels());
    runTask(SupabaseClient::instance().auth().signOut());
    SupabaseClient::dispose();
}

// With the server gone a day it has not read before is no empty day: it says the server cannot be
// reached (not "No positions for this day"), writes no summary from nothing, and fills itself in
// once the server answers again.
TEST_F(LiveJournalViews, WithTheServerGoneADaySaysSoAndFillsItselfWhenItIsBack) {
    const QDate day = QDate::currentDate().addDays(-3);
    trade(day, "EURUSD", 155);
    runTask(TJS::updateDailySummary(userId, day));

    closeWindow();
    runTask(SupabaseClient::instance().removeAllChannels());
    SupabaseClient::dispose();
    const QUrl upstream(env.url);
    testing_support::TcpProxy proxy(QHostAddress(upstream.host()), quint16(upstream.port()));
    ASSERT_TRUE(proxy.start());
    QUrl viaProxy = upstream;
    viaProxy.setPort(proxy.port());
    supabase::ClientOptions options;
    options.sessionStorage = std::make_shared<supabase::FileSessionStorage>(sessions().filePath("relayed-day.json"));
    runTask(SupabaseClient::initialize(viaProxy.toString(), env.anonKey, options));
    signIn(email);
    openWindow(true);

    proxy.stop();
    // Nothing of the day is kept on this device.
    CacheService::invalidateTradingJournalDay(userId, TJS::dayKey(day));
    auto *screen = new Day(day.startOfDay());
    navigator->push(screen);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && screen->isUnreachable(); }, 30000));
    pump(50);
    EXPECT_EQ(screen->findChild<QWidget *>("day_empty_title"), nullptr) << "not known to be empty";
    auto *notice = screen->findChild<ServerUnreachableNotice *>("day_unreachable");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), ServerUnreachableNotice::message(true));
    saveScreenshot(window.get(), "live_day_server_gone_pl");

    // Any answer of the server (here a read of another screen) fills the day in by itself.
    ASSERT_TRUE(proxy.start(proxy.port()));
    runTask(SupabaseClient::instance().from("trading_journal_entries").select("id").limit(1).execute());
    ASSERT_TRUE(waitUntil(
        [&] { return !screen->isUnreachable() && !screen->isLoading() && screen->entries().size() == 1; }, 20000));
    pump(100);
    EXPECT_EQ(text(screen, "day_pnl"), "+155.00 $");
    EXPECT_EQ(screen->findChild<ServerUnreachableNotice *>("day_unreachable"), nullptr);
    const auto row = summaryRow(day);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value("daily_pnl").toDouble(), 155) << "the summary was never written from nothing";
    saveScreenshot(window.get(), "live_day_server_back_pl");

    // Gone again, with the day's entries kept on this device: the day's P&L is theirs, beside their
    // pips, not a zero.
    navigator->pop();
    const auto kept = runTask(SupabaseClient::instance()
                                  .from("trading_journal_entries")
                                  .select()
                                  .eq("user_id", userId)
                                  .gte("trade_date", TJS::dayKey(day))
                                  .lt("trade_date", TJS::dayKey(day.addDays(1)))
                                  .execute())
                          .rows();
    ASSERT_EQ(kept.size(), 1);
    proxy.stop();
    EXPECT_ANY_THROW(
        runTask(SupabaseClient::instance().from("trading_journal_entries").select("id").limit(1).execute()));
    // The entries are kept, the day's screen record is not.
    CacheService::invalidateTradingJournalDay(userId, TJS::dayKey(day));
    CacheService::cacheTradingJournalDay(userId, TJS::dayKey(day), kept);
    auto *again = new Day(day.startOfDay());
    navigator->push(again);
    ASSERT_TRUE(waitUntil([&] { return !again->isLoading() && again->entries().size() == 1; }, 30000));
    pump(100);
    EXPECT_TRUE(again->isUnreachable());
    EXPECT_EQ(text(again, "day_pnl"), "+155.00 $");
    saveScreenshot(window.get(), "live_day_server_gone_kept_pl");

    closeWindow();
    runTask(SupabaseClient::instance().removeAllChannels());
    runTask(SupabaseClient::instance().auth().signOut());
    SupabaseClient::dispose();
}

// Deletes carry the key alone: a trade deleted in a second client leaves the open day and the
// calendar's open trades under it by its id.
TEST_F(LiveJournalViews, ATradeDeletedElsewhereLeavesTheDayAndTheCalendarByItsKey) {
    const QDate today = QDate::currentDate();
    const QString kept = trade(today, "EURUSD", 50);
    const QString gone = trade(today, "XAUUSD", std::nullopt, "Short");
    auto *calendar = new Calendar;
    navigator->push(calendar, QStringLiteral("/main"));
    ASSERT_TRUE(waitUntil(
        [&] { return !calendar->isLoadingMonthData() && calendar->isLive() && calendar->openTrades().size() == 1; },
        15000));
    Day *day = openDay(today);
    ASSERT_EQ(day->entries().size(), 2);

    auto second = makeClient();
    runTask(second->auth().signInWithPassword(email, kPassword));
    runTask(second->from("trading_journal_entries").remove().eq("id", gone).execute());
    ASSERT_TRUE(waitUntil([&] { return day->entries().size() == 1; }, 10000));
    EXPECT_EQ(day->entries().first().id.value_or(QString()), kept);
    EXPECT_TRUE(waitUntil([&] { return calendar->openTrades().isEmpty(); }, 10000));
}

// A day row of the summary feed that comes while the first, uncached month load is under way
// joins what that load reads instead of replacing it.
TEST_F(LiveJournalViews, ADaySummaryDuringTheFirstMonthLoadJoinsTheLoad) {
    const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    trade(first, "EURUSD", 75);
    runTask(TJS::updateDailySummary(userId, first));
    auto *calendar = new Calendar;
    navigator->push(calendar, QStringLiteral("/main"));
    ASSERT_TRUE(calendar->isLoadingMonthData());
    const QDate other = first.addDays(1);
    calendar->onSummaryChanged(
        QJsonObject{{"user_id", userId}, {"summary_date", TJS::dayKey(other)}, {"daily_pnl", 40}}, true);

    ASSERT_TRUE(waitUntil([&] { return !calendar->isLoadingMonthData(); }, 15000));
    EXPECT_EQ(calendar->monthSummaries().size(), 2);
    EXPECT_EQ(calendar->_getDayPnl(first.day()), 75);
    EXPECT_EQ(calendar->_getDayPnl(other.day()), 40);
}
