// The manager panel, the manager user search and the partner-broker screen over a scripted back
// end on 127.0.0.1: the panel's counts and tiles; the search's start, filters, e-mail lookup,
// assignment and broker numbers with their failures; the broker screen's bonus, copy and links.
#include "features/admin/manager_panel_screen.h"
#include "features/admin/manager_user_search_screen.h"
#include "navigation/app_routes.h"
#include "screens/broker_highlight_screen.h"

#include "core/detached.h"
#include "services/url_launcher.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "widgets/clamped_label.h"

#include "fake_http_server.h"
#include "test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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

namespace {

QJsonObject account(const char *id, const char *first, const char *last, const char *email, QJsonValue status,
                    const char *vantage = nullptr, bool admin = false) {
    QJsonObject r{{"id", id},
                  {"email", email},
                  {"membership_status", status},
                  {"is_admin", admin},
                  {"created_at", "2024-03-05T23:30:00+00:00"}};
    if (first)
        r.insert("first_name", first);
    if (last)
        r.insert("last_name", last);
    r.insert("vantage_user_id", vantage ? QJsonValue(vantage) : QJsonValue(QJsonValue::Null));
    return r;
}

class ManagerTools : public ::testing::Test {
public:
    void SetUp() override {
        server.setHandler([this](const Request &r) { return answer(r); });
        ClientOptions options;
        options.persistSession = false;
        runTask(SupabaseClient::initialize(server.url().toString(QUrl::StripTrailingSlash), "anon-key-of-the-test",
                                           options));
        accounts = {account("u1", "Anna", "Kowal", "anna.k@x.pl", "premium", "88123"),
                    account("u2", "Bartek", nullptr, "bart@x.pl", "free"),
                    account("u3", nullptr, nullptr, "kasia.fx@x.pl", "ACTIVE"),
                    account("u4", "Ola", "Lis", "ola@x.pl", QJsonValue::Null, nullptr, true)};
        referredIds = {"u1", "u2", "u3", "u4", "u2"};
    }
    void TearDown() override {
        root.reset();
        pump(20);
        UrlLauncher::setOpenerForTesting({});
        QLocale::setDefault(QLocale(QLocale::English));
        SupabaseClient::dispose();
    }

    Reply answer(const Request &r) {
        const QString path = r.path();
        if (path == "/rest/v1/rpc/get_total_users_count") {
            Reply reply = FakeHttpServer::json(200, counts);
            reply.drop = countsDown;
            return reply;
        }
        if (path == "/rest/v1/referrals" && r.method == "GET") {
            if (failList)
                return FakeHttpServer::json(500, R"({"message": "list failed", "code": "XX000"})");
            QJsonArray rows;
            for (const QString &id : referredIds)
                rows.append(QJsonObject{{"referred_id", id}});
            return FakeHttpServer::jsonValue(200, rows);
        }
        if (path == "/rest/v1/manager_user_directory" && !r.query("email").isEmpty()) {
            const QString wanted = r.query("email").mid(3);
            QJsonArray rows;
            for (const QJsonObject &a : lookupRows)
                if (a.value("email").toString() == wanted)
                    rows.append(a);
            return FakeHttpServer::jsonValue(200, rows);
        }
        if (path == "/rest/v1/manager_user_directory") {
            QJsonArray rows;
            for (const QJsonObject &a : accounts)
                if (r.query("id").contains(a.value("id").toString()))
                    rows.append(a);
            return FakeHttpServer::jsonValue(200, rows);
        }
        if (path == "/rest/v1/referral_codes")
            return FakeHttpServer::jsonValue(200, ownerRows);
        if (path == "/rest/v1/broker_highlight")
            return FakeHttpServer::jsonValue(200, highlightRows);
        written.append(r);
        if (path == "/rest/v1/referrals")
            return insertAnswer;
        if (path == "/rest/v1/rpc/affiliate_set_vantage_id")
            return FakeHttpServer::jsonValue(200, procedureAnswer);
        return FakeHttpServer::json(404, R"({"message": "no such path"})");
    }

