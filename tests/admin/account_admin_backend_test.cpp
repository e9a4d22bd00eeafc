// The account tools against the local back end: "admin-list-users" and "account-restore" for an
// administrator (they work) and for a member (refused, nothing changed), the restore's refusals
// (a live account, an address in use, a short password), the restored member signing in with the
// password exactly as sent, the kept address of a deleted account and who may write it, the
// version upsert refused to a member, and the user list and the deleted accounts driven end to end.
#include "features/admin/admin_deleted_accounts_screen.h"
#include "features/admin/admin_user_management_screen.h"

#include "core/detached.h"
#include "supabase/backend_error.h"
#include "supabase/file_session_storage.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"

#include "live_backend.h"
#include "test_support.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using supabase::BackendError;
using supabase::SupabaseClient;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

constexpr auto kPassword = "correct horse 42";
constexpr int kLong = 15000;

struct Account {
    QString id;
    QString email;
    std::unique_ptr<SupabaseClient> client;
};

class AccountToolsBackend : public testing_support::LiveBackend {
protected:
    void SetUp() override {
        LiveBackend::SetUp();
        if (IsSkipped())
            return;
        if (!SupabaseClient::isInitialized()) {
            static QTemporaryDir sessions;
            supabase::ClientOptions options;
            options.sessionStorage = std::make_shared<supabase::FileSessionStorage>(sessions.filePath("s.json"));
            runTask(SupabaseClient::initialize(env.url, env.anonKey, options));
        }
        service = makeServiceClient();
    }
    void TearDown() override {
        root.reset();
        testing_support::pump(20);
        QLocale::setDefault(QLocale(QLocale::English));
        if (SupabaseClient::isInitialized() && SupabaseClient::instance().auth().currentUser())
            runTask(SupabaseClient::instance().auth().signOut());
    }

    Account account(bool admin) {
        Account a;
        a.email = createConfirmedUser(kPassword);
        a.client = makeClient(dir.filePath(unique("session") + ".json"));
        const auto session = runTask(a.client->auth().signInWithPassword(a.email, kPassword));
        a.id = session.user ? session.user->id : QString();
        if (admin)
            runTask(service->from("users_auth").update(QJsonObject{{"is_admin", true}}).eq("id", a.id).execute());
        return a;
    }
    // A member who deleted their own account.
    Account deletedMember() {
        Account a = account(false);
        const auto answer = runTask(a.client->functions().invoke("account-delete"));
        EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
        return a;
    }
    QJsonObject row(const QString &id) {
        return runTask(service->from("users_auth")
                           .select("email, real_email, status, deleted_at")
                           .eq("id", id)
                           .maybeSingle()
                           .execute())
            .row()
            .value_or(QJsonObject());
    }
    supabase::FunctionResponse restore(SupabaseClient &client, const QString &id, const QString &email,
                                       const QString &password) {
        const QJsonObject body = AdminDeletedAccountsScreen::restoreBody(id, email, password);
        return runTask(client.functions().invoke("account-restore", body));
    }
    bool signsIn(const QString &email, const QString &password) {
        auto client = makeClient(dir.filePath(unique("probe") + ".json"));
        try {
            runTask(client->auth().signInWithPassword(email, password));
            return true;
        } catch (const BackendError &) {
            return false;
        }
    }

    template <typename Screen> Screen *open(const char *language) {
        root = std::make_unique<QWidget>();
        root->resize(1000, 860);
        QLocale::setDefault(QLocale(QString::fromLatin1(language)));
        root->setLocale(QLocale(QString::fromLatin1(language)));
        auto *navigator = new Navigator(root.get());
        navigator->resize(root->size());
        root->show();
        auto *screen = new Screen;
        runDetached(ignore(navigator->push(screen)));
        waitUntil([&] { return screen->isVisible(); });
        return screen;
    }
    static QCoro::Task<> ignore(QCoro::Task<QVariant> task) { co_await task; }
    template <typename T = QWidget> T *find(const QString &name) const { return root->findChild<T *>(name); }
    QString snack() const {
        SnackBar *bar = SnackBar::current(root.get());
        return bar ? bar->text() : QString();
    }

    std::unique_ptr<QWidget> root;
    std::unique_ptr<SupabaseClient> service;
};

} // namespace

