// The admin hub and the signal manager over a scripted back end on 127.0.0.1 (the counts, the
// account row, the writes) and scripted signal feeds: the gate, the counts, the tiles, the rows the
// add dialog inserts, its checks, the follow-up and delete paths and the card colours.
// Screenshots of the hub, the no-access view, the add dialog and both tabs.
#include "features/admin/admin_ceo_dashboard_screen.h"
#include "features/admin/admin_errors_screen.h"
#include "features/admin/admin_panel_screen.h"
#include "features/admin/admin_signal_manager_screen.h"
#include "features/admin/admin_trader_analysis_manager_screen.h"
#include "features/admin/back_office.h"
#include "features/signals/take_profit_parser.h"

#include "core/detached.h"
#include "providers/auth_provider.h"
#include "screens/placeholder_screen.h"
#include "services/signals_service.h"
#include "supabase/backend_error.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "widgets/desk_field.h"

#include "fake_http_server.h"
#include "test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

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
using Form = AdminSignalManagerScreen::SignalForm;

namespace {

Reply json(int status, const QJsonValue &body) {
    return FakeHttpServer::jsonValue(status, body);
}

QJsonObject signalRow(const QString &id, const QString &symbol, const QString &type, bool active,
                      const QJsonValue &result = QJsonValue::Null) {
    QJsonObject row{{"id", id},
                    {"symbol", symbol},
                    {"type", type},
                    {"entry", "1.0900"},
                    {"sl", 1.085},
                    {"tp", 1},
                    {"is_active", active},
                    {"result", result},
                    {"created_at", "2026-03-10T12:00:00Z"}};
    if (!active)
        row.insert("closed_at", "2026-03-10T15:04:05.123Z");
    return row;
}

// Feeds for the signal lists that answer each new subscription with the current rows at once, as
// the back end's table streams do, and every later change to all of them.
class ScriptedFeed {
public:
    QList<QJsonObject> rows;
    int subscriptions = 0;

    Stream<SignalsService::ActiveRows> open() {
        ++subscriptions;
        auto controller = std::make_shared<StreamController<SignalsService::ActiveRows>>();
        controller->add(rows);
        _open.append(controller);
        return controller->stream();
    }
    void change(QList<QJsonObject> next) {
        rows = std::move(next);
        for (const auto &c : std::as_const(_open))
            c->add(rows);
    }

private:
    QList<std::shared_ptr<StreamController<SignalsService::ActiveRows>>> _open;
};

class AdminScreens : public ::testing::Test {
public:
    void SetUp() override {
        server.setHandler([this](const Request &r) { return answer(r); });
        ClientOptions options;
        options.persistSession = false;
        runTask(SupabaseClient::initialize(server.url().toString(QUrl::StripTrailingSlash), "anon-key-of-the-test",
                                           options));
        SignalsService::setSource([this] { return active.open(); });
        SignalsService::setClosedSource([this] { return closed.open(); });
        active.rows = {signalRow("5e000000-0000-4000-8000-000000000001", "EURUSD", "BUY", true),
                       signalRow("5e000000-0000-4000-8000-000000000002", "GBPUSD", "sell", true)};
        closed.rows = {signalRow("5e000000-0000-4000-8000-000000000003", "USDJPY", "BUY", false, "+25 pips ✅"),
                       signalRow("5e000000-0000-4000-8000-000000000004", "US30", "SELL", false, "WIN"),
                       signalRow("5e000000-0000-4000-8000-000000000005", "XAUUSD", "SELL", false, "-15 pips ❌")};
    }
    void TearDown() override {
        root.reset();
        pump(20);
        SignalsService::resetSource();
        SupabaseClient::dispose();
    }

    Reply answer(const Request &r) {
        const QString path = r.path();
        if (path == "/rest/v1/rpc/get_total_users_count") {
            Reply reply = json(200, counts);
            reply.delayMs = countsDelayMs;
            return reply;
        }
        if (path == "/rest/v1/users_auth")
            return json(200, QJsonArray{accountRow});
        if (r.method == "GET" && path.endsWith("_updates"))
            return json(200, updates);
        if (r.method == "POST" && (path == "/rest/v1/signals" || path == "/rest/v1/signals_updates")) {
            written.append({path, QJsonDocument::fromJson(r.body).object()});
            if (refuseWrites)
                return json(403,
                            QJsonObject{{"code", "42501"}, {"message", "new row violates row-level security policy"}});
            QJsonObject stored = written.last().second;
            stored.insert("id", "5e000000-0000-4000-8000-0000000000aa");
            return json(201, QJsonArray{stored});
        }
        if (r.method == "DELETE") {
            deleted.append(path + "?" + r.url.query(QUrl::FullyDecoded));
            return json(200, QJsonArray{QJsonObject{{"id", "x"}}});
        }
        return json(404, QJsonObject{{"message", "no such path"}});
    }

