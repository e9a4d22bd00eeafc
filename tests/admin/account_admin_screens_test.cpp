// The user list, the deleted accounts, the error log and the versions editor over a scripted back
// end on 127.0.0.1, for what the real one will not do on demand: every failure of the server
// function and the fallback's paging, a missing column against any other failed read, restore
// answers without `ok`, failed reads of the log and of the versions. Screenshots of each screen.
#include "features/admin/admin_app_versions_screen.h"
#include "features/admin/admin_deleted_accounts_screen.h"
#include "features/admin/admin_errors_screen.h"
#include "features/admin/admin_user_management_screen.h"

#include "core/clock.h"
#include "core/detached.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "ui/collapsible_section.h"

#include "fake_http_server.h"
#include "test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using supabase::ClientOptions;
using supabase::SupabaseClient;
using testing_support::FakeHttpServer;
using testing_support::LogCapture;
using testing_support::pump;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;
using Reply = FakeHttpServer::Reply;
using Request = FakeHttpServer::Request;

namespace {

QJsonArray accounts(int count) {
    QJsonArray rows;
    for (int i = 0; i < count; ++i)
        rows.append(QJsonObject{{"id", QStringLiteral("u%1").arg(i)},
                                {"email", QStringLiteral("member%1@demo.orvanta.test").arg(i)},
                                {"membership_status", i % 3 == 0 ? "premium" : "free"},
                                {"created_at", "2026-03-01T08:00:00+00:00"}});
    return rows;
}

class AccountScreens : public ::testing::Test {
public:
    void SetUp() override {
        server.setHandler([this](const Request &r) {
            requests.append(r);
            return answer(r);
        });
        ClientOptions options;
        options.persistSession = false;
        runTask(SupabaseClient::initialize(server.url().toString(QUrl::StripTrailingSlash), "anon-key-of-the-test",
                                           options));
    }
    void TearDown() override {
        root.reset();
        pump(20);
        QLocale::setDefault(QLocale(QLocale::English));
        SupabaseClient::dispose();
        Clock::setForTesting(nullptr);
    }
    void signIn() {
        runTask(SupabaseClient::instance().auth().signInWithPassword("admin@demo.orvanta.test", "password-1"));
    }

    Reply answer(const Request &r) {
        const QString path = r.path();
        if (path == "/auth/v1/token")
            return FakeHttpServer::jsonValue(200, QJsonObject{{"access_token", "access-token-of-the-admin"},
                                                              {"refresh_token", "refresh-token-of-the-admin"},
                                                              {"token_type", "bearer"},
                                                              {"expires_in", 3600},
                                                              {"user", QJsonObject{{"id", "ad-1"}}}});
        if (path == "/functions/v1/admin-list-users")
            return functionReply;
        if (path == "/functions/v1/account-restore")
            return FakeHttpServer::jsonValue(200, restoreAnswer);
        if (path == "/rest/v1/users_auth") {
            if (r.query("or").isEmpty()) { // the user list's fallback pages
                if (pageFailure)
                    return FakeHttpServer::json(403, R"({"code": "42501", "message": "permission denied"})");
                const int offset = r.query("offset").toInt();
                const int limit = r.query("limit").toInt();
                QJsonArray page;
                for (int i = offset; i < std::min<int>(offset + limit, int(tableRows.size())); ++i)
                    page.append(tableRows.at(i));
                return FakeHttpServer::jsonValue(200, page);
            }
            if (r.query("select").contains("real_email") && columnMissing)
                return FakeHttpServer::json(
                    400, R"({"code": "42703", "message": "column users_auth.real_email does not exist"})");
            if (deletedFailure)
                return FakeHttpServer::json(500, R"({"code": "XX000", "message": "the disk is full"})");
            return FakeHttpServer::jsonValue(200, deletedRows);
        }
        if (path == "/rest/v1/app_errors") {
            if (errorsFailure)
                return FakeHttpServer::json(500, R"({"code": "57014", "message": "statement timeout"})");
            return FakeHttpServer::jsonValue(200, errorRows);
        }
        if (path == "/rest/v1/app_versions") {
            if (r.method == "POST") {
                upserts.append(r);
                if (!versionWriteRefusal.isEmpty())
                    return FakeHttpServer::json(versionWriteStatus, versionWriteRefusal);
                return FakeHttpServer::json(201, "");
            }
            return FakeHttpServer::jsonValue(200, versionRows);
        }
        return FakeHttpServer::json(404, R"({"message": "no such path"})");
    }

