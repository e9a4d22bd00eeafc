// The signals screen and the signals history screen over a scripted back end on 127.0.0.1 that
// serves both traders' closed signals (or fails on demand) and a scripted live list of active
// signals. Screenshots of the table, the cards, the history's cached list, its statistics, "Load
// more" and the all-shown box.
#include "desktop/shell/sidebar_navigation.h"
#include "features/signals/free_signals_history_screen.h"
#include "features/signals/signal_card.h"
#include "features/signals/signal_card_v2.h"
#include "features/signals/signals_screen.h"

#include "l10n/s.h"
#include "providers/auth_provider.h"
#include "services/cache_service.h"
#include "services/signals_service.h"
#include "services/timezone_service.h"
#include "supabase/reachability.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"
#include "toolkit/pull_to_refresh.h"
#include "widgets/server_unreachable_notice.h"

#include "fake_http_server.h"
#include "test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using supabase::ClientOptions;
using supabase::SupabaseClient;
using testing_support::FakeHttpServer;
using testing_support::pump;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;
using Reply = FakeHttpServer::Reply;
using Request = FakeHttpServer::Request;

namespace {

QJsonObject signalRow(const QString &id, const QString &symbol, const QString &type, const QString &result, int day,
                      bool withClosing = true) {
    QJsonObject row{{"id", id},
                    {"symbol", symbol},
                    {"type", type},
                    {"entry", "1.0900"},
                    {"sl", 1.1},
                    {"tp", 1.0925},
                    {"description", "Wybicie z konsolidacji. TP2: 1.0950, TP3: 1.1000"},
                    {"description_en", "Breakout from the range. TP2: 1.0950, TP3: 1.1000"},
                    {"is_active", false},
                    {"result", result},
                    {"created_at", QStringLiteral("2026-01-%1T08:00:00Z").arg(day, 2, 10, QLatin1Char('0'))}};
    if (withClosing)
        row.insert("closed_at", QStringLiteral("2026-01-%1T16:30:00Z").arg(day, 2, 10, QLatin1Char('0')));
    return row;
}

QJsonObject activeRow(const QString &id, const QString &symbol) {
    QJsonObject row = signalRow(id, symbol, "BUY", QString(), 20, false);
    row.insert("is_active", true);
    row.remove("result");
    return row;
}

Reply json(int status, const QJsonValue &body) {
    return FakeHttpServer::jsonValue(status, body);
}

class SignalsScreens : public ::testing::Test {
protected:
    void SetUp() override {
        server.setHandler([this](const Request &r) { return answer(r); });
        ClientOptions options;
        options.persistSession = false;
        runTask(SupabaseClient::initialize(server.url().toString(QUrl::StripTrailingSlash), "anon-key-of-the-test",
                                           options));
        SignalsService::setSource([this] { return active.stream(); });
        const char *symbols[] = {"EURUSD", "GBPUSD", "USDJPY", "XAUUSD", "EURUSD", "US30", "GBPUSD", "BTCUSD"};
        const char *results[] = {"+30 pips ✅", "-12 pips ❌", "0 pips", "+15", "-8 pips ❌", "WIN", "+25 pips ✅", "BE"};
        for (int i = 0; i < 8; ++i)
            first.append(signalRow(QStringLiteral("5e000000-0000-4000-8000-0000000001%1").arg(i, 2, 10, QChar('0')),
                                   symbols[i], i % 2 ? "SELL" : "BUY", QString::fromUtf8(results[i]), 2 + 2 * i));
        first.append(signalRow("5e000000-0000-4000-8000-000000000199", "NZDUSD", "BUY", "+5 pips ✅", 28, false));
        second = {signalRow("5eb00000-0000-4000-8000-000000000101", "ETHUSD", "buy", "+2 R", 3),
                  signalRow("5eb00000-0000-4000-8000-000000000102", "DE40", "SELL", "-1 R", 5),
                  signalRow("5eb00000-0000-4000-8000-000000000103", "NAS100", "Buy Limit", "+1 R", 7),
                  signalRow("5eb00000-0000-4000-8000-000000000104", "GBPJPY", "SELL", "-20 pips ❌", 9)};
    }
    void TearDown() override {
        root.reset();
        supabase::Reachability::instance().record(true);
        TimezoneService::resetForTesting();
        SignalsService::resetSource();
        SupabaseClient::dispose();
    }