    Navigator *window(const char *language = "pl", QSize size = {1280, 860}) {
        root = std::make_unique<QWidget>();
        root->resize(size);
        root->setLocale(QLocale(QString::fromLatin1(language)));
        QLocale::setDefault(QLocale(QString::fromLatin1(language))); // the app's language, as the app sets it
        auto *scope = new ProviderScope(root.get());
        scope->provideValue<AuthProvider>(&auth);
        auto *navigator = new Navigator(root.get());
        navigator->resize(root->size());
        root->show();
        return navigator;
    }
    AdminPanelScreen *openHub(const char *language = "pl") {
        Navigator *navigator = window(language);
        auto *hub = new AdminPanelScreen;
        runDetached(ignore(navigator->push(hub)));
        pump(30);
        return hub;
    }
    AdminSignalManagerScreen *openManager(const char *language = "en", QSize size = {1100, 900}) {
        Navigator *navigator = window(language, size);
        auto *screen = new AdminSignalManagerScreen(TraderType::velko);
        runDetached(ignore(navigator->push(screen)));
        waitUntil([&] { return !root->findChildren<QWidget *>("activeSignalCard").isEmpty(); });
        return screen;
    }
    static QCoro::Task<> ignore(QCoro::Task<QVariant> task) { co_await task; }

    void admin(bool isAdmin) {
        auth.userProfile = auth::UserProfile{"mem_a1", "admin@example.test", {}, {}, {}, {}, isAdmin};
        auth.notifyListeners();
    }
    template <typename T = QWidget> T *find(const QString &name) const { return root->findChild<T *>(name); }
    QString snack() const {
        SnackBar *bar = SnackBar::current(root.get());
        return bar ? bar->text() : QString();
    }
    QColor snackColour() const {
        SnackBar *bar = SnackBar::current(root.get());
        return bar ? bar->background() : QColor();
    }
    QWidget *addDialog() const { return find("addSignalDialog"); }
    void openAdd() {
        QTest::mouseClick(find<QToolButton>("signalManagerAdd"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return addDialog() && addDialog()->isVisible(); }));
    }
    void type(const QString &field, const QString &text) {
        auto *f = addDialog()->findChild<DeskField *>(field);
        ASSERT_TRUE(f) << field.toStdString();
        QTest::keyClicks(f->lineEdit() ? static_cast<QWidget *>(f->lineEdit()) : f->textEdit(), text);
    }
    void choose(const QString &field, const QString &value) {
        auto *f = addDialog()->findChild<DeskField *>(field);
        f->setValue(value);
        Q_EMIT f->edited();
    }
    void addTakeProfitRow() {
        auto buttons = addDialog()->findChildren<QToolButton *>("signalAddTp");
        for (QToolButton *b : buttons)
            if (b->isVisible())
                b->click();
        pump(10);
    }
    void submit() { QTest::mouseClick(addDialog()->findChild<QPushButton *>("addSignalSubmit"), Qt::LeftButton); }
    std::optional<QString> fieldError(const QString &field) const {
        return addDialog()->findChild<DeskField *>(field)->error();
    }

    testing_support::TemporaryPreferences prefs;
    FakeHttpServer server;
    AuthProvider auth;
    std::unique_ptr<QWidget> root;
    ScriptedFeed active;
    ScriptedFeed closed;
    QJsonValue counts = QJsonArray{QJsonObject{{"anon_count", 3}, {"free_count", 10}, {"premium_count", 2}}};
    int countsDelayMs = 0;
    QJsonObject accountRow;
    bool refuseWrites = false;
    QJsonArray updates;
    QList<std::pair<QString, QJsonObject>> written;
    QStringList deleted;
};

} // namespace

// --- The hub -------------------------------------------------------------------------------------

TEST_F(AdminScreens, OnlyAnExactTrueOfTheAccountRowOpensTheHub) {
    const struct {
        const char *name;
        std::optional<QJsonValue> isAdmin; // none: no profile at all
        bool hub;
    } cases[] = {{"no profile", std::nullopt, false},         {"false", QJsonValue(false), false},
                 {"the text true", QJsonValue("true"), true}, {"true", QJsonValue(true), true},
                 {"the text yes", QJsonValue("yes"), false},  {"the number 1", QJsonValue(1), false}};
    for (const auto &c : cases) {
        auth.userProfile.reset();
        if (c.isAdmin) {
            accountRow = {{"id", "6f1c2d3e-4b5a-4c6d-8e7f-0a1b2c3d4e5f"},
                          {"member_id", "mem_6f1c2d3e"},
                          {"email", "ann@example.test"},
                          {"is_admin", *c.isAdmin}};
            runTask(auth.fetchProfileFromUsersAuth("mem_6f1c2d3e"));
            ASSERT_TRUE(auth.userProfile) << c.name;
        }
        EXPECT_EQ(AdminPanelScreen::admits(auth.userProfile), c.hub) << c.name;
        AdminPanelScreen *hub = openHub();
        EXPECT_EQ(hub->showsHub(), c.hub) << c.name;
        EXPECT_EQ(find("admin_no_access")->isVisible(), !c.hub) << c.name;
    }
}

TEST_F(AdminScreens, TheHubFollowsTheAccountAsItChanges) {
    admin(false);
    AdminPanelScreen *hub = openHub();
    EXPECT_FALSE(hub->showsHub());
    EXPECT_EQ(find<QLabel>("admin_no_access_title")->text(), "Brak uprawnień administratora");
    saveScreenshot(root.get(), "admin_no_access");

    admin(true);
    EXPECT_TRUE(hub->showsHub());
    EXPECT_FALSE(find("admin_no_access")->isVisible());
    auth.userProfile.reset();
    auth.notifyListeners();
    EXPECT_FALSE(hub->showsHub()) << "signed out";
}