    Navigator *openRoot(const char *language) {
        root = std::make_unique<QWidget>();
        root->resize(1000, 900);
        QLocale::setDefault(QLocale(QString::fromLatin1(language)));
        root->setLocale(QLocale(QString::fromLatin1(language)));
        auto *navigator = new Navigator(root.get());
        navigator->resize(root->size());
        root->show();
        return navigator;
    }
    template <typename Screen> Screen *open(const char *language) {
        Navigator *navigator = openRoot(language);
        auto *screen = new Screen;
        runDetached(ignore(navigator->push(screen)));
        waitUntil([&] { return screen->isVisible(); });
        return screen;
    }
    static QCoro::Task<> ignore(QCoro::Task<QVariant> task) { co_await task; }

    template <typename T = QWidget> T *visible(const QString &name) const {
        for (T *w : root->findChildren<T *>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    QString label(const QString &name) const {
        auto *l = visible<QLabel>(name);
        return l ? l->text() : QString("<none>");
    }
    QWidget *card(const QString &id, bool found) const {
        for (QWidget *c : root->findChildren<QWidget *>("managerUserCard"))
            if (c->isVisible() && c->property("userId").toString() == id && c->property("found").toBool() == found)
                return c;
        return nullptr;
    }
    int listCards() const {
        int n = 0;
        for (QWidget *c : root->findChildren<QWidget *>("managerUserCard"))
            n += c->isVisible() && !c->property("found").toBool();
        return n;
    }
    void press(const QString &name) {
        QAbstractButton *b = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (b = visible<QAbstractButton>(name)) != nullptr; })) << name.toStdString();
        b->click();
    }
    void pressIn(QWidget *inside, const char *name) {
        ASSERT_TRUE(inside) << name;
        auto *b = inside->findChild<QAbstractButton *>(QString::fromLatin1(name));
        ASSERT_TRUE(b) << name;
        b->click();
    }
    // Opens the broker-number dialog of `cardWidget`, types `text` and saves.
    void saveNumber(QWidget *cardWidget, const QString &text) {
        pressIn(cardWidget, "managerUserId");
        ASSERT_TRUE(waitUntil([&] { return visible("managerVantageDialog"); }));
        auto *field = visible("managerVantageDialog")->findChild<QLineEdit *>("managerVantageField");
        field->selectAll();
        field->del();
        QTest::keyClicks(field, text);
        pressIn(visible("managerVantageDialog"), "managerDialogSave");
        ASSERT_TRUE(waitUntil([&] { return !visible("managerVantageDialog"); }));
    }
    void lookUp(ManagerUserSearchScreen *screen, const QString &typed) {
        if (screen->viewMode() != "email")
            press("managerModeEmail");
        auto *field = visible<QLineEdit>("managerEmailField");
        field->setText(typed);
        QTest::keyClick(field, Qt::Key_Return);
    }
    QJsonObject lastBody() const { return QJsonDocument::fromJson(written.last().body).object(); }

    FakeHttpServer server;
    std::unique_ptr<QWidget> root;
    QByteArray counts = R"([{"anon_count": 3, "free_count": 10, "premium_count": 2, "total_count": 12}])";
    QList<QJsonObject> accounts;
    QStringList referredIds;
    bool failList = false;
    bool countsDown = false; // the counts' request gets no answer at all
    QList<QJsonObject> lookupRows;
    QJsonArray ownerRows{QJsonObject{{"user_id", "owner-1"}}};
    QJsonArray highlightRows;
    Reply insertAnswer = FakeHttpServer::json(201, "");
    QJsonValue procedureAnswer = QJsonObject{{"success", true}};
    QList<Request> written;
};

} // namespace

// --- The panel -----------------------------------------------------------------------------------