    Reply answer(const Request &r) {
        const QString path = r.path();
        if (path == "/auth/v1/token")
            return json(200, QJsonObject{{"access_token", "access-token-of-the-test"},
                                         {"refresh_token", "refresh-token-of-the-test"},
                                         {"token_type", "bearer"},
                                         {"expires_in", 3600},
                                         {"user", QJsonObject{{"id", "6f1c2d3e-4b5a-4c6d-8e7f-0a1b2c3d4e5f"},
                                                              {"email", "ann@example.com"}}}});
        if (path == "/rest/v1/rpc/mark_signals_viewed")
            return json(200, 0);
        if (path.endsWith("_updates"))
            return json(200, updateRows);
        const bool firstTable = path == "/rest/v1/signals";
        if (firstTable || path == "/rest/v1/brastow_signals") {
            ++reads;
            if (down) {
                Reply gone;
                gone.drop = true; // no answer at all, as from a stopped back end
                return gone;
            }
            if (failing)
                return json(500, QJsonObject{{"code", "XX000"}, {"message", "the disk is full"}});
            QJsonArray rows;
            for (const QJsonObject &row : firstTable ? first : second)
                rows.append(row);
            if (empty)
                rows = {};
            Reply reply = json(200, rows);
            reply.delayMs = delayMs;
            return reply;
        }
        return json(404, QJsonObject{{"message", "no such path"}});
    }

    void signIn() { runTask(SupabaseClient::instance().auth().signInWithPassword("ann@example.com", "pw")); }

    // A window in `language` with the auth provider and a navigator whose gate is a label.
    Navigator *window(const char *language) {
        root = std::make_unique<QWidget>();
        root->resize(1280, 820);
        root->setLocale(QLocale(QString::fromLatin1(language)));
        auto *scope = new ProviderScope(root.get());
        scope->provideValue<AuthProvider>(&auth);
        auto *navigator = new Navigator(root.get());
        navigator->resize(root->size());
        navigator->addRoute("/profile-gate", [](const QVariant &) {
            auto *gate = new QLabel("gate");
            gate->setObjectName("gate");
            return gate;
        });
        navigator->addRoute("/free-signals-history", [](const QVariant &) { return new FreeSignalsHistoryScreen; });
        root->show();
        return navigator;
    }

    template <typename T = QWidget> T *find(const QString &name) const { return root->findChild<T *>(name); }
    QString text(const QString &name) const {
        auto *label = find<QLabel>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }
    QStringList column(const QString &cell) const {
        QStringList out;
        if (auto *table = find("signals_table"))
            for (QLabel *label : table->findChildren<QLabel *>(cell))
                out.append(label->text());
        return out;
    }
    void wheelUp(QScrollArea *area) {
        QWidget *viewport = area->viewport();
        const QPointF at(viewport->width() / 2.0, 20);
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    }

    testing_support::TemporaryPreferences prefs;
    FakeHttpServer server;
    StreamController<SignalsService::ActiveRows> active{true};
    AuthProvider auth;
    std::unique_ptr<QWidget> root;
    QList<QJsonObject> first;
    QList<QJsonObject> second;
    bool failing = false;
    bool down = false;
    QJsonArray updateRows;
    bool empty = false;
    int delayMs = 0;
    int reads = 0;
};

} // namespace