TEST(AdminCounts, TheTileReadsTheFirstRowsCountsCutTowardsZero) {
    using Counts = AdminPanelScreen::Counts;
    const struct {
        const char *name;
        QJsonValue answer;
        std::optional<Counts> counts;
    } cases[] = {
        {"a list", QJsonArray{QJsonObject{{"anon_count", 3}, {"free_count", 10}, {"premium_count", 2}}},
         Counts{3, 10, 2}},
        {"an empty list", QJsonArray(), std::nullopt},
        {"a bare number", 15, std::nullopt},
        {"null", QJsonValue::Null, std::nullopt},
        {"an object", QJsonObject{{"anon_count", 3}}, std::nullopt},
        {"12.9 and a null",
         QJsonArray{QJsonObject{{"anon_count", 12.9}, {"free_count", 4}, {"premium_count", QJsonValue::Null}}},
         Counts{12, 4, 0}},
        {"missing fields", QJsonArray{QJsonObject{{"total_count", 9}}}, Counts{0, 0, 0}},
    };
    for (const auto &c : cases) {
        const auto counts = AdminPanelScreen::countsFromAnswer(c.answer);
        EXPECT_EQ(counts.has_value(), c.counts.has_value()) << c.name;
        if (counts && c.counts)
            EXPECT_EQ(*counts, *c.counts) << c.name;
    }
}

TEST_F(AdminScreens, TheStatisticsTileShowsTheCountsOrZeroes) {
    const struct {
        const char *name;
        QJsonValue answer;
        QStringList shown; // anon, free, premium
    } cases[] = {
        {"a list",
         QJsonArray{QJsonObject{{"anon_count", 3}, {"free_count", 10}, {"premium_count", 2.7}}},
         {"3", "10", "2"}},
        {"an empty list", QJsonArray(), {"0", "0", "0"}},
        {"a bare number", 15, {"0", "0", "0"}},
    };
    admin(true);
    for (const auto &c : cases) {
        counts = c.answer;
        openHub();
        ASSERT_TRUE(waitUntil([&] { return !find("admin_stats_loading")->isVisible(); })) << c.name;
        const QStringList shown = {find<QLabel>("admin_stats_anon_count")->text(),
                                   find<QLabel>("admin_stats_free_count")->text(),
                                   find<QLabel>("admin_stats_premium_count")->text()};
        EXPECT_EQ(shown, c.shown) << c.name;
    }
}

// At every width the tiles fill the row under the statistics tile, two a row while both fit,
// edge to edge with it on both sides.
TEST_F(AdminScreens, TheTilesLineUpWithTheStatisticsTileAtEveryWidth) {
    admin(true);
    AdminPanelScreen *hub = openHub();
    for (const int width : {1280, 1000, 800, 600}) {
        SCOPED_TRACE(width);
        root->resize(width, 860);
        root->findChild<Navigator *>()->resize(root->size());
        pump(50);
        QWidget *stats = find("admin_stats_tile");
        const QRect statsBox(stats->mapTo(hub, QPoint(0, 0)), stats->size());
        const QList<QPushButton *> tiles = hub->findChildren<QPushButton *>("admin_tile");
        ASSERT_EQ(tiles.size(), 10);
        // The first section: signals and blog side by side, or one over the other.
        const QRect first(tiles.at(0)->mapTo(hub, QPoint(0, 0)), tiles.at(0)->size());
        const QRect second(tiles.at(1)->mapTo(hub, QPoint(0, 0)), tiles.at(1)->size());
        EXPECT_EQ(first.left(), statsBox.left());
        const bool twoARow = first.top() == second.top();
        EXPECT_EQ(twoARow, width >= 800) << first.top() << " " << second.top();
        EXPECT_EQ((twoARow ? second : first).right(), statsBox.right());
        if (twoARow)
            EXPECT_EQ(first.width(), second.width());
        saveScreenshot(root.get(), QStringLiteral("admin_hub_%1").arg(width));
    }
}