TEST_F(ManagerTools, ThePanelShowsTheCountsWithTheirTotalAndOpensItsThreeTools) {
    for (const char *language : {"pl", "en"}) {
        auto *panel = open<ManagerPanelScreen>(language);
        ASSERT_TRUE(waitUntil([&] { return !panel->isLoading(); }));
        EXPECT_EQ(label("manager_stat_anon"), "3");
        EXPECT_EQ(label("manager_stat_free"), "10");
        EXPECT_EQ(label("manager_stat_premium"), "2");
        EXPECT_EQ(label("manager_stat_total"), "15");
        EXPECT_EQ(label("manager_tile_search_title"),
                  QString::fromUtf8(language == std::string("pl") ? "Wyszukaj użytkownika" : "Search user"));
        saveScreenshot(root.get(), QStringLiteral("manager_panel_") + QLatin1String(language));
    }
    const struct {
        const char *tile;
        const char *screen;
    } tools[] = {{"manager_tile_search", "manager_user_search_screen"},
                 {"manager_tile_meetings", "event_management_screen"},
                 {"manager_tile_push", "manager_push_screen"}};
    auto *navigator = root->findChild<Navigator *>();
    for (const auto &tool : tools) {
        press(QString::fromLatin1(tool.tile));
        ASSERT_TRUE(waitUntil([&] { return visible(QString::fromLatin1(tool.screen)); })) << tool.screen;
        navigator->pop();
        ASSERT_TRUE(waitUntil([&] { return visible("manager_panel_screen"); }));
    }
    EXPECT_EQ(server.countRequests("/rest/v1/rpc/get_total_users_count"), 2)
        << "one per panel; returning does not reload";
}

TEST_F(ManagerTools, ThePanelKeepsItsCountsForAnswersThatAreNoListOfRows) {
    counts = R"({"anon_count": 3, "free_count": 10, "premium_count": 2})";
    auto *panel = open<ManagerPanelScreen>("pl");
    ASSERT_TRUE(waitUntil([&] { return !panel->isLoading(); }));
    EXPECT_EQ(label("manager_stat_total"), "0");
    EXPECT_EQ(label("manager_stat_anon"), "0");
    counts = R"([{"anon_count": 12.0, "free_count": 1, "premium_count": null}])";
    press("manager_stats_refresh");
    ASSERT_TRUE(waitUntil([&] { return !panel->isLoading() && panel->total() == 13; }));
    EXPECT_EQ(label("manager_stat_anon"), "12");
    EXPECT_EQ(label("manager_stat_premium"), "0");
    for (const char *failing : {"null", "[]", R"({"message": "boom"})"}) {
        counts = failing;
        press("manager_stats_refresh");
        EXPECT_TRUE(panel->isLoading());
        ASSERT_TRUE(waitUntil([&] { return !panel->isLoading(); }));
        EXPECT_EQ(label("manager_stat_total"), "13") << failing;
    }
}

// With the back end down the counts shown are the last ones, and the card says they may be old
// and why; the next answer clears it.
TEST_F(ManagerTools, ThePanelSaysWhenTheServerCannotBeReached) {
    for (const char *language : {"pl", "en"}) {
        SCOPED_TRACE(language);
        countsDown = false;
        auto *panel = open<ManagerPanelScreen>(language);
        ASSERT_TRUE(waitUntil([&] { return !panel->isLoading() && panel->total() == 15; }));
        EXPECT_FALSE(panel->findChild<QLabel *>("manager_stats_error")->isVisible());
        countsDown = true;
        press("manager_stats_refresh");
        ASSERT_TRUE(waitUntil([&] { return !panel->isLoading(); }));
        EXPECT_EQ(label("manager_stat_total"), "15") << "the last counts stay";
        QLabel *note = panel->findChild<QLabel *>("manager_stats_error");
        EXPECT_TRUE(note->isVisible());
        EXPECT_EQ(note->text(), QByteArray(language) == "pl"
                                    ? QStringLiteral("Liczby mogą być nieaktualne: brak połączenia z serwerem. "
                                                     "Sprawdź połączenie i spróbuj ponownie.")
                                    : QStringLiteral("The numbers may be out of date: no connection to the "
                                                     "server. Check your connection and try again."));
        saveScreenshot(root.get(), QStringLiteral("manager_panel_server_down_") + language);
        countsDown = false;
        press("manager_stats_refresh");
        ASSERT_TRUE(waitUntil([&] { return !panel->isLoading(); }));
        EXPECT_FALSE(note->isVisible());
    }
}

// --- The user search -----------------------------------------------------------------------------