TEST_F(SignalsScreens, AMemberSeesTheHistoryOfBothTradersSortsFiltersAndSwitchesToCards) {
    runTask(TimezoneService::initialize());
    runTask(TimezoneService::setSelectedTimezone(QStringLiteral("Asia/Tokyo")));
    signIn();
    Navigator *navigator = window("pl");
    auto *screen = new SignalsScreen;
    navigator->push(screen, "/signals");
    ASSERT_TRUE(waitUntil([&] { return screen->closedLoaded() && find("signals_table"); }));
    EXPECT_FALSE(screen->showsLoginPrompt());
    EXPECT_EQ(screen->selectedTab(), SignalsScreen::History);
    EXPECT_TRUE(screen->tableView());
    EXPECT_EQ(screen->closedSignals().size(), 12) << "both traders, those with a closing time";
    // Statistics of every closed signal: 30-12+0+15-8+0+25+0 pips and 2-1+1 R, then -20 pips.
    EXPECT_EQ(text("signals_stat_0"), "12");
    EXPECT_EQ(text("signals_stat_1"), "+32");
    EXPECT_EQ(text("signals_stat_2"), "5");
    EXPECT_EQ(text("signals_stat_3"), "4");
    EXPECT_EQ(text("signals_stat_4"), "56%");
    EXPECT_EQ(column("cell_date").first(), "16 sty 2026  17:00") << "publication time in the user's zone";
    EXPECT_EQ(column("cell_pair").first(), "BTCUSD") << "date descending: the newest publication first";
    EXPECT_EQ(column("cell_sl").first(), "1.10") << "two decimals";
    pump(200);
    saveScreenshot(root.get(), "signals_history_table_pl");

    find<QPushButton>("signals_sort_result")->click();
    pump(10);
    EXPECT_EQ(column("cell_result").first(), "+30 pips ✅") << "descending by pips first";
    find<QPushButton>("signals_sort_result")->click();
    pump(10);
    EXPECT_EQ(column("cell_result").first(), "-20 pips ❌");
    EXPECT_TRUE(screen->sortAscending());
    find<QPushButton>("signals_sort_date")->click();
    pump(10);
    EXPECT_EQ(screen->sortKey(), "date");
    EXPECT_FALSE(screen->sortAscending()) << "another key starts descending";

    auto *pairs = find<QComboBox>("signals_pair_filter");
    ASSERT_NE(pairs, nullptr);
    EXPECT_EQ(pairs->itemText(0), "ALL");
    const int gbp = pairs->findText("GBPUSD");
    ASSERT_GE(gbp, 0);
    pairs->setCurrentIndex(gbp);
    Q_EMIT pairs->activated(gbp);
    pump(10);
    EXPECT_EQ(column("cell_pair"), (QStringList{"GBPUSD", "GBPUSD"}));
    EXPECT_EQ(text("signals_stat_0"), "12") << "the strip ignores the filter";

    find<QPushButton>("signals_view_cards")->click();
    pump(50);
    EXPECT_FALSE(screen->tableView());
    EXPECT_EQ(root->findChildren<SignalCard *>().size(), 2);
    pump(300);
    saveScreenshot(root.get(), "signals_history_cards_pl");
}

// The smallest window (800 x 600) leaves the screen the width beside the open sidebar: the history's table
// and cards scroll down, never sideways.
TEST_F(SignalsScreens, TheHistoryFitsTheSmallestWindowsWidth) {
    signIn();
    Navigator *navigator = window("pl");
    auto *screen = new SignalsScreen;
    navigator->push(screen, "/signals");
    ASSERT_TRUE(waitUntil([&] { return screen->closedLoaded() && find("signals_table"); }));
    // The active tab with its count, at its widest.
    active.add({activeRow("a1", "EURUSD"), activeRow("a2", "GBPJPY")});
    ASSERT_TRUE(waitUntil([&] { return find<QPushButton>("signals_tab_active")->text().endsWith("(2)"); }));
    root->resize(800 - SidebarNavigation::expandedWidth, 600);
    navigator->resize(root->size());
    const auto expectNoSidewaysScroll = [&](const char *view) {
        pump(100);
        for (QScrollArea *area : screen->findChildren<QScrollArea *>()) {
            if (!area->isVisibleTo(root.get()) || !area->widget())
                continue;
            EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0)
                << view << ": " << area->objectName().toStdString() << " content " << area->widget()->width() << " in "
                << area->viewport()->width();
            EXPECT_LE(area->widget()->width(), area->viewport()->width()) << view;
        }
    };
    // Nothing in the screen asks for more than the window leaves it (the shell would scroll sideways).
    EXPECT_LE(screen->minimumSizeHint().width(), 800 - SidebarNavigation::expandedWidth);
    expectNoSidewaysScroll("table");
    saveScreenshot(root.get(), "signals_history_800x600_table_pl");
    find<QPushButton>("signals_view_cards")->click();
    expectNoSidewaysScroll("cards");
    saveScreenshot(root.get(), "signals_history_800x600_cards_pl");
}