TEST_F(AdminScreens, TenTilesInFourSectionsAndEachOpensItsScreen) {
    admin(true);
    countsDelayMs = 1500;
    AdminPanelScreen *hub = openHub();
    const QList<QPushButton *> tiles = hub->findChildren<QPushButton *>("admin_tile");
    QStringList titles;
    for (QPushButton *tile : tiles)
        titles << tile->accessibleName();
    EXPECT_EQ(titles, (QStringList{"Zarządzanie sygnałami", "ORVANTA BLOG", "Codzienne wpisy", "Manual Push",
                                   "Moderacja treści", "Zarządzanie użytkownikami", "Kody Referral", "Wersje aplikacji",
                                   "Błędy aplikacji", "Usunięte konta"}));
    for (const char *heading : {"ZARZĄDZANIE TREŚCIĄ", "POWIADOMIENIA & MODERACJA", "UŻYTKOWNICY", "SYSTEM"}) {
        bool present = false;
        for (QLabel *label : hub->findChildren<QLabel *>())
            present = present || label->text() == QString::fromUtf8(heading);
        EXPECT_TRUE(present) << heading;
    }
    EXPECT_TRUE(find("admin_stats_loading")->isVisible());
    saveScreenshot(root.get(), "admin_hub_loading");

    // The statistics tile opens the dashboard while it still loads.
    Navigator *navigator = Navigator::maybeOf(hub);
    QTest::mouseClick(find<QPushButton>("admin_stats_tile"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return navigator->routes().size() == 2; }));
    EXPECT_TRUE(qobject_cast<AdminCeoDashboardScreen *>(navigator->routes().last().page));
    navigator->pop();
    ASSERT_TRUE(waitUntil([&] { return navigator->routes().size() == 1; }));

    QTest::mouseClick(tiles.at(0), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return navigator->routes().size() == 2; }));
    auto *manager = qobject_cast<AdminSignalManagerScreen *>(navigator->routes().last().page);
    ASSERT_TRUE(manager) << "the signal tile opens the signal manager";
    EXPECT_EQ(manager->trader(), TraderType::velko);
    navigator->pop();
    ASSERT_TRUE(waitUntil([&] { return navigator->routes().size() == 1; }));

    QTest::mouseClick(tiles.at(1), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return navigator->routes().size() == 2; }));
    EXPECT_TRUE(qobject_cast<AdminTraderAnalysisManagerScreen *>(navigator->routes().last().page))
        << "the blog tile opens the analysis manager";
    navigator->pop();
    ASSERT_TRUE(waitUntil([&] { return navigator->routes().size() == 1; }));

    QTest::mouseClick(tiles.at(8), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return navigator->routes().size() == 2; }));
    EXPECT_TRUE(qobject_cast<AdminErrorsScreen *>(navigator->routes().last().page))
        << "the errors tile opens the error log";
    navigator->pop();
    ASSERT_TRUE(waitUntil([&] { return !find("admin_stats_loading")->isVisible(); }));
    saveScreenshot(root.get(), "admin_hub");

    // A page opened from the hub may change the counts (a restored account): returning reads them again.
    ASSERT_TRUE(waitUntil([&] { return find<QLabel>("admin_stats_free_count")->text() == "10"; }));
    counts = QJsonArray{QJsonObject{{"anon_count", 3}, {"free_count", 11}, {"premium_count", 2}}};
    QTest::mouseClick(tiles.at(9), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return navigator->routes().size() == 2; }));
    navigator->pop();
    EXPECT_TRUE(waitUntil([&] { return find<QLabel>("admin_stats_free_count")->text() == "11"; }))
        << find<QLabel>("admin_stats_free_count")->text().toStdString();
    EXPECT_FALSE(find("admin_stats_loading")->isVisible()) << "the old counts stay until the new ones arrive";
}

// --- The shared kit ------------------------------------------------------------------------------

TEST(BackOfficeKit, ProcedureAnswersCountOnlyAnExactSuccessTrue) {
    const struct {
        QJsonValue answer;
        std::optional<QString> pl;
        std::optional<QString> en;
    } cases[] = {{QJsonObject{{"success", true}}, std::nullopt, std::nullopt},
                 {QJsonObject{{"success", false}, {"error", "Brak uprawnień"}}, "Brak uprawnień", "Brak uprawnień"},
                 {QJsonObject{{"success", "true"}}, "Nieznany błąd", "Unknown error"},
                 {QJsonObject{{"error", "no such user"}}, "no such user", "no such user"},
                 {QJsonObject{{"success", false}}, "Nieznany błąd", "Unknown error"},
                 {QJsonArray(), "Nieznany błąd", "Unknown error"}};
    for (const auto &c : cases) {
        EXPECT_EQ(back_office::procedureFailure(c.answer, true), c.pl)
            << QJsonDocument::fromVariant(c.answer.toVariant()).toJson().toStdString();
        EXPECT_EQ(back_office::procedureFailure(c.answer, false), c.en);
    }
    try {
        back_office::requireSuccess(QJsonObject{{"success", false}}, true);
        FAIL() << "a refused answer raises";
    } catch (const std::exception &e) {
        EXPECT_EQ(back_office::failureText(e), "Exception: Nieznany błąd");
    }
}

// A back-end failure reaches staff in plain words of the app's language, never as the client's
// "BackendError [database network_error]: ..." rendering; a server's own message follows where it says more.
TEST(BackOfficeKit, BackEndFailuresReadAsPlainWordsInTheAppsLanguage) {
    using supabase::BackendError;
    const struct {
        BackendError error;
        const char *pl;
        const char *en;
    } cases[] = {
        {BackendError::network(BackendError::Source::Database, "Connection refused"),
         "brak połączenia z serwerem. Sprawdź połączenie i spróbuj ponownie.",
         "no connection to the server. Check your connection and try again."},
        {BackendError(BackendError::Source::Database, 0, "realtime_error", "TIMED_OUT"),
         "brak połączenia z serwerem. Sprawdź połączenie i spróbuj ponownie.",
         "no connection to the server. Check your connection and try again."},
        {BackendError(BackendError::Source::Database, 401, "PGRST303", "JWT expired"),
         "sesja wygasła. Zaloguj się ponownie.", "your session has ended. Sign in again."},
        {BackendError(BackendError::Source::Auth, 0, BackendError::sessionMissingCode(), "Not logged in."),
         "sesja wygasła. Zaloguj się ponownie.", "your session has ended. Sign in again."},
        {BackendError(BackendError::Source::Database, 403, "42501", "new row violates row-level security policy"),
         "brak uprawnień do tej operacji", "you are not allowed to do this"},
        {BackendError(BackendError::Source::Database, 500, "XX000", "the disk is full"),
         "serwer nie mógł wykonać żądania: the disk is full", "the server could not complete the request: the disk is full"},
        {BackendError(BackendError::Source::Functions, 502, "", ""),
         "serwer nie mógł wykonać żądania, spróbuj ponownie później",
         "the server could not complete the request; try again later"},
        {BackendError(BackendError::Source::Database, 409, "23505", "duplicate key value"),
         "serwer odrzucił żądanie: duplicate key value", "the server refused the request: duplicate key value"},
        {BackendError(BackendError::Source::Functions, 400, "", " "), "serwer odrzucił żądanie",
         "the server refused the request"},
    };
    const QLocale before;
    for (const auto &c : cases) {
        QLocale::setDefault(QLocale(QLocale::Polish));
        EXPECT_EQ(back_office::failureText(c.error), QString::fromUtf8(c.pl)) << c.error.what();
        QLocale::setDefault(QLocale(QLocale::English));
        EXPECT_EQ(back_office::failureText(c.error), QString::fromUtf8(c.en)) << c.error.what();
        EXPECT_FALSE(back_office::failureText(c.error).contains("BackendError"));
    }
    QLocale::setDefault(before);
}

