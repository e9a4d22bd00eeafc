// The sign-in operations against a scripted back end on 127.0.0.1: the error mapping of the
// e-mail sign-in and its repair paths, the credential request's status handling and the
// single-flight rules of both sign-ins.

#include "fake_http_server.h"
#include "test_support.h"

#include "core/app_paths.h"
#include "core/env_loader.h"
#include "features/auth/auth_completer.h"
#include "features/auth/device_sign_in_store.h"
#include "providers/auth_provider.h"
#include "supabase/file_session_storage.h"
#include "supabase/supabase_client.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

using supabase::SupabaseClient;
using testing_support::FakeHttpServer;
using testing_support::LogCapture;
using testing_support::runTask;

namespace {

using Reply = FakeHttpServer::Reply;
using Request = FakeHttpServer::Request;

const QString kAnonKey = QStringLiteral("anon-key-of-the-scripted-back-end");
const QByteArray kUserId = "5e55a000-0000-4000-8000-000000000001";

Reply json(int status, const QJsonObject &body) {
    return FakeHttpServer::json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

Reply authRefusal(const QString &message) {
    return json(400, {{"code", 400}, {"error_code", "x"}, {"msg", message}});
}

Reply session(const QString &email, const QString &refresh = QStringLiteral("refresh-token-secret-abcdef")) {
    return json(200, {{"access_token", "access-token-secret-abcdef"},
                      {"refresh_token", refresh},
                      {"token_type", "bearer"},
                      {"expires_in", 3600},
                      {"user", QJsonObject{{"id", QString::fromLatin1(kUserId)}, {"email", email}}}});
}

// The scripted back end: each test sets what the auth service and the functions answer; the
// table reads answer the account row the test holds.
struct Script {
    std::function<Reply(const QJsonObject &)> passwordGrant;
    std::function<Reply(const QJsonObject &)> refreshGrant;
    QHash<QString, std::function<Reply(const QJsonObject &)>> functions;
    std::optional<QJsonObject> accountRow;
};

class SignInTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new FakeHttpServer;
        assets = new QTemporaryDir;
        QFile env(assets->filePath(".env"));
        env.open(QIODevice::WriteOnly);
        const QString base = server->url().toString(QUrl::StripTrailingSlash);
        env.write(("SUPABASE_URL=" + base + "\nSUPABASE_ANON_KEY=" + kAnonKey + "\nSUPABASE_FUNCTIONS_BASE=" + base +
                   "/functions/v1\nENABLE_PUSH=false\n")
                      .toUtf8());
        env.close();
        AppPaths::setAssetsFolder(assets->path());
        loadEnv();
        supabase::ClientOptions options;
        options.persistSession = false;
        if (!SupabaseClient::isInitialized())
            runTask(SupabaseClient::initialize(base, kAnonKey, options));
    }
    static void loadEnv() {
        EnvLoader::setAllowLoopbackBackend(true);
        try {
            runTask(EnvLoader::initialize());
        } catch (const EnvError &) {
            // the other keys of a deployment are not needed here; the values stay readable
        }
    }
    static void TearDownTestSuite() {
        SupabaseClient::dispose();
        AppPaths::setAssetsFolder(QString());
        EnvLoader::resetForTesting();
        delete server;
        delete assets;
    }

    void SetUp() override {
        DeviceSignInStore::setStorage(std::make_shared<supabase::FileSessionStorage>(dir.filePath("device.json")));
        AuthProvider::signInWait() = [this](int ms) -> QCoro::Task<> {
            waits.append(ms);
            co_return;
        };
        AuthProvider::setAccountRowFeed({});
        server->setHandler([this](const Request &r) { return handle(r); });
        runTask(SupabaseClient::instance().auth().signOut());
    }
    void TearDown() override {
        runTask(SupabaseClient::instance().auth().signOut());
        AuthProvider::signInWait() = [](int) -> QCoro::Task<> {
            co_return;
        };
        AuthProvider::authGuardTimeoutMs = 30000;
        AuthProvider::signInRequestTimeoutMs = 30000;
    }

