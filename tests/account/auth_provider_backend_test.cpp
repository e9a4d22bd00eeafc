// The account provider against the local back end with real users: a stored session is restored
// at the next start with the server-made member id (whatever the user wrote into their own
// metadata), the account row is followed live, and sign-out ends the session on the server too.

#include "live_backend.h"
#include "tcp_proxy.h"

#include "providers/auth_provider.h"
#include "screens/animated_splash_screen.h"
#include "screens/root_router.h"
#include "toolkit/navigator.h"
#include "supabase/file_session_storage.h"
#include "supabase/http_transport.h"

#include "test_support.h"

#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

using namespace supabase;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

constexpr auto kPassword = "correct horse 42";

class AuthProviderLive : public testing_support::LiveBackend {
protected:
    void TearDown() override { SupabaseClient::dispose(); }

    // The process-wide client as start-up makes it, with its session in this test's file.
    void startClient(const QString &url = {}) {
        ClientOptions options;
        options.sessionStorage = std::make_shared<FileSessionStorage>(sessionFile());
        runTask(SupabaseClient::initialize(url.isEmpty() ? env.url : url, env.anonKey, options));
    }
    QString sessionFile() const { return dir.filePath(sessionName + QStringLiteral(".json")); }
    // A relay in front of the back end: stopping it is the back end going away.
    testing_support::TcpProxy &startProxy() {
        const QUrl upstream(env.url);
        proxy = std::make_unique<testing_support::TcpProxy>(QHostAddress(upstream.host()), quint16(upstream.port()));
        EXPECT_TRUE(proxy->start());
        return *proxy;
    }
    QString viaProxy() const {
        QUrl url(env.url);
        url.setPort(proxy->port());
        return url.toString();
    }
    std::unique_ptr<testing_support::TcpProxy> proxy;
    QString sessionName = QStringLiteral("session");

    // Signs a new user up in one "run" of the program and ends it; its session stays stored.
    QString signUpAndQuit(const QString &email, const QJsonObject &metadata) {
        startClient();
        const auto result = runTask(SupabaseClient::instance().auth().signUp(email, kPassword, metadata));
        EXPECT_TRUE(result.session.has_value()) << "the local back end hands out a session at sign-up";
        const QString id = result.user ? result.user->id : QString();
        SupabaseClient::dispose();
        return id;
    }

    QJsonObject accountRow(const QString &userId) {
        auto service = makeServiceClient();
        return runTask(service->from("users_auth").select().eq("id", userId).single().execute()).row().value_or(
            QJsonObject{});
    }

    // The status of a token renewal with this refresh token, sent by hand.
    int refreshStatus(const QString &refreshToken) {
        QNetworkAccessManager network;
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(env.url + QStringLiteral("/auth/v1/token?grant_type=refresh_token"));
        request.setHeader("apikey", env.anonKey.toUtf8());
        request.setHeader("Content-Type", "application/json");
        request.body = QJsonDocument(QJsonObject{{"refresh_token", refreshToken}}).toJson(QJsonDocument::Compact);
        return runTask(sendHttp(&network, request, BackendError::Source::Auth)).status;
    }

    testing_support::TemporaryPreferences prefs;
};

} // namespace

TEST_F(AuthProviderLive, ARestoredSessionCarriesTheServersMemberIdAndFollowsTheRow) {
    const QString email = freshEmail();
    // Users can write their own metadata, so a member id there must never be believed.
    const QString userId = signUpAndQuit(email, {{"first_name", "Ola"}, {"member_id", "FORGED-1"}});
    ASSERT_FALSE(userId.isEmpty());
    const QJsonObject row = accountRow(userId);
    const QString serverMemberId = row.value("member_id").toString();
    ASSERT_FALSE(serverMemberId.isEmpty());
    ASSERT_NE(serverMemberId, QStringLiteral("FORGED-1"));

    startClient();
    AuthProvider provider;
    runTask(provider.initialize());
    ASSERT_TRUE(provider.isLoggedIn());
    EXPECT_TRUE(provider.isInitialized());
    EXPECT_EQ(provider.memberId, serverMemberId);
    ASSERT_TRUE(provider.userProfile.has_value());
    EXPECT_EQ(provider.userProfile->memberId, serverMemberId);
    EXPECT_EQ(provider.userProfile->email, email.toLower());
    EXPECT_EQ(provider.userProfile->firstName, QStringLiteral("Ola"));
    EXPECT_FALSE(provider.userProfile->isAdmin);

    // A staff change to the row (here: made an administrator) reaches the profile live.
    ASSERT_TRUE(waitUntil([&] { return provider.hasMembershipStatusListener(); }));
    testing_support::pump(300);
    auto service = makeServiceClient();
    runTask(service->from("users_auth").update({{"is_admin", true}, {"first_name", "Aleksandra"}}).eq("id", userId)
                .execute());
    EXPECT_TRUE(waitUntil([&] {
        return provider.userProfile && provider.userProfile->isAdmin &&
               provider.userProfile->firstName == QStringLiteral("Aleksandra");
    }));
    EXPECT_EQ(provider.userProfile->memberId, serverMemberId);
}