TEST_F(ManagerTools, TheSearchOpensInReferralModeAndLoadsTheCodesUsersOnceDrawn) {
    auto *screen = new ManagerUserSearchScreen;
    EXPECT_EQ(screen->viewMode(), "referral");
    EXPECT_EQ(screen->statusFilter(), "all");
    pump(30);
    EXPECT_EQ(server.countRequests("/rest/v1/referrals"), 0) << "nothing loads before the first frame";
    delete screen;

    screen = open<ManagerUserSearchScreen>("pl");
    ASSERT_TRUE(waitUntil([&] { return screen->referralUsers().size() == 4 && !screen->isLoading(); }));
    const Request *ids = nullptr;
    for (const Request &r : server.requests())
        if (r.path() == "/rest/v1/referrals")
            ids = &r;
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->query("referral_code"), "ilike.brastow");
    EXPECT_EQ(label("managerReferralCount"), "4 użytkowników z kodem \"brastow\"") << "a member referred twice is one";
    EXPECT_EQ(label("managerFilterCount_all"), "4");
    EXPECT_EQ(label("managerFilterCount_free"), "2");
    EXPECT_EQ(label("managerFilterCount_premium"), "2") << "ACTIVE is premium";
    EXPECT_EQ(label("managerListCount"), "Wyświetlono 4 z 4 użytkowników");
    EXPECT_EQ(listCards(), 4);
    QWidget *kasia = card("u3", false);
    ASSERT_TRUE(kasia);
    EXPECT_EQ(kasia->findChild<ClampedLabel *>("managerUserName")->fullText(), "kasia.fx");
    EXPECT_EQ(kasia->findChild<QLabel *>("managerUserStatus")->text(), "PREMIUM");
    EXPECT_EQ(kasia->findChild<QLabel *>("managerUserJoined")->text(), "Dołączył: 05.03.2024");
    EXPECT_EQ(card("u1", false)->findChild<QLabel *>("managerUserVantage")->text(), "ID: 88123");
    EXPECT_EQ(card("u2", false)->findChild<QLabel *>("managerUserVantage")->text(), "Brak Vantage ID");
    EXPECT_TRUE(card("u4", false)->findChild<QLabel *>("managerUserAdmin"));
    EXPECT_FALSE(card("u1", false)->findChild<QPushButton *>("managerAssign"));
    saveScreenshot(root.get(), "manager_search_referral");

    // No referral under the code, and a failed read.
    referredIds.clear();
    press("managerReferralRefresh");
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && screen->errorMessage(); }));
    EXPECT_EQ(*screen->errorMessage(), "Nie znaleziono użytkowników z kodem \"brastow\"");
    failList = true;
    press("managerReferralRefresh");
    ASSERT_TRUE(waitUntil([&] {
        return !screen->isLoading() &&
               screen->errorMessage() != QString("Nie znaleziono użytkowników z kodem \"brastow\"");
    }));
    EXPECT_TRUE(screen->errorMessage()->startsWith("Błąd ładowania: ")) << screen->errorMessage()->toStdString();
    EXPECT_TRUE(screen->errorMessage()->contains("list failed"));
    EXPECT_TRUE(screen->referralUsers().isEmpty());
}