// --- The signal manager's rules ------------------------------------------------------------------

TEST(SignalManagerRows, TheInsertedRowFollowsTheForm) {
    const auto form = [](QString symbol, QString direction, QString orderType, QString entry, QString sl,
                         QStringList tps, QString description = {}, QString chart = {}, bool isFree = false) {
        Form f;
        f.symbol = symbol;
        f.direction = direction;
        f.orderType = orderType;
        f.entryPrice = entry;
        f.stopLoss = sl;
        f.takeProfits = tps;
        f.description = description;
        f.chartUrl = chart;
        f.isFree = isFree;
        return f;
    };
    const struct {
        const char *name;
        Form form;
        bool polish;
        const char *row; // the row as logged, keys in order
    } cases[] = {
        {"EURUSD in English", form(" eurusd ", "SELL", "market", "", "1,1000", {"1.0900"}), false,
         R"j({"symbol":"EURUSD","type":"SELL","entry_type":"market","is_active":true,"entry":"Market (Current)",)j"
         R"j("sl":1.1,"sl_original":"1.1000","tp":1.09,"tp_original":"1.0900","is_free_signal":false})j"},
        {"EURUSD in Polish", form(" eurusd ", "SELL", "market", "", "1,1000", {"1.0900"}), true,
         R"j({"symbol":"EURUSD","type":"SELL","entry_type":"market","is_active":true,"entry":"Market (Aktualna)",)j"
         R"j("sl":1.1,"sl_original":"1.1000","tp":1.09,"tp_original":"1.0900","is_free_signal":false})j"},
        {"buy limit keeps the typed price", form("audusd", "SELL", "buy limit", " 0,65000 ", "", {"0.6600"}), false,
         R"j({"symbol":"AUDUSD","type":"SELL","entry_type":"buy limit","is_active":true,)j"
         R"j("entry":"0,65000 (buy limit)","tp":0.66,"tp_original":"0.6600","is_free_signal":false})j"},
        {"TP2 and TP3 lead the description",
         form("EURUSD", "BUY", "market", "", "", {"1.0850", "1.0900", "1,0950"}, "Plan"), false,
         R"j({"symbol":"EURUSD","type":"BUY","entry_type":"market","is_active":true,"entry":"Market (Current)",)j"
         R"j("tp":1.085,"tp_original":"1.0850","description":"TP2: 1.0900, TP3: 1.0950\n\nPlan",)j"
         R"j("is_free_signal":false})j"},
        {"free with a chart link",
         form("XAUUSD", "BUY", "sell stop", "2350", "2340", {"2370", " ", "2390"}, "",
              " https://www.tradingview.com/x/abc/ ", true),
         false,
         R"j({"symbol":"XAUUSD","type":"BUY","entry_type":"sell stop","is_active":true,"entry":"2350 (sell stop)",)j"
         R"j("sl":2340,"sl_original":"2340","tp":2370,"tp_original":"2370","description":"TP3: 2390",)j"
         R"j("chart_url":"https://www.tradingview.com/x/abc/",)j"
         R"j("is_free_signal":true})j"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QString::fromUtf8(AdminSignalManagerScreen::signalRow(c.form, c.polish).toText()),
                  QString::fromUtf8(c.row))
            << c.name;
}

TEST(SignalManagerRows, ClosedCardsAreGreenForAWin) {
    const struct {
        std::optional<QString> result;
        bool green;
    } cases[] = {{"WIN", true},     {"+25 pips ✅", true}, {"✅", true},    {"+2 R", true},  {"-15 pips ❌", false},
                 {"0 pips", false}, {"BE", false},        {"win", false}, {"LOSS", false}, {std::nullopt, false}};
    for (const auto &c : cases)
        EXPECT_EQ(AdminSignalManagerScreen::isWinningResult(c.result), c.green)
            << c.result.value_or("null").toStdString();
}

TEST(SignalManagerRows, PriceBoxesPreferTheTradersTextThenTheShortestNumber) {
    EXPECT_EQ(AdminSignalManagerScreen::priceText(QString("1.0850 (H1)"), 1.085), "1.0850 (H1)");
    EXPECT_EQ(AdminSignalManagerScreen::priceText(std::nullopt, 1.085), "1.085");
    EXPECT_EQ(AdminSignalManagerScreen::priceText(std::nullopt, 1.0), "1.0");
    EXPECT_EQ(AdminSignalManagerScreen::priceText(std::nullopt, 39000.0), "39000.0");
    EXPECT_EQ(AdminSignalManagerScreen::priceText(std::nullopt, std::nullopt), "N/A");
    EXPECT_EQ(AdminSignalManagerScreen::priceText(QString(" "), 1.085), "1.085") << "a blank text is no text";
    EXPECT_EQ(AdminSignalManagerScreen::priceText(QString(" 1.2650 "), 1.265), "1.2650");
}

TEST(SignalManagerRows, TheChartLinkIsAWebAddressOrNothing) {
    const struct {
        const char *text;
        bool accepted;
    } cases[] = {{"", true},
                 {"   ", true},
                 {" https://www.tradingview.com/x/abc/ ", true},
                 {"http://127.0.0.1:8080/chart.png", true},
                 {"not a url", false},
                 {"www.tradingview.com/x/abc", false},
                 {"javascript:alert(1)", false},
                 {"https://", false},
                 {"ftp://example.test/chart.png", false},
                 {"https://example.test/a chart.png", false}};
    for (const auto &c : cases)
        EXPECT_EQ(AdminSignalManagerScreen::isChartLink(QString::fromUtf8(c.text)), c.accepted) << c.text;
}

// Every screen shows the stop loss a signal's own column gives, else the newest valid "SL:" of its
// updates: the admin card and the members' table read the same value.
TEST(SignalManagerRows, TheShownStopLossFallsBackToTheUpdates) {
    const auto update = [](const char *message) {
        SignalUpdate u;
        u.message = QString::fromUtf8(message);
        return u;
    };
    const struct {
        const char *name;
        std::optional<double> sl;
        std::optional<QString> original;
        std::optional<QList<SignalUpdate>> updates;
        std::optional<double> value;
        std::optional<QString> text;
    } cases[] = {
        {"its own number and text", 1.085, QString("1.0850"), QList<SignalUpdate>{update("SL: 1.0900")}, 1.085,
         QString("1.0850")},
        {"none: the newest update", std::nullopt, std::nullopt,
         QList<SignalUpdate>{update("SL: 1.0850"), update("SL: 1.0800")}, 1.085, QString("1.0850")},
        {"none and an update without a price", std::nullopt, std::nullopt,
         QList<SignalUpdate>{update("Przesuwamy na BE")}, std::nullopt, std::nullopt},
        {"none and no updates read", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        Signal signal;
        signal.sl = c.sl;
        signal.slOriginal = c.original;
        signal.updates = c.updates;
        const take_profit::ShownStopLoss shown = take_profit::shownStopLoss(signal);
        EXPECT_EQ(shown.value, c.value) << c.name;
        EXPECT_EQ(shown.text, c.text) << c.name;
    }
}

// --- The signal manager's screen -----------------------------------------------------------------

TEST_F(AdminScreens, TheAddDialogInsertsTheRowAndClosesOrKeepsItOnARefusal) {
    openManager("en");
    saveScreenshot(root.get(), "admin_signal_manager_active");
    const int readsBefore = active.subscriptions;

    openAdd();
    EXPECT_EQ(root->focusWidget(), addDialog()->findChild<DeskField *>("signalSymbol")->lineEdit())
        << "the first field takes the keys typed first";
    type("signalSymbol", " eurusd ");
    choose("signalDirection", "SELL");
    type("signalStopLoss", "1,1000");
    type("signalTp1", "1.0900");
    addTakeProfitRow();
    addTakeProfitRow();
    type("signalTp2", "1.0950");
    type("signalTp3", "1,1000");
    saveScreenshot(root.get(), "admin_signal_add_dialog");

    refuseWrites = true;
    submit();
    ASSERT_TRUE(waitUntil([&] { return snack().startsWith("Error: "); }));
    EXPECT_EQ(snack(), "Error: you are not allowed to do this") << "plain words, not the client's rendering";
    EXPECT_EQ(snackColour(), back_office::failureRed);
    EXPECT_TRUE(addDialog() && addDialog()->isVisible()) << "the entries stay for a retry";
    ASSERT_EQ(written.size(), 1);

    refuseWrites = false;
    submit();
    ASSERT_TRUE(waitUntil([&] { return snack() == "Signal added successfully"; }));
    EXPECT_EQ(snackColour(), back_office::successGreen);
    ASSERT_TRUE(waitUntil([&] { return !addDialog(); }));
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written.last().first, "/rest/v1/signals");
    EXPECT_EQ(written.last().second, (QJsonObject{{"symbol", "EURUSD"},
                                                  {"type", "SELL"},
                                                  {"entry_type", "market"},
                                                  {"is_active", true},
                                                  {"entry", "Market (Current)"},
                                                  {"sl", 1.1},
                                                  {"sl_original", "1.1000"},
                                                  {"tp", 1.09},
                                                  {"tp_original", "1.0900"},
                                                  {"description", "TP2: 1.0950, TP3: 1.1000"},
                                                  {"is_free_signal", false}}));
    EXPECT_GT(active.subscriptions, readsBefore) << "the shown tab reads its list again";

    // A new dialog starts over with a single take-profit row.
    openAdd();
    EXPECT_EQ(addDialog()->findChildren<DeskField *>(QRegularExpression("^signalTp\\d+$")).size(), 1);
    EXPECT_TRUE(addDialog()->findChild<DeskField *>("signalSymbol")->text().isEmpty());
}

TEST_F(AdminScreens, TheAddDialogsChecksStopTheWrite) {
    openManager("pl", {800, 600}); // the form scrolls: a refused field may lie below its fold
    const struct {
        const char *name;
        std::function<void(AdminScreens *)> fill;
        const char *field;
        std::optional<QString> message;
        bool sends;
    } cases[] = {
        {"TP1 empty", [](AdminScreens *t) { t->type("signalSymbol", "EURUSD"); }, "signalTp1", "TP1 jest wymagany",
         false},
        {"an added TP left empty",
         [](AdminScreens *t) {
             t->type("signalSymbol", "EURUSD");
             t->type("signalTp1", "1.1");
             t->addTakeProfitRow();
         },
         "signalTp2", "Podaj TP2", false},
        {"a TP of only a minus",
         [](AdminScreens *t) {
             t->type("signalSymbol", "EURUSD");
             t->type("signalTp1", "-");
         },
         "signalTp1", "Nieprawidłowa liczba (Take Profit (TP1))", false},
        {"a pending order without a price",
         [](AdminScreens *t) {
             t->type("signalSymbol", "EURUSD");
             t->choose("signalOrderType", "buy limit");
             t->type("signalTp1", "1.1");
         },
         "signalEntry", "Podaj cena wejścia", false},
        {"an invalid stop loss",
         [](AdminScreens *t) {
             t->type("signalSymbol", "EURUSD");
             t->type("signalStopLoss", "-");
             t->type("signalTp1", "1.1");
         },
         "signalStopLoss", "Nieprawidłowa liczba (Stop Loss)", false},
        {"a chart link that is no address",
         [](AdminScreens *t) {
             t->type("signalSymbol", "EURUSD");
             t->type("signalTp1", "1.1");
             t->type("signalChartUrl", "not a url");
         },
         "signalChartUrl", "Podaj pełny adres wykresu, np. https://www.tradingview.com/x/…", false},
        {"an empty stop loss is optional",
         [](AdminScreens *t) {
             t->type("signalSymbol", "EURUSD");
             t->type("signalTp1", "1.1");
         },
         "signalStopLoss", std::nullopt, true},
    };
    for (const auto &c : cases) {
        written.clear();
        openAdd();
        c.fill(this);
        submit();
        pump(50);
        if (c.sends)
            ASSERT_TRUE(waitUntil([&] { return written.size() == 1; })) << c.name;
        EXPECT_EQ(written.size(), c.sends ? 1 : 0) << c.name;
        if (c.sends) {
            EXPECT_FALSE(written.first().second.contains("sl")) << c.name << ": an empty SL sends no sl";
            EXPECT_FALSE(written.first().second.contains("sl_original")) << c.name;
            EXPECT_EQ(written.first().second.value("entry"), "Market (Aktualna)");
            ASSERT_TRUE(waitUntil([&] { return !addDialog(); })) << c.name;
        } else {
            EXPECT_EQ(fieldError(c.field), c.message) << c.name;
            // The refused field comes into sight with its message, below the fold as it may lie, and
            // takes the keys.
            auto *refused = addDialog()->findChild<DeskField *>(QString::fromLatin1(c.field));
            auto *message = addDialog()->findChild<QLabel *>(QString::fromLatin1(c.field) + "_error");
            QWidget *viewport = addDialog()->findChild<QScrollArea *>()->viewport();
            ASSERT_TRUE(refused && message) << c.name;
            EXPECT_TRUE(waitUntil([&] {
                const QRect shown(message->mapTo(viewport, QPoint(0, 0)), message->size());
                return message->isVisible() && viewport->rect().contains(shown);
            })) << c.name;
            EXPECT_TRUE(refused->isAncestorOf(QApplication::focusWidget())) << c.name;
            if (QString::fromLatin1(c.field) == "signalChartUrl")
                saveScreenshot(root.get(), "admin_signal_chart_link_error_pl");
            closeBarrierDialog(addDialog());
            ASSERT_TRUE(waitUntil([&] { return !addDialog(); })) << c.name;
        }
    }

    openAdd();
    type("signalTp1", "1.1");
    submit();
    ASSERT_TRUE(waitUntil([&] { return snack() == "Wypełnij symbol i kierunek"; }));
    EXPECT_TRUE(written.isEmpty() || written.size() == 1) << "no new write";
}

TEST_F(AdminScreens, TheCardShowsTheMembersStopLossAndTheWholeEntry) {
    QJsonObject pending = signalRow("5e000000-0000-4000-8000-000000000007", "US500", "BUY", true);
    pending.remove("sl");
    pending.insert("entry", "149,500 (buy limit)");
    active.rows = {pending};
    updates = {QJsonObject{{"id", "5e000000-0000-4000-8000-0000000000b1"},
                           {"signal_id", "5e000000-0000-4000-8000-000000000007"},
                           {"message", "SL: 1.0850"},
                           {"timestamp", "2026-03-10T13:00:00Z"}}};
    openManager("pl", {520, 600});
    QWidget *card = root->findChildren<QWidget *>("activeSignalCard").value(0);
    ASSERT_TRUE(card);
    ASSERT_TRUE(waitUntil([&] { return card->findChild<QLabel *>("signalPrice_SL"); }));
    EXPECT_EQ(card->findChild<QLabel *>("signalPrice_SL")->text(), "1.0850") << "as the members' table shows it";
    QLabel *entry = card->findChild<QLabel *>("signalPrice_Entry");
    ASSERT_TRUE(entry);
    pump(20);
    const QRect needed = entry->fontMetrics().boundingRect(QRect(0, 0, entry->contentsRect().width(), 10000),
                                                           Qt::TextWordWrap, entry->text());
    EXPECT_LE(needed.height(), entry->contentsRect().height()) << "the entry shows whole, not cut at its end";
    saveScreenshot(root.get(), "admin_signal_manager_narrow_pl");
}

// A 5,000-character description is cut after a few lines on the manager's card; the card keeps a
// height that leaves the list usable.
TEST_F(AdminScreens, ALongDescriptionIsCutOnTheManagersCard) {
    QJsonObject longOne = signalRow("5e000000-0000-4000-8000-000000000009", "EURUSD", "BUY", true);
    QString description;
    while (description.size() < 5000)
        description += QStringLiteral("Długi opis planu wejścia i wyjścia. ");
    longOne.insert("description", description);
    active.rows = {longOne};
    for (const char *language : {"pl", "en"}) {
        SCOPED_TRACE(language);
        openManager(language);
        QWidget *card = root->findChildren<QWidget *>("activeSignalCard").value(0);
        ASSERT_TRUE(card);
        pump(30);
        auto *text = card->findChild<QLabel *>("signalDescription");
        ASSERT_TRUE(text);
        EXPECT_EQ(text->property("fullText").toString(), description);
        EXPECT_TRUE(text->text().endsWith(QChar(0x2026))) << "cut with an ellipsis";
        EXPECT_LE(text->text().size(), 401);
        EXPECT_TRUE(description.startsWith(text->text().chopped(1)));
        EXPECT_LT(card->height(), 420);
        saveScreenshot(root.get(), QStringLiteral("admin_signal_long_description_") + language);
    }
}

TEST_F(AdminScreens, AFollowUpNeedsTextAndIsWrittenForItsSignal) {
    openManager("pl");
    const QList<QWidget *> cards = root->findChildren<QWidget *>("activeSignalCard");
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards.at(0)->findChild<QLabel *>("signalDescription")->text(), Signal::defaultNote())
        << "a signal without a description shows its note";
    EXPECT_EQ(cards.at(0)->findChild<QLabel *>("signalPrice_SL")->text(), "1.085");
    EXPECT_EQ(cards.at(0)->findChild<QLabel *>("signalPrice_TP")->text(), "1.0");

    QTest::mouseClick(cards.at(1)->findChild<QPushButton *>("signalUpdate"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return find("signalUpdateDialog"); }));
    EXPECT_TRUE(find("signalUpdateEmpty")->isVisible()) << "the dialog opens with its empty-field text";
    auto *text = find<QPlainTextEdit>("signalUpdateText");
    QTest::keyClicks(text, "   ");
    QTest::mouseClick(find<QPushButton>("signalUpdateSubmit"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return snack() == "Treść aktualizacji nie może być pusta"; }));
    EXPECT_TRUE(written.isEmpty());
    EXPECT_TRUE(find("signalUpdateDialog"));

    text->setPlainText("  SL na BE  ");
    QTest::mouseClick(find<QPushButton>("signalUpdateSubmit"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return snack() == "Dodano aktualizację ✅"; }));
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written.first().first, "/rest/v1/signals_updates");
    EXPECT_EQ(written.first().second.value("signal_id"), "5e000000-0000-4000-8000-000000000002");
    EXPECT_EQ(written.first().second.value("message"), "SL na BE");
    EXPECT_TRUE(
        QDateTime::fromString(written.first().second.value("timestamp").toString(), Qt::ISODateWithMs).isValid());
    EXPECT_TRUE(waitUntil([&] { return !find("signalUpdateDialog"); }));
}