    template <typename Screen> Screen *open(const char *language, QSize size = {1000, 820}) {
        root = std::make_unique<QWidget>();
        root->resize(size);
        QLocale::setDefault(QLocale(QString::fromLatin1(language)));
        root->setLocale(QLocale(QString::fromLatin1(language)));
        auto *navigator = new Navigator(root.get());
        navigator->resize(root->size());
        root->show();
        auto *screen = new Screen;
        runDetached(ignore(navigator->push(screen)));
        EXPECT_TRUE(waitUntil([&] { return screen->isVisible(); }));
        return screen;
    }
    static QCoro::Task<> ignore(QCoro::Task<QVariant> task) { co_await task; }

    template <typename T = QWidget> T *find(const QString &name) const { return root->findChild<T *>(name); }
    QList<QWidget *> visible(const QString &name) const {
        QList<QWidget *> shown;
        for (QWidget *w : root->findChildren<QWidget *>(name))
            if (w->isVisible())
                shown << w;
        return shown;
    }
    QString snack() const {
        SnackBar *bar = SnackBar::current(root.get());
        return bar ? bar->text() : QString();
    }
    int count(const QString &path) const {
        int n = 0;
        for (const Request &r : requests)
            n += r.path() == path;
        return n;
    }
    QList<Request> to(const QString &path) const {
        QList<Request> out;
        for (const Request &r : requests)
            if (r.path() == path)
                out << r;
        return out;
    }
    static void click(QAbstractButton *button) {
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    FakeHttpServer server;
    std::unique_ptr<QWidget> root;
    QList<Request> requests;
    Reply functionReply = FakeHttpServer::jsonValue(200, QJsonObject{{"ok", true}, {"users", accounts(3)}});
    QJsonArray tableRows;
    bool pageFailure = false;
    QJsonArray deletedRows;
    bool columnMissing = false;
    bool deletedFailure = false;
    QJsonValue restoreAnswer = QJsonObject{{"ok", true}};
    QJsonArray errorRows;
    bool errorsFailure = false;
    QJsonArray versionRows;
    QList<Request> upserts;
    QByteArray versionWriteRefusal; // the upsert's answer body when set, with this status
    int versionWriteStatus = 400;
};

// --- User list -----------------------------------------------------------------------------------

TEST_F(AccountScreens, TheListComesFromTheFunctionWithTheCallersTokenAndIsSearchedInMemory) {
    functionReply = FakeHttpServer::jsonValue(
        200,
        QJsonObject{
            {"ok", true},
            {"users", QJsonArray{QJsonObject{{"email", "admin@demo.orvanta.test"},
                                             {"first_name", "Admin"},
                                             {"is_admin", true},
                                             {"membership_status", "free"}},
                                 QJsonObject{{"email", "anna@demo.orvanta.test"},
                                             {"first_name", "Anna"},
                                             {"last_name", "Nowak"},
                                             {"membership_status", "premium"}},
                                 QJsonObject{{"email", "zofia@demo.orvanta.test"}, {"membership_status", "active"}},
                                 QJsonObject{{"email", "tomek@demo.orvanta.test"}, {"membership_status", "canceled"}},
                                 QJsonObject{{"first_name", "Bez"}, {"last_name", "Adresu"}}}}});
    signIn();
    for (const char *language : {"pl", "en"}) {
        SCOPED_TRACE(language);
        auto *screen = open<AdminUserManagementScreen>(language);
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
        ASSERT_FALSE(screen->errorText()) << screen->errorText()->toStdString();
        EXPECT_EQ(screen->listView()->model()->rowCount(), 5);
        saveScreenshot(root.get(), QStringLiteral("users_list_") + language);
    }
    const Request call = to("/functions/v1/admin-list-users").last();
    EXPECT_EQ(call.method, "POST");
    EXPECT_EQ(call.header("authorization"), "Bearer access-token-of-the-admin");
    EXPECT_EQ(call.header("apikey"), "anon-key-of-the-test") << "the other default headers go along";
    EXPECT_EQ(QJsonDocument::fromJson(call.body).object(), QJsonObject());
    EXPECT_EQ(count("/rest/v1/users_auth"), 0) << "no fallback after a good answer";

    auto *screen = root->findChild<AdminUserManagementScreen *>();
    QTest::keyClicks(find<QLineEdit>("usersSearch"), "NOWAK");
    EXPECT_EQ(screen->shownUsers().size(), 1);
    find<QLineEdit>("usersSearch")->clear();
    click(find<QPushButton>("usersChip_PREMIUM"));
    ASSERT_EQ(screen->shownUsers().size(), 1) << "ACTIVE rows are not on the PREMIUM chip";
    EXPECT_EQ(screen->shownUsers().first().value("email").toString(), "anna@demo.orvanta.test");
    click(find<QPushButton>("usersChip_PREMIUM"));
    EXPECT_EQ(screen->statusFilter(), "PREMIUM") << "the chosen chip stays chosen";
    EXPECT_TRUE(find<QPushButton>("usersChip_PREMIUM")->isChecked());
    click(find<QPushButton>("usersChip_FREE"));
    EXPECT_EQ(screen->shownUsers().size(), 2) << "free and the row without a status";
    saveScreenshot(root.get(), "users_list_free_en");

    QTest::keyClicks(find<QLineEdit>("usersSearch"), "nobody");
    ASSERT_TRUE(screen->shownUsers().isEmpty());
    EXPECT_EQ(find<QLabel>("usersEmptyTitle")->text(), "No results");
    EXPECT_EQ(find<QLabel>("usersEmptyLine")->text(), "Try changing search filters");
}

TEST_F(AccountScreens, AFailedFunctionFallsBackToPagesOfAThousandRows) {
    signIn();
    const struct {
        const char *what;
        Reply reply;
        int rows;
        int pages;
        const char *logged;
    } cases[] = {
        {"refused", FakeHttpServer::json(403, R"({"ok": false, "error": "Administrator access required."})"), 999, 1,
         "Exception: Administrator access required."},
        {"ok without users", FakeHttpServer::json(200, R"({"ok": true})"), 1000, 2,
         "Exception: Nieprawidłowa struktura odpowiedzi"},
        {"null body", FakeHttpServer::json(200, "null"), 1001, 2, "Exception: Brak odpowiedzi z serwera"},
        {"message only", FakeHttpServer::json(500, R"({"message": "boom"})"), 0, 1, "Exception: boom"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        functionReply = c.reply;
        tableRows = accounts(c.rows);
        requests.clear();
        LogCapture log;
        auto *screen = open<AdminUserManagementScreen>("pl");
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
        EXPECT_FALSE(screen->errorText()) << "a good fallback shows no message";
        EXPECT_EQ(screen->allUsers().size(), c.rows);
        const QList<Request> pages = to("/rest/v1/users_auth");
        ASSERT_EQ(pages.size(), c.pages);
        for (int i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(pages[i].query("offset"), QString::number(i * 1000));
            EXPECT_EQ(pages[i].query("limit"), "1000");
            EXPECT_EQ(pages[i].query("order"), "created_at.desc");
            EXPECT_EQ(pages[i].query("select"), "id,email,first_name,last_name,membership_status,is_admin,created_at");
        }
        EXPECT_TRUE(log.contains(QStringLiteral("[ADMIN_USER_MGMT] Edge Function failed: ") + c.logged));
        EXPECT_TRUE(
            log.contains(QStringLiteral("[ADMIN_USER_MGMT] Loaded %1 users via direct query (fallback)").arg(c.rows)));
        if (c.rows == 0) {
            EXPECT_EQ(find<QLabel>("usersEmptyTitle")->text(), "Brak użytkowników");
            EXPECT_EQ(find<QLabel>("usersEmptyLine")->text(), "Zarejestruj pierwszego użytkownika");
        }
    }
}

TEST_F(AccountScreens, BothReadsFailingOrNoSessionShowTheErrorView) {
    auto *screen = open<AdminUserManagementScreen>("en");
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_EQ(screen->errorText(), "Exception: No session. Please log in again.");
    EXPECT_EQ(count("/functions/v1/admin-list-users") + count("/rest/v1/users_auth"), 0);
    EXPECT_TRUE(find("usersError")->isVisible());

    signIn();
    functionReply = FakeHttpServer::json(403, R"({"ok": false})");
    pageFailure = true;
    screen = open<AdminUserManagementScreen>("pl");
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_EQ(screen->errorText(),
              "Exception: Nie udało się załadować użytkowników. Sprawdź uprawnienia "
              "administratora.\n\nEdge Function error: Exception: Nie udało się załadować "
              "użytkowników\nDirect query error: brak uprawnień do tej operacji");
    EXPECT_EQ(find<QLabel>("usersErrorText")->text(), *screen->errorText());
    saveScreenshot(root.get(), "users_error_pl");

    // The retry reloads and the list replaces the error view.
    pageFailure = false;
    tableRows = accounts(2);
    click(find<QPushButton>("usersErrorRetry"));
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && !screen->errorText(); }));
    EXPECT_EQ(screen->shownUsers().size(), 2);
}