    Reply handle(const Request &r) {
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        const QString path = r.path();
        if (path == "/auth/v1/token" && r.query("grant_type") == "password")
            return script.passwordGrant ? script.passwordGrant(body) : authRefusal("Invalid login credentials");
        if (path == "/auth/v1/token" && r.query("grant_type") == "refresh_token")
            return script.refreshGrant ? script.refreshGrant(body) : authRefusal("Invalid Refresh Token");
        if (path == "/auth/v1/logout")
            return json(204, {});
        if (path.startsWith("/functions/v1/")) {
            const QString name = path.mid(14);
            calls.append(name);
            if (script.functions.contains(name))
                return script.functions.value(name)(body);
            return json(404, {{"error", "no such function"}});
        }
        if (path == "/rest/v1/users_auth" && r.method == "GET") {
            if (!script.accountRow)
                return FakeHttpServer::json(406, R"({"code":"PGRST116","message":"no rows"})");
            return json(200, *script.accountRow);
        }
        return FakeHttpServer::json(200, "[]");
    }

    AuthResult login(const QString &email, const QString &password) {
        return runTask(auth.loginWithEmailPassword(email, password));
    }

    static inline FakeHttpServer *server = nullptr;
    static inline QTemporaryDir *assets = nullptr;
    QTemporaryDir dir;
    Script script;
    QStringList calls;
    QList<int> waits;
    AuthProvider auth;
};