TEST_F(AuthProviderLive, SignOutEndsTheSessionHereAndOnTheServer) {
    const QString userId = signUpAndQuit(freshEmail(), {});
    ASSERT_FALSE(userId.isEmpty());

    startClient();
    AuthProvider provider;
    runTask(provider.initialize());
    ASSERT_TRUE(provider.isLoggedIn());
    const QString refreshToken = SupabaseClient::instance().auth().currentSession()->refreshToken;
    ASSERT_FALSE(refreshToken.isEmpty());

    runTask(provider.signOut());
    EXPECT_FALSE(provider.isLoggedIn());
    EXPECT_FALSE(provider.userProfile.has_value());
    EXPECT_FALSE(provider.memberId.has_value());
    EXPECT_FALSE(provider.hasMembershipStatusListener());
    EXPECT_FALSE(SupabaseClient::instance().auth().currentSession().has_value());

    // The server has revoked the session: its refresh token no longer renews anything.
    EXPECT_EQ(refreshStatus(refreshToken), 400);

    // The next start finds nobody signed in.
    SupabaseClient::dispose();
    startClient();
    AuthProvider next;
    runTask(next.initialize());
    EXPECT_FALSE(next.isLoggedIn());
    EXPECT_FALSE(next.userProfile.has_value());
}

// At the next start the splash leads a member on to the main screen, or to the guard once staff
// have marked the account deleted.
TEST_F(AuthProviderLive, TheNextStartRoutesByTheAccountsStatus) {
    // Each member's last run left its session stored; then staff marked one account deleted.
    sessionName = "active";
    ASSERT_FALSE(signUpAndQuit(freshEmail(), {}).isEmpty());
    sessionName = "deleted";
    const QString deleted = signUpAndQuit(freshEmail(), {});
    ASSERT_FALSE(deleted.isEmpty());
    auto service = makeServiceClient();
    runTask(service->from("users_auth").update({{"status", "DELETED"}}).eq("id", deleted).execute());

    for (const auto &[name, route] : {std::pair{"active", "/main"}, std::pair{"deleted", "/guard"}}) {
        SCOPED_TRACE(name);
        sessionName = QString::fromLatin1(name);
        startClient();
        Navigator nav;
        nav.addRoute("/main", [](const QVariant &) { return new QWidget; });
        nav.addRoute("/guard", [](const QVariant &) { return new QWidget; });
        nav.resize(800, 600);
        nav.QWidget::show();
        nav.push(new RootRouter, "/");
        const QString expected = QString::fromLatin1(route);
        EXPECT_TRUE(waitUntil([&] { return nav.currentRoute() && nav.currentRoute()->name == expected; },
                              AnimatedSplashScreen::totalDurationMs() + 5000));
        SupabaseClient::dispose();
    }
}

// The member signs out while the back end cannot be reached: this device is signed out all the
// same, and the next start finds nobody signed in.
TEST_F(AuthProviderLive, SignOutWithTheBackEndStoppedLeavesNobodySignedInAtTheNextStart) {
    ASSERT_FALSE(signUpAndQuit(freshEmail(), {}).isEmpty());
    testing_support::TcpProxy &relay = startProxy();
    startClient(viaProxy());
    AuthProvider provider;
    runTask(provider.initialize());
    ASSERT_TRUE(provider.isLoggedIn());
    ASSERT_TRUE(provider.userProfile.has_value());

    relay.stop();
    runTask(provider.signOut());
    EXPECT_FALSE(provider.isLoggedIn());
    EXPECT_FALSE(provider.userProfile.has_value());
    EXPECT_FALSE(SupabaseClient::instance().auth().currentSession().has_value());

    SupabaseClient::dispose();
    ASSERT_TRUE(relay.start(relay.port()));
    startClient(viaProxy());
    AuthProvider next;
    runTask(next.initialize());
    EXPECT_FALSE(next.isLoggedIn());
}

// Start-up gave up waiting for the client: the provider initialised without it still follows
// the auth-state events once the client is ready.
TEST_F(AuthProviderLive, AProviderInitialisedBeforeTheClientFollowsItsEventsOnceReady) {
    AuthProvider provider;
    runTask(provider.initialize());
    ASSERT_TRUE(provider.isInitialized());
    EXPECT_FALSE(provider.followsAuthState());

    startClient();
    EXPECT_TRUE(provider.followsAuthState());
    runTask(SupabaseClient::instance().auth().signUp(freshEmail(), kPassword, {}));
    provider.memberId = QStringLiteral("mem_held");
    // Only a provider that hears the signed-out event lets go of the member it holds.
    runTask(SupabaseClient::instance().auth().signOut());
    EXPECT_TRUE(waitUntil([&] { return !provider.memberId.has_value(); }));
}

// A stored session without a member id whose account row cannot be read for want of a
// connection is not signed out "for safety": the read found nothing out. Once the back end is
// back, the member id is recovered.
TEST_F(AuthProviderLive, AMemberIdRecoveryWithoutAConnectionKeepsTheSession) {
    ASSERT_FALSE(signUpAndQuit(freshEmail(), {}).isEmpty());
    // An older session: its user carries no member id at all.
    QFile file(sessionFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QJsonObject user = stored.value("user").toObject();
    user.insert("app_metadata", QJsonObject{});
    user.insert("user_metadata", QJsonObject{});
    stored.insert("user", user);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(stored).toJson());
    file.close();

    testing_support::TcpProxy &relay = startProxy();
    startClient(viaProxy());
    ASSERT_TRUE(SupabaseClient::instance().auth().currentSession());
    relay.stop();

    AuthProvider provider;
    testing_support::LogCapture log;
    EXPECT_ANY_THROW(runTask(provider.restoreExistingSession()));
    EXPECT_FALSE(log.contains("❌ [AUTH_PROVIDER] Could not recover member_id -> signOut for safety"));
    EXPECT_TRUE(provider.isLoggedIn());
    EXPECT_TRUE(QFile::exists(sessionFile()));

    ASSERT_TRUE(relay.start(relay.port()));
    runTask(provider.restoreExistingSession());
    EXPECT_TRUE(provider.memberId.has_value());
    ASSERT_TRUE(provider.userProfile.has_value());
}