TEST_F(SignalsScreens, TheActiveTabFollowsTheLiveListAndAMissingPairResetsToAll) {
    signIn();
    Navigator *navigator = window("en");
    auto *screen = new SignalsScreen;
    navigator->push(screen, "/signals");
    ASSERT_TRUE(waitUntil([&] { return screen->closedLoaded(); }));
    auto *activeTab = find<QPushButton>("signals_tab_active");
    EXPECT_EQ(activeTab->text(), "Active") << "no count before the live list has anything";
    auto *pairs = find<QComboBox>("signals_pair_filter");
    const int xau = pairs->findText("XAUUSD");
    pairs->setCurrentIndex(xau);
    Q_EMIT pairs->activated(xau);
    EXPECT_TRUE(waitUntil([&] { return screen->selectedPair() == "XAUUSD"; }, 2000))
        << screen->selectedPair().toStdString();

    active.add({activeRow("a1", "EURUSD"), activeRow("a2", "GBPJPY")});
    ASSERT_TRUE(waitUntil([&] { return activeTab->text() == "Active (2)"; }));
    activeTab->click();
    pump(20);
    EXPECT_EQ(screen->selectedPair(), "ALL") << "XAUUSD is no choice on this tab";
    EXPECT_EQ(pairs->currentText(), "ALL");
    EXPECT_EQ(screen->currentChoices(), (QStringList{"ALL", "EURUSD", "GBPJPY"}));
    EXPECT_EQ(column("cell_pair").size(), 2);
    EXPECT_EQ(text("signals_stat_0"), "12") << "the strip stays on the closed signals";
    pump(200);
    saveScreenshot(root.get(), "signals_active_en");

    // A signal closed with psql leaves the live list after the throttle's window.
    active.add({activeRow("a2", "GBPJPY")});
    ASSERT_TRUE(waitUntil([&] { return activeTab->text() == "Active (1)"; }, 5000));
    ASSERT_TRUE(waitUntil([&] { return column("cell_pair") == QStringList{"GBPJPY"}; }));
    active.add({});
    ASSERT_TRUE(waitUntil([&] { return activeTab->text() == "Active"; }, 5000));
    ASSERT_TRUE(waitUntil([&] { return text("signals_empty_text") == "No active signals"; }));
}

TEST_F(SignalsScreens, ASignedOutVisitorIsPromptedAndTheButtonOpensTheProfileGate) {
    Navigator *navigator = window("pl");
    auto *screen = new SignalsScreen;
    navigator->push(screen, "/signals");
    pump(50);
    EXPECT_TRUE(screen->showsLoginPrompt());
    EXPECT_EQ(find<QPushButton>("signals_login_button")->text(), "Zaloguj się");
    saveScreenshot(root.get(), "signals_login_prompt_pl");
    find<QPushButton>("signals_login_button")->click();
    ASSERT_TRUE(waitUntil([&] { return navigator->depth() == 2; }));
    EXPECT_NE(find("gate"), nullptr);
    navigator->pop();
    pump(20);

    signIn();
    auth.notifyListeners();
    ASSERT_TRUE(waitUntil([&] { return !screen->showsLoginPrompt(); }));
}