// --- Deleted accounts ----------------------------------------------------------------------------

namespace {

QJsonArray deletedDemoRows() {
    return QJsonArray{QJsonObject{{"id", "de1e7e00-0000-4000-8000-00000000d540"},
                                  {"email", "marta@demo.orvanta.test"},
                                  {"real_email", "marta@demo.orvanta.test"},
                                  {"member_id", "mem_de1e7e00"},
                                  {"deleted_at", "2026-03-12T09:15:00+00:00"},
                                  {"membership_status", "premium"},
                                  {"status", "DELETED"}},
                      QJsonObject{{"id", "0badcafe-0000-4000-8000-000000000002"},
                                  {"email", "deleted_0badcafe-2@deleted.orvanta.invalid"},
                                  {"real_email", QJsonValue::Null},
                                  {"deleted_at", "2026-03-01T20:00:00+00:00"},
                                  {"status", "DELETED"}},
                      QJsonObject{{"id", "0badcafe-0000-4000-8000-000000000003"},
                                  {"email", "jan@demo.orvanta.test"},
                                  {"status", "DELETED"}}};
}

} // namespace

TEST_F(AccountScreens, DeletedAccountsListWithTheirBadgesAndAMissingColumnFallsBackAlone) {
    deletedRows = deletedDemoRows();
    for (const char *language : {"pl", "en"}) {
        auto *screen = open<AdminDeletedAccountsScreen>(language);
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
        ASSERT_EQ(visible("deletedCard").size(), 3);
        saveScreenshot(root.get(), QStringLiteral("deleted_list_") + language);
    }
    const Request read = to("/rest/v1/users_auth").last();
    EXPECT_EQ(read.query("or"), "(status.eq.DELETED,deleted_at.not.is.null)");
    EXPECT_EQ(read.query("order"), "deleted_at.desc.nullslast");
    EXPECT_EQ(read.query("select"), QString(AdminDeletedAccountsScreen::columnsWithRealEmail).remove(u' '));
    EXPECT_EQ(find<QLabel>("deletedCount")->text(), "Deleted count: 3");
    EXPECT_FALSE(find("deletedMigrationWarning")->isVisible());
    const QList<QWidget *> cards = visible("deletedCard");
    EXPECT_EQ(cards[0]->findChild<QLabel *>("deletedCardEmail")->text(), "marta@demo.orvanta.test");
    EXPECT_TRUE(cards[0]->findChild<QLabel *>("deletedCardRestorable"));
    EXPECT_EQ(cards[0]->property("borderColour").value<QColor>(), QColor(0xFF, 0xD6, 0x0A));
    EXPECT_EQ(cards[0]->findChild<QLabel *>("deletedCardAt")->text(), "Deleted at: 12.03.2026 09:15");
    EXPECT_EQ(cards[1]->findChild<QLabel *>("deletedCardEmail")->text(), "Usunięte konto (UUID: 0badcafe...)");
    EXPECT_FALSE(cards[1]->findChild<QLabel *>("deletedCardRestorable"));
    EXPECT_EQ(cards[2]->findChild<QLabel *>("deletedCardAt")->text(), "Deleted at: Nieznana data");

    // A back end without the column: the warning, and the second read without it.
    columnMissing = true;
    requests.clear();
    LogCapture log;
    auto *screen = open<AdminDeletedAccountsScreen>("pl");
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_FALSE(screen->hasRealEmailColumn());
    EXPECT_TRUE(find("deletedMigrationWarning")->isVisible());
    ASSERT_EQ(count("/rest/v1/users_auth"), 2);
    EXPECT_EQ(to("/rest/v1/users_auth").last().query("select"),
              QString(AdminDeletedAccountsScreen::columnsWithoutRealEmail).remove(u' '));
    EXPECT_TRUE(log.contains("⚠️ [DELETED_ACCOUNTS] real_email column not found, using fallback query"));

    // Any other failure is the load's own: the error view, and no second read.
    columnMissing = false;
    deletedFailure = true;
    requests.clear();
    click(find<QToolButton>("deletedRefresh"));
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && screen->errorText(); }));
    EXPECT_EQ(screen->errorText(),
              "Błąd ładowania: serwer nie mógł wykonać żądania: the disk is full");
    for (const Request &r : to("/rest/v1/users_auth"))
        EXPECT_EQ(r.query("select"), QString(AdminDeletedAccountsScreen::columnsWithRealEmail).remove(u' '));
    EXPECT_EQ(screen->accounts().size(), 3) << "the list keeps what it had";
    saveScreenshot(root.get(), "deleted_error_pl");
}