TEST_F(ManagerTools, FiltersAndTheListSearchNarrowTheListWhileTheCountsStay) {
    auto *screen = open<ManagerUserSearchScreen>("pl");
    ASSERT_TRUE(waitUntil([&] { return screen->referralUsers().size() == 4 && !screen->isLoading(); }));
    auto *search = visible<QLineEdit>("managerListSearch");
    const struct {
        const char *filter;
        const char *text;
        int shown;
        bool line; // the "Wyświetlono X z Y" line of the search box
    } cases[] = {{"all", "", 4, false},      {"free", "", 2, false},  {"premium", "", 2, false},
                 {"all", "KOWAL", 1, true},  {"all", "881", 1, true}, {"premium", "x.pl", 2, true},
                 {"all", "@x.pl", 4, false}, {"free", "zzz", 0, true}};
    for (const auto &c : cases) {
        press(QStringLiteral("managerFilter_") + QLatin1String(c.filter));
        search->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(screen->filteredReferralUsers().size(), c.shown) << c.filter << c.text;
        EXPECT_EQ(listCards(), c.shown) << c.filter << c.text;
        EXPECT_EQ(visible("managerSearchShown") != nullptr, c.line) << c.filter << c.text;
        EXPECT_EQ(label("managerFilterCount_all"), "4");
        EXPECT_EQ(label("managerFilterCount_free"), "2");
    }
    EXPECT_EQ(label("managerEmptyText"), "Brak wyników dla \"zzz\"");
    EXPECT_EQ(label("managerSearchShown"), "Wyświetlono 0 z 4");
    saveScreenshot(root.get(), "manager_search_no_results");
    search->clear();
    // A list of free members only: the premium filter is empty, and "Pokaż wszystkich" leaves it.
    accounts = {account("u2", "Bartek", nullptr, "bart@x.pl", "free")};
    press("managerReferralRefresh");
    ASSERT_TRUE(waitUntil([&] { return screen->referralUsers().size() == 1 && !screen->isLoading(); }));
    press("managerFilter_premium");
    EXPECT_EQ(label("managerEmptyText"), "Brak użytkowników PREMIUM");
    press("managerShowAll");
    EXPECT_EQ(screen->statusFilter(), "all");
    EXPECT_EQ(listCards(), 1);
}

TEST_F(ManagerTools, TheEmailLookupPreparesTheTextAndReportsEachOutcome) {
    lookupRows = {account("u9", "Ewa", "Nowa", "ewa.nowa@x.pl", "free")};
    auto *screen = open<ManagerUserSearchScreen>("pl");
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && !screen->referralUsers().isEmpty(); }));
    press("managerModeEmail");
    EXPECT_EQ(label("managerEmailHint"), "Wpisz email i kliknij szukaj");
    saveScreenshot(root.get(), "manager_search_email_empty");
    const struct {
        const char *typed;
        const char *error; // nullptr: found
        bool asked;
    } cases[] = {{"   ", "Wpisz adres email", false},
                 {"ewa@xpl", "Nieprawidłowy format email", false},
                 {"  EWA.Nowa@X.pl ", nullptr, true},
                 {"nikt@x.pl", "Nie znaleziono użytkownika z tym emailem", true}};
    for (const auto &c : cases) {
        const int before = server.countRequests("/rest/v1/manager_user_directory");
        lookUp(screen, QString::fromUtf8(c.typed));
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
        EXPECT_EQ(server.countRequests("/rest/v1/manager_user_directory") > before, c.asked) << c.typed;
        if (c.error) {
            EXPECT_EQ(screen->errorMessage().value_or("<none>"), QString::fromUtf8(c.error)) << c.typed;
            EXPECT_FALSE(screen->foundUser());
        } else {
            ASSERT_TRUE(waitUntil([&] { return card("u9", true); })) << c.typed;
            EXPECT_FALSE(screen->errorMessage());
            EXPECT_EQ(server.requests().last().query("email"), "eq.ewa.nowa@x.pl");
            EXPECT_TRUE(card("u9", true)->findChild<QPushButton *>("managerAssign"));
            saveScreenshot(root.get(), "manager_search_email_found");
        }
    }
    // Enter looks up even while a lookup runs, though the button is disabled then.
    const int before = server.countRequests("/rest/v1/manager_user_directory");
    lookUp(screen, "ewa.nowa@x.pl");
    EXPECT_TRUE(screen->isLoading());
    EXPECT_FALSE(visible<QPushButton>("managerEmailSearch"));
    EXPECT_TRUE(visible("managerEmailSearchRing"));
    QTest::keyClick(visible<QLineEdit>("managerEmailField"), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return server.countRequests("/rest/v1/manager_user_directory") == before + 2; }));
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && card("u9", true); }));
    press("managerModeReferral");
    EXPECT_TRUE(card("u9", true)) << "the found card stays above the list";
    press("managerModeEmail");
    EXPECT_FALSE(card("u9", true)) << "switching to the e-mail mode clears it";
}