TEST_F(SignalsScreens, TheHistoryShowsTheCopyThenTheBackEndAndPagesFiveAtATime) {
    signIn();
    CacheService::Rows cached{signalRow("cached-1", "EURUSD", "BUY", "+30 pips ✅", 1),
                              signalRow("cached-2", "GBPUSD", "SELL", "-12 pips ❌", 2)};
    CacheService::cacheClosedSignals(cached);
    delayMs = 400;
    Navigator *navigator = window("pl");
    navigator->pushNamed("/free-signals-history");
    ASSERT_TRUE(waitUntil([&] { return find<FreeSignalsHistoryScreen>("free_signals_history_screen"); }));
    auto *screen = find<FreeSignalsHistoryScreen>("free_signals_history_screen");
    ASSERT_TRUE(waitUntil([&] { return screen->view() == FreeSignalsHistoryScreen::View::List; }));
    EXPECT_EQ(screen->signalList().size(), 2) << "the copy at once";
    ASSERT_TRUE(waitUntil([&] { return text("history_stat_pips") == "+18 PIPs"; }));
    pump(100);
    saveScreenshot(root.get(), "signals_history_cached_pl");

    // The list and then its cards follow the answer: wait for both.
    ASSERT_TRUE(waitUntil([&] { return screen->signalList().size() == 12 && screen->cardCount() == 5; }));
    EXPECT_EQ(text("history_stat_all"), "12");
    EXPECT_EQ(text("history_stat_pips"), "+32 PIPs");
    EXPECT_EQ(text("history_stat_positive"), "5");
    EXPECT_EQ(text("history_stat_negative"), "4");
    saveScreenshot(find("history_statistics"), "signals_history_statistics_pl");
    const auto copy = CacheService::getCachedClosedSignals();
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->size(), 12) << "the copy is rewritten with what was processed";

    auto *more = find<QPushButton>("history_load_more");
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->text(), "Załaduj więcej");
    QScrollBar *bar = screen->scrollArea()->verticalScrollBar();
    pump(200);
    bar->setValue(bar->maximum());
    pump(100);
    saveScreenshot(root.get(), "signals_history_load_more_pl");
    more->click();
    pump(20);
    EXPECT_EQ(screen->cardCount(), 10);
    find<QPushButton>("history_load_more")->click();
    ASSERT_TRUE(waitUntil([&] { return find("history_all_shown"); }));
    EXPECT_EQ(screen->cardCount(), 12);
    EXPECT_EQ(text("history_all_shown_text"), "Wszystkie sygnały zostały wyświetlone ✅");
    pump(200);
    bar->setValue(bar->maximum());
    pump(100);
    saveScreenshot(root.get(), "signals_history_all_shown_pl");

    // A pull past the top reads the back end again and starts over at five cards.
    const int before = reads;
    bar->setValue(0);
    for (int i = 0; i < 3 && !screen->pullToRefresh()->isRefreshing(); ++i)
        wheelUp(screen->scrollArea());
    ASSERT_TRUE(waitUntil([&] { return reads >= before + 2 && !screen->pullToRefresh()->isRefreshing(); }));
    // the cards of the new read are laid out a turn of the loop after the view turns to the list
    EXPECT_TRUE(waitUntil(
        [&] { return screen->view() == FreeSignalsHistoryScreen::View::List && screen->cardCount() == 5; }))
        << screen->cardCount();
}