TEST_F(AccountToolsBackend, TheUserListIsForAdministratorsOnlyNewestFirst) {
    Account admin = account(true);
    Account member = account(false);
    const auto listed = runTask(admin.client->functions().invoke("admin-list-users"));
    ASSERT_EQ(listed.status, 200) << listed.body.toStdString();
    const QList<QJsonObject> users = AdminUserManagementScreen::usersFromAnswer(listed.data, true);
    QStringList emails;
    for (const QJsonObject &u : users)
        emails << u.value("email").toString();
    ASSERT_TRUE(emails.contains(member.email));
    EXPECT_LT(emails.indexOf(member.email), emails.indexOf(admin.email)) << "the newer account first";
    const QJsonObject own = users.at(emails.indexOf(admin.email));
    EXPECT_EQ(own.value("is_admin"), true);
    for (const char *key : {"id", "email", "first_name", "last_name", "membership_status", "is_admin", "created_at"})
        EXPECT_TRUE(own.contains(QLatin1String(key))) << key;

    // A member and a signed-out caller are refused with the reason.
    const auto refused = runTask(member.client->functions().invoke("admin-list-users"));
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.data.toObject().value("ok"), false);
    EXPECT_FALSE(refused.data.toObject().value("error").toString().isEmpty());
    auto anonymous = makeClient(dir.filePath(unique("anon") + ".json"));
    const int anonymousStatus = runTask(anonymous->functions().invoke("admin-list-users")).status;
    EXPECT_TRUE(anonymousStatus == 401 || anonymousStatus == 403) << anonymousStatus;
    // The fallback's table read shows a member only their own row.
    const auto ownRows = runTask(member.client->from("users_auth").select("id").range(0, 999).execute()).rows();
    ASSERT_EQ(ownRows.size(), 1);
    EXPECT_EQ(ownRows.first().value("id").toString(), member.id);
}

TEST_F(AccountToolsBackend, RestoreIsRefusedToMembersAndForLiveAccountsUsedAddressesAndShortPasswords) {
    Account admin = account(true);
    Account member = account(false);
    Account gone = deletedMember();
    const QJsonObject deleted = row(gone.id);
    EXPECT_EQ(deleted.value("status"), "DELETED");
    EXPECT_EQ(deleted.value("real_email").toString(), gone.email) << "the address at the deletion is kept";

    const QString fresh = freshEmail();
    const struct {
        const char *what;
        SupabaseClient *caller;
        QString id;
        QString email;
        QString password;
        int status;
    } cases[] = {
        {"a member", member.client.get(), gone.id, fresh, "new password 1", 403},
        {"a live account", admin.client.get(), member.id, fresh, "new password 1", 409},
        {"an address in use", admin.client.get(), gone.id, member.email.toUpper(), "new password 1", 409},
        {"a 7-character password", admin.client.get(), gone.id, fresh, "1234567", 400},
        {"no address", admin.client.get(), gone.id, "not-an-address", "new password 1", 400},
        {"no account id", admin.client.get(), "'; drop table users_auth; --", fresh, "new password 1", 400},
        {"an unknown account", admin.client.get(), "00000000-0000-4000-8000-00000000dead", fresh, "new password 1",
         404},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto answer = restore(*c.caller, c.id, c.email, c.password);
        EXPECT_EQ(answer.status, c.status) << answer.body.toStdString();
        EXPECT_EQ(answer.data.toObject().value("ok"), false);
        EXPECT_FALSE(answer.data.toObject().value("error").toString().isEmpty());
        EXPECT_EQ(row(gone.id), deleted) << "nothing changed";
    }
    EXPECT_EQ(row(member.id).value("status"), "ACTIVE");
    EXPECT_EQ(row(member.id).value("email").toString(), member.email);
    EXPECT_FALSE(signsIn(gone.email, kPassword)) << "still deleted";
    // A body that is no object at all.
    const auto nothing = runTask(admin.client->functions().invoke("account-restore", QJsonValue(QJsonValue::Null)));
    EXPECT_EQ(nothing.status, 400) << nothing.body.toStdString();
}

TEST_F(AccountToolsBackend, ARestoredMemberSignsInWithTheNewAddressAndThePasswordAsSent) {
    Account admin = account(true);
    Account gone = deletedMember();
    const QString fresh = freshEmail();
    const QString password = QStringLiteral("  spaced pass  ");
    const auto answer =
        restore(*admin.client, gone.id, QStringLiteral("  ") + fresh.toUpper() + QStringLiteral(" "), password);
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    EXPECT_EQ(answer.data.toObject(), QJsonObject({{"ok", true}}));
    const QJsonObject live = row(gone.id);
    EXPECT_EQ(live.value("status"), "ACTIVE");
    EXPECT_TRUE(live.value("deleted_at").isNull());
    EXPECT_EQ(live.value("email").toString(), fresh.toLower());
    EXPECT_TRUE(live.value("real_email").isNull()) << "a live row holds no kept address";

    EXPECT_TRUE(signsIn(fresh, password));
    EXPECT_FALSE(signsIn(fresh, password.trimmed())) << "the password is not trimmed";
    EXPECT_FALSE(signsIn(gone.email, kPassword)) << "the old address and password are gone";
    // A second restore finds a live account.
    EXPECT_EQ(restore(*admin.client, gone.id, freshEmail(), password).status, 409);
}