QJsonObject accountRow(const QJsonObject &extra = {}) {
    QJsonObject row{{"id", QString::fromLatin1(kUserId)}, {"member_id", "mem_5e55a000"}, {"email", "ann@example.com"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

// ---------------------------------------------------------------------------------------------
// E-mail sign-in

TEST_F(SignInTest, AuthRefusalsMapToTheirMessages) {
    struct Case {
        const char *backend;
        const char *expected;
    } cases[] = {
        {"Invalid login credentials", "Invalid email or password. Check your credentials and try again."},
        {"Email not confirmed", "Email not confirmed. Check your inbox."},
        {"email_not_confirmed for this user", "Email not confirmed. Check your inbox."},
        {"Too many requests: rate limit exceeded, try again later", "Too many login attempts. Please try again later."},
        {"over_request_rate_limit", "Too many login attempts. Please try again later."},
        {"User is banned", "Login error: User is banned"},
    };
    for (const Case &c : cases) {
        script.passwordGrant = [&](const QJsonObject &) {
            return authRefusal(c.backend);
        };
        const AuthResult result = login("ann@example.com", "secret-pass");
        EXPECT_FALSE(result.success) << c.backend;
        EXPECT_TRUE(result.isAuthError) << c.backend;
        EXPECT_FALSE(result.needsSync) << c.backend;
        EXPECT_EQ(result.message.value_or(""), c.expected) << c.backend;
        EXPECT_FALSE(auth._isAuthenticating);
        EXPECT_FALSE(auth._authInProgressFor);
    }
}

TEST_F(SignInTest, OnlyCredentialRefusalsTryTheRepairPaths) {
    struct Case {
        const char *backend;
        QStringList functions;
    } cases[] = {
        {"Invalid login credentials", {"auto-fix-auth-sync", "get_auth_email_by_real_email"}},
        {"User not found", {"auto-fix-auth-sync"}},
        {"Email not confirmed", {}},
    };
    for (const Case &c : cases) {
        calls.clear();
        script.passwordGrant = [&](const QJsonObject &) {
            return authRefusal(c.backend);
        };
        login("ann@example.com", "secret-pass");
        EXPECT_EQ(calls, c.functions) << c.backend;
    }
}

TEST_F(SignInTest, ASignInAnswerWithoutSessionIsAnUnexpectedErrorWithoutAuthFlag) {
    script.passwordGrant = [](const QJsonObject &) {
        return json(200, {{"user", QJsonObject{{"id", "x"}}}}); // no session in the answer
    };
    const AuthResult result = login("ann@example.com", "secret-pass");
    EXPECT_FALSE(result.success);
    EXPECT_FALSE(result.isAuthError);
    EXPECT_EQ(result.message.value_or(""), "An unexpected error occurred. Please try again later.");
}

TEST_F(SignInTest, RepairThatRecreatesTheRecordButStillRefusesAsksForAReset) {
    QJsonObject repairBody;
    script.functions["auto-fix-auth-sync"] = [&](const QJsonObject &body) {
        repairBody = body;
        return json(200, {{"repaired", true}});
    };
    const AuthResult result = login("  Ann@Example.com ", "secret-pass");
    EXPECT_EQ(result.message.value_or(""), "Your account has been restored. Reset your password to log in.");
    EXPECT_TRUE(result.isAuthError);
    EXPECT_EQ(repairBody, (QJsonObject{{"email", "ann@example.com"}})) << "trimmed and lower case";
    EXPECT_FALSE(calls.contains("get_auth_email_by_real_email"));
}

TEST_F(SignInTest, RepairThenRetrySignsIn) {
    bool repaired = false;
    script.functions["auto-fix-auth-sync"] = [&](const QJsonObject &) {
        repaired = true;
        return json(200, {});
    };
    script.passwordGrant = [&](const QJsonObject &) {
        return repaired ? session("ann@example.com") : authRefusal("Invalid login credentials");
    };
    script.accountRow = accountRow();
    const AuthResult result = login("ann@example.com", "secret-pass");
    EXPECT_TRUE(result.success) << result.message.value_or("").toStdString();
    EXPECT_FALSE(calls.contains("get_auth_email_by_real_email"));
}

TEST_F(SignInTest, TheLookUpSignsInUnderTheAuthAddress) {
    QStringList tried;
    script.passwordGrant = [&](const QJsonObject &body) {
        tried.append(body.value("email").toString());
        return body.value("email") == "legacy-7@auth.example.com" ? session("legacy-7@auth.example.com")
                                                                  : authRefusal("Invalid login credentials");
    };
    script.functions["get_auth_email_by_real_email"] = [](const QJsonObject &) {
        return json(200, {{"found", true}, {"auth_email", "legacy-7@auth.example.com"}});
    };
    script.accountRow = accountRow({{"is_admin", "true"}, {"first_name", ""}});
    LogCapture log;
    const AuthResult result = login("ann@example.com", "secret-pass");
    ASSERT_TRUE(result.success) << result.message.value_or("").toStdString();
    EXPECT_EQ(tried, (QStringList{"ann@example.com", "legacy-7@auth.example.com"}));
    ASSERT_TRUE(auth.userProfile);
    EXPECT_TRUE(auth.userProfile->isAdmin) << "the text \"true\" counts";
    EXPECT_FALSE(auth.userProfile->firstName) << "an empty name counts as none";
    EXPECT_EQ(auth.memberId.value_or(""), "mem_5e55a000");
    for (const QString &line : log.lines()) {
        EXPECT_FALSE(line.contains("secret-pass")) << line.toStdString();
        EXPECT_FALSE(line.contains("legacy-7")) << line.toStdString();
        EXPECT_FALSE(line.contains("token-secret")) << line.toStdString();
    }
}

TEST_F(SignInTest, LookUpAnswersThatDoNotLeadToASignIn) {
    const QJsonObject answers[] = {
        {{"found", false}},
        {{"found", true}, {"auth_email", "ANN@example.com"}},
        {{"found", true}},
        {},
    };
    for (const QJsonObject &answer : answers) {
        calls.clear();
        script.functions["get_auth_email_by_real_email"] = [&](const QJsonObject &) {
            return json(200, answer);
        };
        const AuthResult result = login("ann@example.com", "secret-pass");
        EXPECT_EQ(result.message.value_or(""), "Invalid email or password. Check your credentials and try again.")
            << QJsonDocument(answer).toJson().toStdString();
    }
}

TEST_F(SignInTest, ASecondSignInInTheSameTurnIsRefusedAndTheFirstGoesOn) {
    script.passwordGrant = [](const QJsonObject &) {
        return session("ann@example.com");
    };
    script.accountRow = accountRow({{"member_id", ""}});
    auto first = auth.loginWithEmailPassword("ann@example.com", "secret-pass");
    const AuthResult second = runTask(auth.loginWithEmailPassword("ann@example.com", "secret-pass"));
    EXPECT_EQ(second.message.value_or(""), "Login already in progress. Please wait.");
    EXPECT_TRUE(second.isAuthError);
    EXPECT_TRUE(auth._isAuthenticating) << "the running sign-in keeps its state";
    const AuthResult result = runTask(std::move(first));
    EXPECT_TRUE(result.success);
    EXPECT_EQ(auth.memberId.value_or(""), "mem_5e55a000") << "an empty member id gives the default one";
    EXPECT_FALSE(auth._isAuthenticating);
}

// ---------------------------------------------------------------------------------------------
// Member id: the credential request

TEST_F(SignInTest, CredentialRequestStatuses) {
    struct Case {
        const char *name;
        std::function<Reply()> reply;
        bool success, isAuthError, needsSync;
        QString message;
        int requests;
        QList<int> waits;
    } cases[] = {
        {"200",
         [] {
             return json(200, {{"refresh_token", "r"}});
         },
         true,
         false,
         false,
         {},
         1,
         {}},
        {"400",
         [] {
             return json(400, {{"error", "bad"}});
         },
         false,
         true,
         false,
         "bad",
         1,
         {}},
        {"401 prefers userMessage",
         [] {
             return json(401, {{"error", "e"}, {"userMessage", "Sign in again."}});
         },
         false,
         true,
         false,
         "Sign in again.",
         1,
         {}},
        {"403 without message",
         [] { return json(403, {}); },
         false,
         true,
         false,
         "Authorization error. Please try again.",
         1,
         {}},
        {"404",
         [] {
             return json(404, {{"error", "User not found"}});
         },
         false,
         false,
         true,
         "User not found. Syncing with Memberstack...",
         1,
         {}},
        {"500 with userMessage",
         [] {
             return json(500, {{"userMessage", "Back end down."}});
         },
         false,
         false,
         false,
         "Back end down.",
         3,
         {500, 1000}},
        {"503",
         [] { return json(503, {}); },
         false,
         false,
         false,
         "Connection or server problem. Please try again later.",
         3,
         {500, 1000}},
        {"not JSON",
         [] { return FakeHttpServer::json(200, "<html>"); },
         false,
         false,
         false,
         "Invalid server response. Please try again later.",
         3,
         {500, 1000}},
        {"dropped",
         [] {
             Reply r;
             r.drop = true;
             return r;
         },
         false,
         false,
         false,
         "There seems to be a problem with your internet. Check your connection and try again. If the problem "
         "persists, try changing networks (different Wi-Fi or mobile data).",
         0,
         {1000, 2000}}, // the network layer may resend a dropped request by itself

    };
    for (const Case &c : cases) {
        calls.clear();
        waits.clear();
        script.functions["get_user_token"] = [&](const QJsonObject &) {
            return c.reply();
        };
        const AuthResult result = runTask(auth.robustLogin(kAnonKey, "mem_abc"));
        EXPECT_EQ(result.success, c.success) << c.name;
        EXPECT_EQ(result.isAuthError, c.isAuthError) << c.name;
        EXPECT_EQ(result.needsSync, c.needsSync) << c.name;
        if (!c.success)
            EXPECT_EQ(result.message.value_or(""), c.message) << c.name;
        if (c.requests)
            EXPECT_EQ(calls.count("get_user_token"), c.requests) << c.name;
        EXPECT_EQ(waits, c.waits) << c.name;
    }
}

TEST_F(SignInTest, TheCredentialRequestCarriesThePublicKeyAndThisDevicesToken) {
    runTask(DeviceSignInStore::save({"mem_abc", "device-token-secret-1"}));
    script.functions["get_user_token"] = [](const QJsonObject &) {
        return json(401, {});
    };
    runTask(auth.robustLogin(kAnonKey, "mem_abc"));
    const auto lastTokenRequest = [] {
        for (qsizetype i = server->requests().size() - 1; i >= 0; --i)
            if (server->requests().at(i).path().endsWith("/get_user_token"))
                return server->requests().at(i);
        return Request();
    };
    const Request sent = lastTokenRequest();
    EXPECT_EQ(sent.header("apikey"), kAnonKey.toUtf8());
    EXPECT_EQ(sent.header("Authorization"), "Bearer " + kAnonKey.toUtf8());
    EXPECT_EQ(QJsonDocument::fromJson(sent.body).object(),
              (QJsonObject{{"member_id", "mem_abc"}, {"device_token", "device-token-secret-1"}}));

    // another member's token is not sent
    runTask(auth.robustLogin(kAnonKey, "mem_other"));
    EXPECT_EQ(QJsonDocument::fromJson(lastTokenRequest().body).object(), (QJsonObject{{"member_id", "mem_other"}}));
}

TEST_F(SignInTest, ADeletedAccountIsRaisedWithItsMessage) {
    struct Case {
        QJsonObject body;
        QString message;
    } cases[] = {
        {{{"code", "ACCOUNT_DELETED"}}, "This account has been deleted. Please register again."},
        {{{"code", "ACCOUNT_DELETED"}, {"details", QJsonObject{{"message", "Gone."}}}}, "Gone."},
        {{{"code", "ACCOUNT_DELETED"}, {"error", "Deleted here."}}, "Deleted here."},
    };
    for (const Case &c : cases) {
        script.functions["get_user_token"] = [&](const QJsonObject &) {
            return json(403, c.body);
        };
        try {
            runTask(auth.robustLogin(kAnonKey, "mem_abc"));
            ADD_FAILURE() << "no exception";
        } catch (const AccountDeletedException &e) {
            EXPECT_EQ(e.message(), c.message);
        }
        const AuthResult result = runTask(auth.authenticateWithMemberId("mem_abc"));
        EXPECT_EQ(result.message.value_or(""), c.message);
        EXPECT_TRUE(result.isAuthError);
    }
}

TEST_F(SignInTest, LastAttemptErrorsAreClassifiedByTheirText) {
    // A missing functions address is an error of the attempt itself, classified on the last one.
    EnvLoader::resetForTesting();
    const AuthResult result = runTask(auth.robustLogin(kAnonKey, "mem_abc"));
    loadEnv();
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message.value_or(""), "An error occurred during login. Please try again.");
    EXPECT_EQ(waits, (QList<int>{500, 1000}));
}

// ---------------------------------------------------------------------------------------------
// Member id: the whole sign-in

TEST_F(SignInTest, AnEmptyMemberIdIsRefusedAtOnce) {
    const AuthResult result = runTask(auth.authenticateWithMemberId(""));
    EXPECT_EQ(result.message.value_or(""), "Missing member_id");
    EXPECT_TRUE(result.isAuthError);
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(SignInTest, TwoCallsForOneMemberShareOneRequestAndOneResult) {
    script.functions["get_user_token"] = [](const QJsonObject &) {
        return json(200, {{"refresh_token", "device-session-refresh-abcdef"}, {"device_token", "next-device-token"}});
    };
    script.refreshGrant = [](const QJsonObject &body) {
        return body.value("refresh_token") == "device-session-refresh-abcdef" ? session("ann@example.com")
                                                                              : authRefusal("Invalid Refresh Token");
    };
    auto first = auth.authenticateWithMemberId("mem_abc");
    auto second = auth.authenticateWithMemberId("mem_abc");
    const AuthResult a = runTask(std::move(first));
    const AuthResult b = runTask(std::move(second));
    EXPECT_TRUE(a.success) << a.message.value_or("").toStdString();
    EXPECT_TRUE(b.success);
    EXPECT_EQ(calls.count("get_user_token"), 1);
    EXPECT_TRUE(SupabaseClient::instance().auth().currentSession());
    EXPECT_FALSE(auth._isAuthenticating);
    EXPECT_FALSE(auth._pendingMemberId);
    EXPECT_FALSE(auth._authCompleter);
    const auto stored = runTask(DeviceSignInStore::load());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->deviceToken, "next-device-token") << "the used token is replaced";
    LogCapture log;
    for (const QString &line : log.lines()) {
        EXPECT_FALSE(line.contains("device-session-refresh")) << line.toStdString();
        EXPECT_FALSE(line.contains("next-device-token")) << line.toStdString();
        EXPECT_FALSE(line.contains("access-token-secret")) << line.toStdString();
    }
}

TEST_F(SignInTest, ACallForAnotherMemberTakesTheGuardOver) {
    script.functions["get_user_token"] = [](const QJsonObject &) {
        return json(401, {{"error", "no proof"}});
    };
    auto first = auth.authenticateWithMemberId("mem_one");
    auto second = auth.authenticateWithMemberId("mem_two");
    EXPECT_EQ(auth._activeAuthMemberId.value_or(""), "mem_two");
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(calls.count("get_user_token"), 2);
}

TEST_F(SignInTest, AStaleGuardIsClearedAndANewSignInStarts) {
    auth._authCompleter = std::make_shared<AuthCompleter>();
    auth._activeAuthMemberId = QStringLiteral("mem_abc");
    auth._authGuardTimer = std::make_unique<QTimer>(); // exists, not running: it has fired
    auth._isAuthenticating = true;
    script.functions["get_user_token"] = [](const QJsonObject &) {
        return json(401, {{"error", "no proof"}});
    };
    LogCapture log;
    const AuthResult result = runTask(auth.authenticateWithMemberId("mem_abc"));
    EXPECT_EQ(result.message.value_or(""), "no proof");
    EXPECT_EQ(calls.count("get_user_token"), 1);
    EXPECT_TRUE(log.contains("Guard timeout expired - clearing stale guard"));
}

TEST_F(SignInTest, JoinersGetTheTimeOutWhenTheGuardFires) {
    AuthProvider::authGuardTimeoutMs = 50;
    script.functions["get_user_token"] = [](const QJsonObject &) {
        Reply r;
        r.never = true;
        return r;
    };
    AuthProvider::signInRequestTimeoutMs = 400;
    auto first = auth.authenticateWithMemberId("mem_abc");
    auto joined = auth.authenticateWithMemberId("mem_abc");
    const AuthResult j = runTask(std::move(joined));
    EXPECT_EQ(j.message.value_or(""), "Login timeout. Please try again.");
    const AuthResult own = runTask(std::move(first));
    EXPECT_EQ(own.message.value_or(""), "Connection timed out. Check your internet and try again.")
        << "the sign-in itself goes on to its own end";
}

TEST_F(SignInTest, UnknownMemberIsSyncedOnceAndRetriedOnce) {
    struct Case {
        const char *name;
        int syncStatus;
        QJsonObject syncBody;
        int tokenRequests;
    } cases[] = {
        {"sync succeeds, still unknown", 200, {{"success", true}}, 2},
        {"sync reports failure", 200, {{"success", false}}, 1},
        {"member unknown outside", 404, {{"success", false}}, 1},
        {"sync refused", 401, {{"error", "no proof"}}, 1},
    };
    for (const Case &c : cases) {
        calls.clear();
        script.functions["get_user_token"] = [](const QJsonObject &) {
            return json(404, {{"error", "User not found"}});
        };
        script.functions["sync_member"] = [&](const QJsonObject &) {
            return json(c.syncStatus, c.syncBody);
        };
        const AuthResult result = runTask(auth.authenticateWithMemberId("mem_abc"));
        EXPECT_EQ(result.message.value_or(""), "User not found. Please try registering again.") << c.name;
        EXPECT_TRUE(result.isAuthError) << c.name;
        EXPECT_EQ(calls.count("sync_member"), 1) << c.name;
        EXPECT_EQ(calls.count("get_user_token"), c.tokenRequests) << c.name;
        EXPECT_EQ(auth.memberId.value_or(""), "mem_abc") << "kept after a failure";
        EXPECT_FALSE(auth._isAuthenticating) << c.name;
    }
}

// A fault while the failure itself is worked out (here the member copy) still ends the sign-in with a
// result of its own, and leaves no sign-in in progress.
TEST_F(SignInTest, AFaultWhileWorkingOutTheFailureEndsInAnAuthenticationError) {
    script.functions["get_user_token"] = [](const QJsonObject &) {
        return json(404, {{"error", "User not found"}});
    };
    auth.setMemberSyncForTesting([](QString) -> QCoro::Task<bool> {
        throw std::runtime_error("member store unreadable");
        co_return false;
    });
    LogCapture log;
    const AuthResult result = runTask(auth.authenticateWithMemberId("mem_abc"));
    auth.setMemberSyncForTesting({});
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message.value_or(""), "Authentication error: member store unreadable");
    EXPECT_FALSE(result.isAuthError);
    EXPECT_FALSE(result.needsSync);
    EXPECT_TRUE(log.contains("❌ [AUTH_PROVIDER] Error in authentication: member store unreadable"));
    EXPECT_FALSE(auth._isAuthenticating);
    EXPECT_FALSE(auth._authInProgressFor.has_value());
    // Nothing is left to join: the next sign-in runs anew.
    script.functions["get_user_token"] = [](const QJsonObject &) {
        return json(401, {{"error", "e"}, {"userMessage", "Sign in again."}});
    };
    EXPECT_EQ(runTask(auth.authenticateWithMemberId("mem_abc")).message.value_or(""), "Sign in again.");
}

TEST_F(SignInTest, CredentialAnswersWithoutAnythingToSignInWith) {
    const QJsonObject answers[] = {
        {{"user", QJsonObject{{"fake_email", " "}, {"fake_password", "p"}}}},
        {{"ok", true}},
    };
    for (const QJsonObject &answer : answers) {
        script.functions["get_user_token"] = [&](const QJsonObject &) {
            return json(200, answer);
        };
        const AuthResult result = runTask(auth.authenticateWithMemberId("mem_abc"));
        EXPECT_EQ(result.message.value_or(""), "EF returned empty login credentials (email/pass).");
        EXPECT_FALSE(result.isAuthError);
    }
}

// ---------------------------------------------------------------------------------------------
// Avatar helpers

TEST_F(SignInTest, AvatarContentTypesAndCacheBust) {
    EXPECT_EQ(AuthProvider::avatarContentType("/tmp/me.JPG"), "image/jpeg");
    EXPECT_EQ(AuthProvider::avatarContentType("/tmp/me.webp"), "image/webp");
    EXPECT_EQ(AuthProvider::avatarContentType("/tmp/me"), "image/png");
    EXPECT_EQ(AuthProvider::avatarContentType("/tmp/me.unknownext"), "image/png");
    EXPECT_TRUE(
        AuthProvider::withCacheBust("http://x/a.png").contains(QRegularExpression(R"(^http://x/a\.png\?t=\d+$)")));
    EXPECT_TRUE(AuthProvider::withCacheBust("http://x/a.png?v=1").contains(QRegularExpression(R"(\?v=1&t=\d+$)")));
}

TEST_F(SignInTest, AFailingUploadFunctionIsCalledThreeTimesWithoutPauses) {
    QFile file(dir.filePath("avatar.png"));
    file.open(QIODevice::WriteOnly);
    file.write("\x89PNG\r\n\x1a\n-pixels");
    file.close();
    auth.memberId = QStringLiteral("mem_abc");
    auth.userProfile = auth::UserProfile{"mem_abc", "ann@example.com", {}, {}, {}, {}, false};
    script.functions["upload_avatar"] = [](const QJsonObject &) {
        return json(200, {{"url", "x"}});
    };
    EXPECT_FALSE(runTask(auth.uploadAvatar(file.fileName())));
    EXPECT_EQ(calls.count("upload_avatar"), 3);
    EXPECT_TRUE(waits.isEmpty());
}

} // namespace