TEST_F(SignalsScreens, AFailedReadKeepsTheHistoryItsFiguresAndItsCopy) {
    signIn();
    CacheService::cacheClosedSignals({signalRow("cached-1", "EURUSD", "BUY", "+30 pips ✅", 1)});
    failing = true;
    Navigator *navigator = window("en");
    navigator->pushNamed("/free-signals-history");
    ASSERT_TRUE(waitUntil([&] { return find<FreeSignalsHistoryScreen>("free_signals_history_screen"); }));
    auto *screen = find<FreeSignalsHistoryScreen>("free_signals_history_screen");
    ASSERT_TRUE(waitUntil([&] { return reads >= 1; }));
    pump(300);
    EXPECT_EQ(screen->view(), FreeSignalsHistoryScreen::View::List);
    EXPECT_EQ(screen->signalList().size(), 1);
    EXPECT_EQ(text("history_stat_pips"), "+30 PIPs");
    ASSERT_TRUE(CacheService::getCachedClosedSignals().has_value());
    EXPECT_EQ(CacheService::getCachedClosedSignals()->size(), 1);

    // A forced read that fails falls back to the copy as well.
    runTask(screen->_loadClosedSignals(true));
    pump(20);
    EXPECT_EQ(screen->view(), FreeSignalsHistoryScreen::View::List);
    EXPECT_EQ(screen->signalList().size(), 1);
    EXPECT_FALSE(screen->error().has_value());

    // Without a copy the failure is shown, and "Try again" recovers.
    CacheService::invalidateCache("closed_signals");
    runTask(screen->_loadClosedSignals(true));
    pump(20);
    EXPECT_EQ(screen->view(), FreeSignalsHistoryScreen::View::Error);
    EXPECT_EQ(text("history_error_title"), "Error loading history");
    EXPECT_FALSE(text("history_error_text").isEmpty());
    EXPECT_EQ(text("history_error_text"), *screen->error());
    saveScreenshot(root.get(), "signals_history_error_en");
    failing = false;
    find<QPushButton>("history_retry")->click();
    ASSERT_TRUE(waitUntil([&] { return screen->view() == FreeSignalsHistoryScreen::View::List; }));
    EXPECT_EQ(screen->signalList().size(), 12);

    // An answer that is empty is an answer: the list, its figures and the copy empty too.
    empty = true;
    runTask(screen->_loadClosedSignals(true));
    pump(20);
    EXPECT_EQ(screen->view(), FreeSignalsHistoryScreen::View::Empty);
    EXPECT_EQ(text("history_empty_title"), "No closed signals");
    EXPECT_TRUE(!CacheService::getCachedClosedSignals() || CacheService::getCachedClosedSignals()->isEmpty());
}

// The table writes a price as the signal's card does: with the digits its instrument is quoted
// with, the same on every screen, or the trader's own text.
TEST_F(SignalsScreens, TheTableShowsPricesWithTheirInstrumentsQuotingDigits) {
    struct Case {
        const char *symbol;
        QJsonValue sl, tp, slOriginal, tpOriginal;
        const char *shownSl;
        const char *shownTp;
    };
    const Case cases[] = {
        {"GBPUSD", 1.267, 1.2, QJsonValue::Null, QJsonValue::Null, "1.26700", "1.20000"}, // no trailing zero lost
        {"USDJPY", 151.5, 150, QJsonValue::Null, QJsonValue::Null, "151.500", "150.000"},
        {"US500", 5012, 4980.5, QJsonValue::Null, QJsonValue::Null, "5012.0", "4980.5"}, // no ".00" on an index
        {"XAUUSD", 2034.5, 2040, QJsonValue::Null, QJsonValue::Null, "2034.50", "2040.00"},
        {"EURUSD", 1.085, 1.27, "1.0850", "1.2700", "1.0850", "1.2700"}, // the trader's own text
        {"EURUSD", QJsonValue::Null, QJsonValue::Null, QJsonValue::Null, QJsonValue::Null, "—", "—"},
    };
    signIn();
    for (const Case &c : cases) {
        QJsonObject row = signalRow("5e000000-0000-4000-8000-000000000900", c.symbol, "SELL", "+5 pips ✅", 20);
        row.insert("sl", c.sl);
        row.insert("tp", c.tp);
        row.insert("sl_original", c.slOriginal);
        row.insert("tp_original", c.tpOriginal);
        first = {row};
        second = {};
        Navigator *navigator = window("pl");
        auto *screen = new SignalsScreen;
        navigator->push(screen, "/signals");
        ASSERT_TRUE(waitUntil([&] { return screen->closedLoaded() && find("signals_table"); }));
        EXPECT_EQ(column("cell_sl"), QStringList{QString::fromUtf8(c.shownSl)}) << c.shownSl;
        EXPECT_EQ(column("cell_tp"), QStringList{QString::fromUtf8(c.shownTp)}) << c.shownTp;
    }
}