TEST_F(ManagerTools, AssigningAddsTheReferralOnceAndRefusesWhatIsAlreadyThere) {
    lookupRows = {account("u9", "Ewa", "Nowa", "ewa.nowa@x.pl", "free"), accounts[1]};
    auto *screen = open<ManagerUserSearchScreen>("pl");
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && screen->referralUsers().size() == 4; }));

    // Already in the list: the note, and no way to assign.
    lookUp(screen, "bart@x.pl");
    ASSERT_TRUE(waitUntil([&] { return card("u2", true); }));
    EXPECT_EQ(card("u2", true)->findChild<QLabel *>("managerAssigned")->text(), "Już przypisany do Brastow");
    EXPECT_FALSE(card("u2", true)->findChild<QPushButton *>("managerAssign"));

    // Cancelled, then confirmed.
    lookUp(screen, "ewa.nowa@x.pl");
    ASSERT_TRUE(waitUntil([&] { return card("u9", true); }));
    pressIn(card("u9", true), "managerAssign");
    ASSERT_TRUE(waitUntil([&] { return visible("managerConfirmDialog"); }));
    EXPECT_EQ(label("managerConfirmMessage"),
              "Użytkownik ewa.nowa@x.pl zostanie przypisany do kodu referralnego \"brastow\".");
    pressIn(visible("managerConfirmDialog"), "managerDialogCancel");
    ASSERT_TRUE(waitUntil([&] { return !visible("managerConfirmDialog"); }));
    EXPECT_TRUE(written.isEmpty());

    pressIn(card("u9", true), "managerAssign");
    ASSERT_TRUE(waitUntil([&] { return visible("managerConfirmDialog"); }));
    EXPECT_EQ(visible("managerConfirmDialog")->findChild<QPushButton *>("managerDialogConfirm")->text(), "Potwierdź");
    referredIds.append("u9");
    accounts.append(account("u9", "Ewa", "Nowa", "ewa.nowa@x.pl", "free"));
    pressIn(visible("managerConfirmDialog"), "managerDialogConfirm");
    ASSERT_TRUE(waitUntil([&] { return screen->successMessage() && !screen->isProcessing(); }));
    EXPECT_EQ(*screen->successMessage(), "✅ Przypisano ewa.nowa@x.pl do kodu \"brastow\"");
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(lastBody(),
              (QJsonObject{{"referrer_id", "owner-1"}, {"referred_id", "u9"}, {"referral_code", "brastow"}}));
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && screen->referralUsers().size() == 5; }));
    ASSERT_TRUE(
        waitUntil([&] { return card("u9", true) && card("u9", true)->findChild<QLabel *>("managerAssigned"); }));
    EXPECT_EQ(label("managerSuccess"), "✅ Przypisano ewa.nowa@x.pl do kodu \"brastow\"") << "the reload keeps it";
}

TEST_F(ManagerTools, AssignmentFailuresShowTheirReasonAndWriteNothingMore) {
    lookupRows = {account("u9", "Ewa", "Nowa", "ewa.nowa@x.pl", "free")};
    auto *screen = open<ManagerUserSearchScreen>("en");
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && screen->referralUsers().size() == 4; }));
    const auto assign = [&] {
        lookUp(screen, "ewa.nowa@x.pl");
        ASSERT_TRUE(waitUntil([&] { return card("u9", true); }));
        pressIn(card("u9", true), "managerAssign");
        ASSERT_TRUE(waitUntil([&] { return visible("managerConfirmDialog"); }));
        EXPECT_EQ(visible("managerConfirmDialog")->findChild<QPushButton *>("managerDialogConfirm")->text(), "Confirm");
        pressIn(visible("managerConfirmDialog"), "managerDialogConfirm");
        ASSERT_TRUE(waitUntil([&] { return screen->errorMessage() && !screen->isProcessing(); }));
    };
    ownerRows = QJsonArray();
    assign();
    EXPECT_EQ(*screen->errorMessage(), "Błąd przypisywania: Exception: Nie znaleziono kodu \"brastow\" w bazie");
    EXPECT_TRUE(written.isEmpty());

    ownerRows = QJsonArray{QJsonObject{{"user_id", "owner-1"}}};
    insertAnswer = FakeHttpServer::json(
        409, R"({"message": "Ten użytkownik jest już polecony kodem \"ANNA2024\"", "code": "23505"})");
    assign();
    EXPECT_TRUE(screen->errorMessage()->startsWith("Błąd przypisywania: ")) << screen->errorMessage()->toStdString();
    EXPECT_TRUE(screen->errorMessage()->contains("już polecony kodem \"ANNA2024\""));
    EXPECT_FALSE(screen->successMessage());
    saveScreenshot(root.get(), "manager_search_assign_refused");

    // While the list is still empty, the guard lets the dialog open.
    failList = true;
    press("managerModeReferral");
    press("managerReferralRefresh");
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && screen->referralUsers().isEmpty(); }));
    pressIn(card("u9", true), "managerAssign");
    EXPECT_TRUE(waitUntil([&] { return visible("managerConfirmDialog"); }));
}