TEST_F(AccountScreens, TheSheetRestoresWithTheAddressTrimmedAndThePasswordAsTyped) {
    deletedRows = deletedDemoRows();
    auto *screen = open<AdminDeletedAccountsScreen>("pl");
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    const auto openSheet = [&](int index) {
        QWidget *c = visible("deletedCard").at(index);
        QWidget *at = root->childAt(c->mapTo(root.get(), c->rect().center()));
        qWarning() << "card" << c->geometry() << "at" << (at ? at->objectName() : QString("none"))
                   << (at ? at->metaObject()->className() : "");
        QTest::mouseClick(c, Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return find("deletedSheet") && find("deletedSheet")->isVisible(); }));
    };

    // The anonymised account: its label, no copy button, the note, an empty address.
    openSheet(1);
    EXPECT_FALSE(find("deletedRowEmailCopy"));
    EXPECT_TRUE(find("deletedNotPreserved"));
    EXPECT_EQ(find<QLineEdit>("deletedRestoreEmail")->text(), "");
    // Input errors send nothing.
    QTest::keyClicks(find<QLineEdit>("deletedRestoreEmail"), "bez-malpy");
    QTest::keyClicks(find<QLineEdit>("deletedRestorePassword"), "password-1");
    click(find<QPushButton>("deletedRestore"));
    EXPECT_EQ(snack(), "Wprowadź prawidłowy adres email");
    find<QLineEdit>("deletedRestoreEmail")->setText("ok@x.pl");
    find<QLineEdit>("deletedRestorePassword")->setText(" 12345 ");
    click(find<QPushButton>("deletedRestore"));
    EXPECT_EQ(snack(), "Hasło musi mieć min. 8 znaków");
    EXPECT_EQ(count("/functions/v1/account-restore"), 0);
    closeBottomSheet(find("deletedSheet"));
    ASSERT_TRUE(waitUntil([&] { return !find("deletedSheet"); }));

    // The kept address is in the field; a refusal without a reason keeps the sheet open.
    openSheet(0);
    EXPECT_EQ(find<QLineEdit>("deletedRestoreEmail")->text(), "marta@demo.orvanta.test");
    EXPECT_EQ(find<QLabel>("deletedRowRealEmail")->text(), "marta@demo.orvanta.test");
    EXPECT_EQ(find<QLabel>("deletedRowStatus")->text(), "premium");
    EXPECT_EQ(find<QLabel>("deletedSheetAt")->text(), "Usunięto: 12.03.2026 09:15");
    click(find<QToolButton>("deletedRowIdCopy"));
    EXPECT_EQ(snack(), "Skopiowano UUID");
    find<QLineEdit>("deletedRestoreEmail")->setText("  marta.nowa@demo.orvanta.test ");
    QTest::keyClicks(find<QLineEdit>("deletedRestorePassword"), " nowe haslo ");
    saveScreenshot(root.get(), "deleted_sheet_pl");
    restoreAnswer = QJsonObject{{"ok", false}};
    click(find<QPushButton>("deletedRestore"));
    ASSERT_TRUE(waitUntil([&] { return snack().startsWith("Błąd przywracania"); }));
    EXPECT_EQ(snack(), "Błąd przywracania: Exception: Nieznany błąd");
    EXPECT_TRUE(find("deletedSheet")->isVisible());
    EXPECT_TRUE(find<QPushButton>("deletedRestore")->isEnabled());
    EXPECT_EQ(QJsonDocument::fromJson(to("/functions/v1/account-restore").last().body).object(),
              QJsonObject({{"user_auth_id", "de1e7e00-0000-4000-8000-00000000d540"},
                           {"new_email", "marta.nowa@demo.orvanta.test"},
                           {"new_password", " nowe haslo "}}));
    EXPECT_EQ(to("/functions/v1/account-restore").last().header("authorization"), "Bearer anon-key-of-the-test")
        << "signed out, the client's own authorization";

    // Restored: the sheet closes, the list reloads, the green message.
    restoreAnswer = QJsonObject{{"ok", true}};
    const int reads = count("/rest/v1/users_auth");
    click(find<QPushButton>("deletedRestore"));
    ASSERT_TRUE(waitUntil([&] { return !find("deletedSheet") && count("/rest/v1/users_auth") > reads; }));
    EXPECT_EQ(snack(), "Konto marta.nowa@demo.orvanta.test zostało przywrócone!");
}