TEST_F(SignalsScreens, APendingOrdersEntryShowsWholeInItsColumn) {
    QJsonObject pending = signalRow("5e000000-0000-4000-8000-000000000902", "US500", "BUY", "+5 pips ✅", 20);
    pending.insert("entry", "149,500 (buy limit)");
    first = {pending};
    second = {};
    signIn();
    Navigator *navigator = window("pl");
    auto *screen = new SignalsScreen;
    navigator->push(screen, "/signals");
    ASSERT_TRUE(waitUntil([&] { return screen->closedLoaded() && find("signals_table"); }));
    for (const int width : {1280 - SidebarNavigation::expandedWidth, 800 - SidebarNavigation::expandedWidth}) {
        root->resize(width, 600);
        navigator->resize(root->size());
        pump(100);
        QLabel *entry = find("signals_table")->findChild<QLabel *>("cell_entry");
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->text(), "149,500 (buy limit)");
        // What the text needs at the width its column leaves it, all within the column.
        const int room = entry->parentWidget()->width() - entry->x();
        const QRect needed = entry->fontMetrics().boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, entry->text());
        EXPECT_LE(needed.width(), room) << width;
        EXPECT_LE(needed.height(), entry->height()) << width << ": not cut at its end";
    }
    saveScreenshot(root.get(), "signals_pending_entry_800x600_pl");
}

// In the smallest window every column keeps what it shows: a text too long for its share wraps, a price
// or a heading gets the room it needs, and the columns stay in line with the heading.
TEST_F(SignalsScreens, EveryCellShowsWholeInTheSmallestWindowInBothLanguages) {
    QJsonObject pending = signalRow("5e000000-0000-4000-8000-000000000903", "XAUUSD", "BUY LIMIT", "+125 pips ✅", 20);
    pending.insert("sl", 2034.55);
    pending.insert("tp", 2101.25);
    QJsonObject index = signalRow("5e000000-0000-4000-8000-000000000904", "US500", "SELL", "-40 pips ❌", 21);
    index.insert("entry", "5012.5");
    first = {pending, index};
    second = {};
    signIn();
    for (const char *language : {"pl", "en"}) {
        Navigator *navigator = window(language);
        auto *screen = new SignalsScreen;
        navigator->push(screen, "/signals");
        ASSERT_TRUE(waitUntil([&] { return screen->closedLoaded() && find("signals_table"); }));
        root->resize(800 - SidebarNavigation::expandedWidth, 600);
        navigator->resize(root->size());
        pump(100);
        QWidget *table = find("signals_table");
        QWidget *heading = find("signals_table_heading");
        ASSERT_TRUE(table && heading);
        QList<QWidget *> shown;
        for (QLabel *label : table->findChildren<QLabel *>())
            if (label->isVisibleTo(table) && !label->text().isEmpty())
                shown.append(label);
        for (QPushButton *button : heading->findChildren<QPushButton *>())
            shown.append(button);
        ASSERT_GE(shown.size(), 8 + 2 * 7) << language;
        for (QWidget *widget : shown) {
            const QString text = qobject_cast<QLabel *>(widget) ? qobject_cast<QLabel *>(widget)->text()
                                                                : qobject_cast<QPushButton *>(widget)->text();
            const auto *label = qobject_cast<QLabel *>(widget);
            // A wrapping text needs its widest word across and its lines down; anything else its whole width.
            const int needed =
                label && label->wordWrap() ? label->minimumSizeHint().width() : widget->sizeHint().width();
            EXPECT_GE(widget->width(), needed) << language << ": " << text.toStdString();
            if (label && label->wordWrap())
                EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                    << language << ": " << text.toStdString();
            // Within its own cell.
            EXPECT_LE(widget->geometry().right(), widget->parentWidget()->width())
                << language << ": " << text.toStdString();
        }
        // Each row's columns begin where the heading's do.
        const QList<QWidget *> headingCells = heading->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QFrame *row : table->findChildren<QFrame *>("signals_row")) {
            const QList<QWidget *> cells = row->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
            ASSERT_EQ(cells.size(), headingCells.size());
            for (int i = 0; i < cells.size(); ++i)
                EXPECT_EQ(cells[i]->width(), headingCells[i]->width()) << language << " column " << i;
        }
        saveScreenshot(root.get(), QStringLiteral("signals_history_800x600_whole_cells_") + QLatin1String(language));
    }
}