TEST_F(AdminScreens, TheClosedTabColoursItsCardsAndADeletionReadsTheListAgain) {
    AdminSignalManagerScreen *screen = openManager("pl");
    screen->selectTab(1);
    ASSERT_TRUE(waitUntil([&] { return root->findChildren<QWidget *>("closedSignalCard").size() == 3; }));
    QList<QWidget *> cards = root->findChildren<QWidget *>("closedSignalCard");
    QList<bool> won;
    for (QWidget *card : cards)
        won << card->property("won").toBool();
    EXPECT_EQ(won, (QList<bool>{true, true, false})) << "a pips gain is green, as is WIN";
    const QString closedAt = cards.at(0)->findChild<QLabel *>("signalClosedAt")->text();
    EXPECT_EQ(closedAt, "Zamknięto: " + AdminSignalManagerScreen::closedAtText(
                                            QDateTime::fromString("2026-03-10T15:04:05.123Z", Qt::ISODateWithMs)));
    EXPECT_TRUE(closedAt.endsWith(".123"));
    saveScreenshot(root.get(), "admin_signal_manager_closed");

    const int subscriptions = closed.subscriptions;
    QTest::mouseClick(cards.at(2)->findChild<QPushButton *>("signalDelete"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return find("signalDeleteDialog"); }));
    QTest::mouseClick(find<QPushButton>("signalDeleteConfirm"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return snack() == "Sygnał usunięty pomyślnie"; }));
    EXPECT_EQ(deleted, (QStringList{"/rest/v1/signals_updates?signal_id=eq.5e000000-0000-4000-8000-000000000005",
                                    "/rest/v1/signals?id=eq.5e000000-0000-4000-8000-000000000005&select=id"}));
    EXPECT_GT(closed.subscriptions, subscriptions) << "the closed list is read again";
    ASSERT_TRUE(waitUntil([&] { return root->findChildren<QWidget *>("closedSignalCard").size() == 3; }));
}