// --- Error log -----------------------------------------------------------------------------------

TEST_F(AccountScreens, TheErrorLogFiltersOnTheServerAndOffersTheLoadedValues) {
    // A stamp without a zone counts by its own date, whatever the device's zone.
    const QDateTime noon(QDate::currentDate(), QTime(12, 0), Qt::LocalTime);
    Clock::setForTesting([noon] { return noon.toMSecsSinceEpoch(); });
    const QString now = noon.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    errorRows = QJsonArray{
        QJsonObject{{"created_at", now},
                    {"error_type", "crash"},
                    {"screen_name", "SignalsScreen"},
                    {"email", "anna@demo.orvanta.test"},
                    {"member_id", "mem_a11ce000"},
                    {"error_message", "Null check operator used on a null value"},
                    {"stack_trace", "#0 SignalCard.build (signal_card.cpp:212)\n#1 SignalsScreen.renderList"}},
        QJsonObject{{"created_at", "2026-01-02T10:00:00Z"},
                    {"error_type", "network_error"},
                    {"screen_name", "MacroCalendarScreen"},
                    {"error_message", "Connection refused"}},
        QJsonObject{{"created_at", "2026-01-01T10:00:00Z"}, {"error_message", "Unhandled exception"}}};
    auto *screen = open<AdminErrorsScreen>("pl", {1000, 1000});
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    ASSERT_EQ(visible("errorCard").size(), 3);
    EXPECT_EQ(find<QLabel>("errorsCountAll_value")->text(), "3");
    EXPECT_EQ(find<QLabel>("errorsCountToday_value")->text(), "1");
    EXPECT_EQ(find<QLabel>("errorsCountCrashes_value")->text(), "1");
    QComboBox *types = find<QComboBox>("errorsTypes");
    QStringList entries;
    for (int i = 0; i < types->count(); ++i)
        entries << types->itemText(i);
    EXPECT_EQ(entries, QStringList({"Wszystkie typy", "crash", "network_error", "unknown"}));
    QWidget *first = visible("errorCard").first();
    EXPECT_EQ(first->findChild<QLabel *>("errorType")->text(), "CRASH");
    EXPECT_EQ(first->findChild<QLabel *>("errorUser")->text(), "anna@demo.orvanta.test (mem_a11ce000...)");
    auto *stack = first->findChild<CollapsibleSection *>("errorStack");
    ASSERT_TRUE(stack);
    click(stack->toggleButton());
    EXPECT_TRUE(first->findChild<QLabel *>("errorStackTrace")->isVisible());
    EXPECT_FALSE(visible("errorCard").last()->findChild<CollapsibleSection *>("errorStack"));
    EXPECT_EQ(visible("errorCard").last()->findChild<QLabel *>("errorType")->text(), "UNKNOWN");
    EXPECT_EQ(visible("errorCard").last()->findChild<QLabel *>("errorScreen")->text(), "Unknown");
    saveScreenshot(root.get(), "errors_log_pl");

    // "unknown" reads the rows without a type; the drop-down then offers only what came back.
    errorRows = QJsonArray{errorRows.at(2)};
    types->activated(types->findData("unknown"));
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_EQ(to("/rest/v1/app_errors").last().query("error_type"), "is.null");
    EXPECT_EQ(types->count(), 2);
    EXPECT_EQ(types->currentText(), "unknown");

    // Another period keeps the type; with nothing read, the filter stays in force and shows.
    errorRows = QJsonArray();
    click(find<QPushButton>("errorsPeriod_today"));
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    const Request read = to("/rest/v1/app_errors").last();
    EXPECT_EQ(read.query("error_type"), "is.null");
    EXPECT_TRUE(read.query("created_at").startsWith("gte.") && read.query("created_at").endsWith("Z"));
    EXPECT_EQ(screen->typeFilter(), "unknown");
    EXPECT_EQ(types->count(), 1) << "not offered";
    EXPECT_EQ(types->currentIndex(), -1);
    EXPECT_EQ(types->placeholderText(), "unknown") << "but shown";
    EXPECT_TRUE(find("errorsEmpty")->isVisible());
    types->activated(0);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_FALSE(screen->typeFilter());
    EXPECT_EQ(to("/rest/v1/app_errors").last().query("error_type"), "");

    // A failed read: the red text; the counters keep the last good rows.
    errorRows = QJsonArray{QJsonObject{{"error_type", "crash"}}};
    find<QToolButton>("errorsRefresh")->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && screen->errors().size() == 1; }));
    errorsFailure = true;
    find<QToolButton>("errorsRefresh")->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && screen->errorText(); }));
    EXPECT_EQ(find<QLabel>("errorsFailure")->text(),
              "Błąd ładowania błędów: serwer nie mógł wykonać żądania: statement timeout");
    EXPECT_EQ(find<QLabel>("errorsCountCrashes_value")->text(), "1");
    saveScreenshot(root.get(), "errors_failed_pl");

    errorsFailure = false;
    errorRows = QJsonArray{QJsonObject{{"created_at", "2026-01-02T10:00:00Z"},
                                       {"error_type", "auth_error"},
                                       {"screen_name", "ProfileScreen"},
                                       {"error_message", "JWT expired"}},
                           QJsonObject{{"error_type", "native_crash"}, {"member_id", "mem_1"}}};
    screen = open<AdminErrorsScreen>("en");
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_EQ(visible("errorCard").last()->findChild<QLabel *>("errorTime")->text(), "Unknown date");
    EXPECT_EQ(visible("errorCard").last()->findChild<QLabel *>("errorUser")->text(), "No email (mem_1...)");
    EXPECT_EQ(visible("errorCard").last()->property("accent").value<QColor>(), QColor(0xFF, 0xD6, 0x0A));
    EXPECT_EQ(find<QLabel>("errorsCountCrashes_value")->text(), "1");
    saveScreenshot(root.get(), "errors_log_en");
}