TEST_F(SignalsScreens, ASellRowWithoutStopLossTakesTheOneItsUpdatesGive) {
    QJsonObject sell = signalRow("5e000000-0000-4000-8000-000000000901", "GBPUSD", "SELL", "-5 pips ❌", 20);
    sell.insert("sl", QJsonValue::Null);
    first = {sell};
    second = {};
    updateRows = {QJsonObject{{"id", "u1"},
                              {"signal_id", "5e000000-0000-4000-8000-000000000901"},
                              {"message", "Przesuwam SL: 1.2650"},
                              {"timestamp", "2026-01-20T09:00:00Z"}}};
    signIn();
    Navigator *navigator = window("en");
    auto *screen = new SignalsScreen;
    navigator->push(screen, "/signals");
    ASSERT_TRUE(waitUntil([&] { return screen->closedLoaded() && find("signals_table"); }));
    EXPECT_EQ(column("cell_sl"), QStringList{"1.2650"}) << "as its card shows it";
}

TEST_F(SignalsScreens, WithTheBackEndDownTheTableKeepsWhatItShowedAndSaysSo) {
    signIn();
    Navigator *navigator = window("pl");
    auto *screen = new SignalsScreen;
    navigator->push(screen, "/signals");
    ASSERT_TRUE(waitUntil([&] { return screen->closedLoaded() && find("signals_table"); }));
    const QStringList shown = column("cell_pair");
    ASSERT_EQ(shown.size(), 12);
    auto *notice = find("server_unreachable_notice");
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isVisible());

    // The server stops answering: a retry keeps the rows and tells why nothing new came.
    down = true;
    const int before = reads;
    runTask(screen->_loadAllClosedSignals());
    ASSERT_GT(reads, before);
    pump(20);
    EXPECT_TRUE(screen->closedReadFailed());
    EXPECT_EQ(column("cell_pair"), shown);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(text("server_unreachable_text"), ServerUnreachableNotice::message(true));
    EXPECT_EQ(find("signals_empty"), nullptr) << "never \"no closed signals\"";
    saveScreenshot(root.get(), "signals_backend_down_pl");

    // The server is back: the notice's retry reads again and the notice goes.
    down = false;
    find<QPushButton>("server_unreachable_retry")->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->closedReadFailed(); }));
    pump(20);
    EXPECT_FALSE(notice->isVisible());
    EXPECT_EQ(column("cell_pair").size(), 12);
}

TEST_F(SignalsScreens, AFirstReadWithoutAnswerShowsTheCopyOrTheNoticeNeverTheEmptyState) {
    signIn();
    down = true;
    for (const bool withCopy : {true, false}) {
        if (withCopy)
            CacheService::cacheClosedSignals({signalRow("cached-1", "EURUSD", "BUY", "+30 pips ✅", 1)});
        else
            CacheService::invalidateCache("closed_signals");
        Navigator *navigator = window("en");
        auto *screen = new SignalsScreen;
        navigator->push(screen, "/signals");
        ASSERT_TRUE(waitUntil([&] { return screen->closedLoaded(); }));
        pump(20);
        EXPECT_TRUE(screen->closedReadFailed());
        EXPECT_EQ(column("cell_pair"), withCopy ? QStringList{"EURUSD"} : QStringList{});
        EXPECT_EQ(find("signals_empty"), nullptr);
        EXPECT_TRUE(find("server_unreachable_notice")->isVisible());
        EXPECT_EQ(text("server_unreachable_text"), ServerUnreachableNotice::message(false));
        // Without a copy there are no figures to give: dashes, never "0 signals / 0 pips / 0 wins".
        if (withCopy) {
            EXPECT_EQ(text("signals_stat_0"), "1") << "the copy's figures";
            continue;
        }
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(text(QStringLiteral("signals_stat_%1").arg(i)), "—") << i;
        saveScreenshot(root.get(), "signals_backend_down_empty_en");
        // Any answer of the server reads the closed signals again, without a tap.
        down = false;
        supabase::Reachability::instance().record(false);
        supabase::Reachability::instance().record(true);
        ASSERT_TRUE(waitUntil([&] { return !screen->closedReadFailed() && find("signals_table"); }));
        pump(20);
        EXPECT_FALSE(find("server_unreachable_notice")->isVisible());
        EXPECT_EQ(text("signals_stat_0"), "12") << "both traders' closed signals";
    }
}