TEST_F(AccountToolsBackend, MembersCannotWriteTheKeptAddressOrTheVersions) {
    Account member = account(false);
    runTask(member.client->from("users_auth")
                .update(QJsonObject{{"real_email", "forged@x.pl"}, {"first_name", "Ola"}})
                .eq("id", member.id)
                .execute());
    EXPECT_TRUE(row(member.id).value("real_email").isNull());

    const QString platform = unique("platform");
    const QJsonObject version{{"platform", platform},
                              {"latest_version", "9.9.9"},
                              {"build_number", 999},
                              {"force_update", true},
                              {"download_url", QJsonValue::Null}};
    QString code = "no error";
    try {
        runTask(member.client->from("app_versions").upsert(version, "platform").execute());
    } catch (const BackendError &e) {
        code = e.code();
    }
    EXPECT_EQ(code, "42501");
    EXPECT_TRUE(runTask(service->from("app_versions").select().eq("platform", platform).execute()).rows().isEmpty());

    Account admin = account(true);
    runTask(admin.client->from("app_versions").upsert(version, "platform").execute());
    EXPECT_EQ(runTask(service->from("app_versions").select("build_number").eq("platform", platform).execute())
                  .rows()
                  .value(0)
                  .value("build_number"),
              999);
    runTask(service->from("app_versions").remove().eq("platform", platform).execute());
}

TEST_F(AccountToolsBackend, TheServiceMarkingAnAccountDeletedKeepsItsAddressUntilItIsLive) {
    Account member = account(false);
    runTask(service->from("users_auth").update(QJsonObject{{"status", "DELETED"}}).eq("id", member.id).execute());
    EXPECT_EQ(row(member.id).value("real_email").toString(), member.email);
    // The row's own address gone, the auth user's is kept.
    Account other = account(false);
    runTask(service->from("users_auth")
                .update(QJsonObject{{"email", QJsonValue::Null}, {"deleted_at", "2026-01-01T00:00:00Z"}})
                .eq("id", other.id)
                .execute());
    EXPECT_EQ(row(other.id).value("real_email").toString(), other.email);
    runTask(service->from("users_auth")
                .update(QJsonObject{{"status", "ACTIVE"}, {"deleted_at", QJsonValue::Null}})
                .eq("id", member.id)
                .execute());
    EXPECT_TRUE(row(member.id).value("real_email").isNull());
}

TEST_F(AccountToolsBackend, TheScreensListAndRestoreEndToEnd) {
    Account gone = deletedMember();
    const QString adminEmail = createConfirmedUser(kPassword);
    const auto session = runTask(SupabaseClient::instance().auth().signInWithPassword(adminEmail, kPassword));
    runTask(service->from("users_auth").update(QJsonObject{{"is_admin", true}}).eq("id", session.user->id).execute());

    auto *users = open<AdminUserManagementScreen>("pl");
    ASSERT_TRUE(waitUntil([&] { return !users->isLoading(); }, kLong));
    const QString usersError = users->errorText().value_or(QString());
    ASSERT_TRUE(usersError.isEmpty()) << usersError.toStdString();
    users->setSearchText(gone.email);
    EXPECT_EQ(users->shownUsers().size(), 1) << "the deleted account is listed too";

    auto *screen = open<AdminDeletedAccountsScreen>("en");
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }, kLong));
    EXPECT_TRUE(screen->hasRealEmailColumn()) << "the first read succeeds";
    EXPECT_FALSE(find("deletedMigrationWarning")->isVisible());
    QWidget *card = nullptr;
    for (QWidget *c : root->findChildren<QWidget *>("deletedCard"))
        if (c->isVisible() && c->property("accountId").toString() == gone.id)
            card = c;
    ASSERT_TRUE(card);
    QTest::mouseClick(card, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return find("deletedSheet") && find("deletedSheet")->isVisible(); }));
    EXPECT_EQ(find<QLineEdit>("deletedRestoreEmail")->text(), gone.email);
    const QString fresh = freshEmail();
    find<QLineEdit>("deletedRestoreEmail")->setText(fresh);
    QTest::keyClicks(find<QLineEdit>("deletedRestorePassword"), "Nowe-haslo-1");
    saveScreenshot(root.get(), "deleted_sheet_live_en");
    QTest::mouseClick(find<QPushButton>("deletedRestore"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !find("deletedSheet") && !snack().isEmpty(); }, kLong)) << snack().toStdString();
    EXPECT_EQ(snack(), "Account " + fresh + " has been restored!");
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }, kLong));
    for (const DeletedAccountModel &a : screen->accounts())
        EXPECT_NE(a.id, gone.id) << "no longer deleted";
    EXPECT_TRUE(signsIn(fresh, "Nowe-haslo-1"));
}