// --- App versions --------------------------------------------------------------------------------

// A download link that cannot be one is refused under the link; one the server refuses stands
// there too, in Polish; any other refused save stays on the form. The typed link is never lost.
TEST_F(AccountScreens, ARefusedDownloadLinkStandsUnderItsFieldAndTheFormStays) {
    auto *screen = open<AdminAppVersionsScreen>("pl", {1000, 1400});
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    find<QLineEdit>("versionVersion_windows")->setText("1.5.0");
    find<QLineEdit>("versionBuild_windows")->setText("350");
    find<QLineEdit>("versionLink_windows")->setText("http://orvanta.pl/app.zip");
    click(find<QPushButton>("versionSave_windows"));
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
    EXPECT_TRUE(upserts.isEmpty()) << "an http link is never sent";
    EXPECT_TRUE(find<QLabel>("versionLink_windows_error")->isVisible());
    EXPECT_EQ(find<QLabel>("versionLink_windows_error")->text(),
              "Link musi zaczynać się od https:// i nazwy serwera, np. https://orvanta.pl/orvanta.zip");
    EXPECT_FALSE(screen->errorText());

    const struct {
        const char *name;
        int status;
        const char *answer;
        const char *under; // the label that carries the refusal
        const char *says;  // how it starts
    } refusals[] = {
        {"a host the server does not allow", 400,
         R"({"code": "23514", "message": "the download address must be https on an allowed host"})",
         "versionLink_windows_error",
         "Serwer przyjmuje tylko linki https do dozwolonych serwerów pobierania (np. orvanta.pl)"},
        {"the server failing", 500, R"({"code": "XX000", "message": "disk full"})", "versionSaveError_windows",
         "Błąd zapisywania: "},
    };
    for (const auto &r : refusals) {
        SCOPED_TRACE(r.name);
        versionWriteStatus = r.status;
        versionWriteRefusal = r.answer;
        upserts.clear();
        find<QLineEdit>("versionLink_windows")->setText("https://files.example.com/app.zip");
        click(find<QPushButton>("versionSave_windows"));
        ASSERT_TRUE(waitUntil([&] { return upserts.size() == 1 && !screen->isSaving(); }));
        EXPECT_FALSE(screen->errorText()) << "the forms stay";
        EXPECT_TRUE(find("versionForm_windows")->isVisible());
        EXPECT_TRUE(find<QLabel>(r.under)->isVisible());
        EXPECT_TRUE(find<QLabel>(r.under)->text().startsWith(QString::fromUtf8(r.says)))
            << find<QLabel>(r.under)->text().toStdString();
        EXPECT_EQ(find<QLineEdit>("versionLink_windows")->text(), "https://files.example.com/app.zip");
        EXPECT_EQ(find<QLineEdit>("versionVersion_windows")->text(), "1.5.0");
        find<QScrollArea>("versionsForms")->ensureWidgetVisible(find("versionForm_windows"));
        saveScreenshot(root.get(), QStringLiteral("versions_refused_%1_pl").arg(r.status));
    }
}

