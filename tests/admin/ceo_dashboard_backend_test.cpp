// The growth dashboard against the local back end: an administrator counts every device seen
// today (signed-out ones included), the soft-deleted accounts and everyone's sign-ups; a member who
// opens the screen sees only their own devices and account row and a null breakdown, so the
// counts show 0. The server decides; the screen checks no role.
#include "features/admin/admin_ceo_dashboard_screen.h"

#include "core/detached.h"
#include "core/iso_date_time.h"
#include "supabase/file_session_storage.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"

#include "live_backend.h"
#include "test_support.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using supabase::SupabaseClient;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

constexpr auto kPassword = "correct horse 42";

class CeoDashboardBackend : public testing_support::LiveBackend {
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

        // A member with one device under two tokens seen now and an old device, a signed-out
        // device seen now, and a soft-deleted account.
        memberEmail = createConfirmedUser(kPassword);
        memberId = idOf(memberEmail);
        const QString backdated = formatIsoDateTime(QDateTime::currentDateTimeUtc().addDays(-2));
        runTask(service->from("users_auth")
                    .update(QJsonObject{{"created_at", backdated}, {"membership_status", "premium"}})
                    .eq("id", memberId)
                    .execute());
        const QString tag = unique("ceo");
        memberDevice = tag + "-member";
        anonDevice = tag + "-anon";
        oldDevice = tag + "-old";
        const QString now = formatIsoDateTime(QDateTime::currentDateTimeUtc());
        const QString longAgo = formatIsoDateTime(QDateTime::currentDateTimeUtc().addDays(-3));
        const auto device = [&](const QJsonValue &user, const QString &id, const QString &token, const QString &seen) {
            return QJsonObject{{"user_id", user},
                               {"device_id", id},
                               {"device_token", QString(tag + token)},
                               {"is_active", true},
                               {"last_seen_at", seen}};
        };
        runTask(service->from("push_tokens")
                    .insert(QJsonArray{
                        device(memberId, memberDevice, "-t1", now), device(memberId, memberDevice, "-t2", now),
                        device(memberId, oldDevice, "-t3", longAgo), device(QJsonValue::Null, anonDevice, "-t4", now)})
                    .execute());
        const QString deletedId = idOf(createConfirmedUser(kPassword));
        runTask(service->from("users_auth")
                    .update(QJsonObject{{"status", "DELETED"}, {"deleted_at", now}})
                    .eq("id", deletedId)
                    .execute());
    }
    void TearDown() override {
        root.reset();
        testing_support::pump(20);
        if (service && !anonDevice.isEmpty())
            runTask(service->from("push_tokens")
                        .remove()
                        .inList("device_id", QStringList{memberDevice, anonDevice, oldDevice})
                        .execute());
        if (SupabaseClient::isInitialized() && SupabaseClient::instance().auth().currentUser())
            runTask(SupabaseClient::instance().auth().signOut());
    }

    QString idOf(const QString &email) {
        const auto row = runTask(service->from("users_auth").select("id").eq("email", email).single().execute()).row();
        return row ? row->value("id").toString() : QString();
    }
    void signIn(const QString &email) {
        runTask(SupabaseClient::instance().auth().signInWithPassword(email, kPassword));
    }
    QString signInAsNewAdministrator() {
        const QString email = createConfirmedUser(kPassword);
        runTask(service->from("users_auth").update(QJsonObject{{"is_admin", true}}).eq("id", idOf(email)).execute());
        signIn(email);
        return email;
    }
    // The caller's view of this test's devices.
    QStringList visibleDevices() {
        QStringList ids;
        for (const QJsonObject &row : runTask(SupabaseClient::instance()
                                                  .from("push_tokens")
                                                  .select("device_id")
                                                  .inList("device_id", QStringList{memberDevice, anonDevice, oldDevice})
                                                  .order("device_token")
                                                  .execute())
                                          .rows())
            ids.append(row.value("device_id").toString());
        return ids;
    }
    AdminCeoDashboardScreen *open(int days) {
        root = std::make_unique<QWidget>();
        root->resize(1000, 900);
        auto *navigator = new Navigator(root.get());
        navigator->resize(root->size());
        root->show();
        auto *screen = new AdminCeoDashboardScreen;
        runDetached(ignore(navigator->push(screen)));
        [&] {
            ASSERT_TRUE(waitUntil([&] { return !screen->state().loading; }, 15000));
        }();
        if (days != screen->state().selectedDays) {
            screen->selectRange(days);
            [&] {
                ASSERT_TRUE(waitUntil([&] { return !screen->state().loading; }, 15000));
            }();
        }
        return screen;
    }
    static QCoro::Task<> ignore(QCoro::Task<QVariant> task) { co_await task; }
    static const ceo_dashboard::DailySignupData *dayOf(const AdminCeoDashboardScreen *screen, QDate date) {
        for (const auto &day : screen->state().daily)
            if (day.date.date() == date)
                return &day;
        return nullptr;
    }

    std::unique_ptr<SupabaseClient> service;
    std::unique_ptr<QWidget> root;
    QString memberEmail, memberId, memberDevice, anonDevice, oldDevice;
};

} // namespace

TEST_F(CeoDashboardBackend, AnAdministratorCountsEveryonesDevicesAndAccounts) {
    signInAsNewAdministrator();
    EXPECT_EQ(visibleDevices(), (QStringList{memberDevice, memberDevice, oldDevice, anonDevice}))
        << "administrators read every device row";

    AdminCeoDashboardScreen *screen = open(7);
    const auto &state = screen->state();
    ASSERT_FALSE(state.error.has_value()) << state.error->toStdString();
    EXPECT_GE(state.activeToday, 2) << "the member's device once and the signed-out one";
    EXPECT_GE(state.anon, 1);
    EXPECT_GE(state.premium, 1);
    EXPECT_GE(state.deleted, 1);
    EXPECT_EQ(state.total, state.anon + state.free + state.premium);
    ASSERT_EQ(state.daily.size(), 7);
    const auto *backdated = dayOf(screen, QDate::currentDate().addDays(-2));
    ASSERT_TRUE(backdated);
    EXPECT_GE(backdated->premiumSignups, 1) << "the member's sign-up two days ago, premium";
}

TEST_F(CeoDashboardBackend, AMemberSeesOnlyTheirOwnDevicesAndNoBreakdown) {
    signIn(memberEmail);
    EXPECT_EQ(visibleDevices(), (QStringList{memberDevice, memberDevice, oldDevice}))
        << "a member reads their own device rows only";

    AdminCeoDashboardScreen *screen = open(7);
    const auto &state = screen->state();
    ASSERT_FALSE(state.error.has_value()) << state.error->toStdString();
    EXPECT_EQ(state.activeToday, 1) << "their one device seen today, under two tokens";
    EXPECT_EQ(state.anon, 0);
    EXPECT_EQ(state.free, 0);
    EXPECT_EQ(state.premium, 0);
    EXPECT_EQ(state.total, 0);
    EXPECT_EQ(state.deleted, 0) << "no other account row is readable";
    const auto *own = dayOf(screen, QDate::currentDate().addDays(-2));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->premiumSignups, 1) << "only their own sign-up";
    EXPECT_EQ(ceo_dashboard::signupsOf(state.daily), 1);
}