TEST_F(ManagerTools, BrokerNumbersChangeInBothCardsAndRefusalsKeepThem) {
    lookupRows = {accounts[0]};
    auto *screen = open<ManagerUserSearchScreen>("pl");
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && screen->referralUsers().size() == 4; }));
    lookUp(screen, "anna.k@x.pl");
    ASSERT_TRUE(waitUntil([&] { return card("u1", true); }));
    press("managerModeReferral");
    ASSERT_TRUE(waitUntil([&] { return card("u1", true) && card("u1", false); }));

    // Unchanged: nothing is sent.
    saveNumber(card("u1", false), "88123");
    pump(30);
    EXPECT_TRUE(written.isEmpty());

    saveNumber(card("u1", true), " 4455667 ");
    ASSERT_TRUE(waitUntil([&] { return screen->successMessage().has_value(); }));
    EXPECT_EQ(lastBody(), (QJsonObject{{"p_target_user_id", "u1"}, {"p_vantage_user_id", "4455667"}}));
    EXPECT_EQ(*screen->successMessage(), "✅ Vantage ID: 4455667");
    ASSERT_TRUE(waitUntil([&] { return card("u1", false); }));
    EXPECT_EQ(card("u1", true)->findChild<QLabel *>("managerUserVantage")->text(), "ID: 4455667");
    EXPECT_EQ(card("u1", false)->findChild<QLabel *>("managerUserVantage")->text(), "ID: 4455667");
    saveScreenshot(root.get(), "manager_search_vantage_set");

    saveNumber(card("u1", false), "");
    ASSERT_TRUE(waitUntil([&] { return screen->successMessage() == QString("🗑️ Vantage ID usunięte!"); }));
    EXPECT_EQ(lastBody().value("p_vantage_user_id"), "");
    EXPECT_EQ(card("u1", true)->findChild<QLabel *>("managerUserVantage")->text(), "Brak Vantage ID");

    const struct {
        QJsonValue answer;
        const char *error;
    } refusals[] = {{QJsonObject{{"success", false}, {"error", "Brak uprawnień"}}, "Błąd: Brak uprawnień"},
                    {QJsonObject{{"success", false}}, "Błąd: Nieznany błąd"},
                    {QJsonObject{{"success", "true"}}, "Błąd: Nieznany błąd"}};
    for (const auto &r : refusals) {
        procedureAnswer = r.answer;
        saveNumber(card("u2", false), "111");
        ASSERT_TRUE(waitUntil([&] { return screen->errorMessage() == QString::fromUtf8(r.error); }))
            << screen->errorMessage().value_or("<none>").toStdString();
        EXPECT_EQ(card("u2", false)->findChild<QLabel *>("managerUserVantage")->text(), "Brak Vantage ID");
        EXPECT_EQ(label("managerSuccess"), "🗑️ Vantage ID usunięte!") << "the other banner stays";
    }
}

// --- The partner-broker screen -------------------------------------------------------------------