TEST_F(AccountScreens, TheVersionsEditorLoadsFivePlatformsAndSavesOneRow) {
    versionRows = QJsonArray{QJsonObject{{"platform", "linux"},
                                         {"latest_version", "1.4.1"},
                                         {"build_number", 342},
                                         {"force_update", false},
                                         {"download_url", "https://orvanta.pl/linux.zip"}},
                             QJsonObject{{"platform", "ios"}, {"latest_version", "1.3.5"}},
                             QJsonObject{{"platform", "tizen"}, {"latest_version", "9"}}};
    auto *screen = open<AdminAppVersionsScreen>("en", {1000, 1400});
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_EQ(find<QLineEdit>("versionVersion_linux")->text(), "1.4.1");
    EXPECT_EQ(find<QLineEdit>("versionBuild_linux")->text(), "342");
    EXPECT_EQ(find<QLineEdit>("versionLink_linux")->text(), "https://orvanta.pl/linux.zip");
    EXPECT_EQ(find<QLineEdit>("versionBuild_ios")->text(), "0") << "a missing build reads as 0";
    EXPECT_FALSE(find<QLineEdit>("versionLink_ios")->isVisible());
    EXPECT_TRUE(find<QLineEdit>("versionLink_macos")->isVisible());
    EXPECT_EQ(find<QLineEdit>("versionVersion_android")->text(), "");
    EXPECT_EQ(to("/rest/v1/app_versions").last().query("order"), "platform.desc");
    saveScreenshot(root.get(), "versions_en");
    find<QScrollArea>("versionsForms")->ensureWidgetVisible(find("versionForm_linux"));
    saveScreenshot(root.get(), "versions_linux_en");

    // A refused build number and version: each message under its field, the red message, the forms
    // and what was typed stay, nothing is sent.
    find<QLineEdit>("versionBuild_linux")->setText("1.5");
    find<QLineEdit>("versionVersion_linux")->setText("   ");
    find<QLineEdit>("versionVersion_windows")->setText("2.0.0");
    click(find<QPushButton>("versionSave_linux"));
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), "❌ Błąd: Exception: Wersja nie może być pusta");
    EXPECT_EQ(SnackBar::current(root.get())->durationMs(), 3000);
    EXPECT_FALSE(screen->errorText()) << "no error view in place of the forms";
    EXPECT_TRUE(find("versionForm_linux")->isVisible());
    EXPECT_EQ(find<QLabel>("versionVersion_linux_error")->text(), "Wersja nie może być pusta");
    EXPECT_EQ(find<QLabel>("versionBuild_linux_error")->text(), "Numer build musi być liczbą dodatnią");
    EXPECT_TRUE(find<QLabel>("versionBuild_linux_error")->isVisible());
    EXPECT_EQ(find<QLineEdit>("versionBuild_linux")->text(), "1.5");
    EXPECT_EQ(find<QLineEdit>("versionVersion_windows")->text(), "2.0.0") << "another platform's edit stays";
    EXPECT_FALSE(find<QLabel>("versionVersion_windows_error")->isVisible());
    EXPECT_TRUE(upserts.isEmpty());
    find<QScrollArea>("versionsForms")->ensureWidgetVisible(find("versionForm_linux"));
    saveScreenshot(root.get(), "versions_field_errors_en");
    // A version the back end would refuse stands under its field too, rather than replacing the forms.
    find<QLineEdit>("versionVersion_linux")->setText("abc");
    find<QLineEdit>("versionBuild_linux")->setText("350");
    click(find<QPushButton>("versionSave_linux"));
    ASSERT_TRUE(waitUntil([&] { return snack().contains("abc") || snack().contains("kropkami"); }));
    EXPECT_EQ(find<QLabel>("versionVersion_linux_error")->text(), "Wersja to liczby rozdzielone kropkami, np. 1.3.5");
    EXPECT_FALSE(find<QLabel>("versionBuild_linux_error")->isVisible());
    EXPECT_FALSE(screen->errorText());
    EXPECT_TRUE(upserts.isEmpty());
    find<QLineEdit>("versionBuild_linux")->setText("1.5");
    find<QLineEdit>("versionVersion_linux")->setText("   ");
    root->resize(800, 600);
    root->findChild<Navigator *>()->resize(root->size());
    pump(50);
    find<QScrollArea>("versionsForms")->ensureWidgetVisible(find("versionBuild_linux_error"), 50, 120);
    pump(20);
    saveScreenshot(root.get(), "versions_field_errors_800x600_en");
    root->resize(1000, 1400);
    root->findChild<Navigator *>()->resize(root->size());

    // A save: one upsert on "platform", then the forms are read again.
    find<QLineEdit>("versionVersion_linux")->setText(" 1.5.0 ");
    find<QLineEdit>("versionBuild_linux")->setText("350");
    find<QLineEdit>("versionLink_linux")->setText("");
    find<QCheckBox>("versionForce_linux")->setChecked(true);
    versionRows = QJsonArray{
        QJsonObject{{"platform", "linux"}, {"latest_version", "1.5.0"}, {"build_number", 350}, {"force_update", true}}};
    const int reads = count("/rest/v1/app_versions");
    click(find<QPushButton>("versionSave_linux"));
    EXPECT_TRUE(screen->isSaving());
    EXPECT_FALSE(find<QPushButton>("versionSave_ios")->isEnabled()) << "one save at a time";
    ASSERT_TRUE(waitUntil([&] { return !screen->isSaving(); }));
    ASSERT_EQ(upserts.size(), 1);
    EXPECT_EQ(upserts.first().query("on_conflict"), "platform");
    const QJsonObject sent = QJsonDocument::fromJson(upserts.first().body).object();
    EXPECT_EQ(sent.value("platform"), "linux");
    EXPECT_EQ(sent.value("latest_version"), "1.5.0");
    EXPECT_EQ(sent.value("build_number"), 350);
    EXPECT_EQ(sent.value("force_update"), true);
    EXPECT_TRUE(sent.value("download_url").isNull());
    EXPECT_TRUE(sent.value("updated_at").toString().endsWith("Z"));
    EXPECT_GT(count("/rest/v1/app_versions"), reads + 1);
    EXPECT_EQ(snack(), "✅ Wersja linux została zapisana");
    EXPECT_FALSE(find<QLabel>("versionBuild_linux_error")->isVisible()) << "a passing save clears the messages";
}

} // namespace