TEST_F(ManagerTools, TheBrokerRouteShowsTheNewestBonusCopiesTheCodeAndOpensTheLinks) {
    QList<QUrl> opened;
    UrlLauncher::setOpenerForTesting([&](const QUrl &url) {
        opened.append(url);
        return true;
    });
    const struct {
        QJsonArray rows;
        const char *pl;
        const char *en;
    } cases[] = {
        {{QJsonObject{{"id", "h2"},
                      {"bonus_text", "  30% bonusu od wpłaty  "},
                      {"created_at", "2025-01-01T10:00:00Z"},
                      {"updated_at", "2025-03-01T10:00:00.5+00:00"}}},
         "Bonus: 30% bonusu od wpłaty",
         "Bonus: 30% bonusu od wpłaty"},
        {{QJsonObject{{"id", "h3"},
                      {"bonus_text", QJsonValue::Null},
                      {"created_at", "2025-01-01T10:00:00Z"},
                      {"updated_at", "2025-03-01T10:00:00Z"}}},
         "🎁 Aktualnie brak aktywnej promocji – wkrótce nowe benefity.",
         "🎁 Currently no active promotion – new benefits coming soon."},
        {{QJsonObject{{"id", "h4"},
                      {"bonus_text", "   "},
                      {"created_at", "2025-01-01T10:00:00Z"},
                      {"updated_at", "2025-03-01T10:00:00Z"}}},
         "🎁 Aktualnie brak aktywnej promocji – wkrótce nowe benefity.",
         "🎁 Currently no active promotion – new benefits coming soon."},
        {{},
         "🎁 Aktualnie brak aktywnej promocji – wkrótce nowe benefity.",
         "🎁 Currently no active promotion – new benefits coming soon."},
    };
    for (const auto &c : cases) {
        highlightRows = c.rows;
        for (const char *language : {"pl", "en"}) {
            Navigator *navigator = openRoot(language);
            navigator->setRoutes(appRoutes());
            runDetached(ignore(navigator->pushNamed("/broker-highlight")));
            BrokerHighlightScreen *screen = nullptr;
            ASSERT_TRUE(waitUntil(
                [&] { return (screen = root->findChild<BrokerHighlightScreen *>()) && screen->isVisible(); }));
            ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
            EXPECT_EQ(label("brokerBonusText"), QString::fromUtf8(language == std::string("pl") ? c.pl : c.en));
            if (&c == &cases[0] || c.rows.isEmpty())
                saveScreenshot(root.get(), QStringLiteral("broker_highlight_%1_%2")
                                               .arg(c.rows.isEmpty() ? "none" : "bonus", QLatin1String(language)));
        }
    }
    const Request *read = nullptr;
    for (const Request &r : server.requests())
        if (r.path() == "/rest/v1/broker_highlight")
            read = &r;
    ASSERT_TRUE(read);
    EXPECT_EQ(read->query("order"), "updated_at.desc");
    EXPECT_EQ(read->query("limit"), "1");

    press("brokerCopyCapsule");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), BrokerHighlightScreen::partnerCode());
    EXPECT_FALSE(BrokerHighlightScreen::partnerCode().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return SnackBar::current(root.get()); }));
    EXPECT_EQ(SnackBar::current(root.get())->text(), "Code copied");

    auto *account = visible<QPushButton>("brokerOpenAccount");
    ASSERT_TRUE(account);
    auto *screen = root->findChild<BrokerHighlightScreen *>();
    QTest::mousePress(account, Qt::LeftButton);
    EXPECT_EQ(screen->accountButtonScale(), 0.98);
    QTest::mouseRelease(account, Qt::LeftButton);
    EXPECT_EQ(screen->accountButtonScale(), 1.0);
    press("brokerInstagram");
    press("brokerTelegram");
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[0], QUrl(BrokerHighlightScreen::accountUrl()));
    EXPECT_EQ(opened[1], QUrl(BrokerHighlightScreen::instagramUrl()));
    EXPECT_EQ(opened[2], QUrl(BrokerHighlightScreen::telegramUrl()));
    EXPECT_EQ(opened[0].scheme(), "https");
    EXPECT_EQ(visible<QPushButton>("brokerInstagram")->text(),
              QStringLiteral("Instagram: @") + BrokerHighlightScreen::instagramHandle());
}
