// Sign-in against the local back end: the login screen, the look-up of another sign-in address,
// the member-id sign-in of a device that signed in before (and its refusal without that proof),
// the member sync and the avatar upload.

#include "live_backend.h"
#include "test_support.h"

#include "core/app_paths.h"
#include "core/env_loader.h"
#include "core/preferences.h"
#include "features/auth/device_sign_in_store.h"
#include "features/auth/login_screen.h"
#include "features/onboarding/onboarding_coach_service.h"
#include "navigation/app_routes.h"
#include "providers/auth_provider.h"
#include "providers/timezone_provider.h"
#include "screens/main_navigation_screen.h"
#include "services/push_token_service.h"
#include "services/push_token_sync.h"
#include "services/signals_service.h"
#include "supabase/file_session_storage.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTest>
#include <QUuid>

using supabase::SupabaseClient;
using testing_support::LogCapture;
using testing_support::pump;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

const QString kPassword = QStringLiteral("Signin-pass-1!");

QString fresh(const QString &prefix) {
    return prefix + u'-' + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

class LiveSignInTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto loaded = testing_support::LiveBackendEnv::load();
        if (!loaded)
            GTEST_SKIP() << "no local back end: run through CTest with the backend fixture";
        env = *loaded;
        static QTemporaryDir folder;
        if (!SupabaseClient::isInitialized()) {
            QFile file(folder.filePath(".env"));
            file.open(QIODevice::WriteOnly);
            file.write(("SUPABASE_URL=" + env.url + "\nSUPABASE_ANON_KEY=" + env.anonKey +
                        "\nSUPABASE_FUNCTIONS_BASE=" + env.url + "/functions/v1\nENABLE_PUSH=false\n")
                           .toUtf8());
            file.close();
            AppPaths::setAssetsFolder(folder.path());
            EnvLoader::setAllowLoopbackBackend(true);
            try {
                runTask(EnvLoader::initialize());
            } catch (const EnvError &) {
            }
            supabase::ClientOptions options;
            options.sessionStorage = std::make_shared<supabase::FileSessionStorage>(folder.filePath("session.json"));
            runTask(SupabaseClient::initialize(env.url, env.anonKey, options));
        }
        DeviceSignInStore::setStorage(std::make_shared<supabase::FileSessionStorage>(dir.filePath("device.json")));
        AuthProvider::setAccountRowFeed({});
        SignalsService::setSource([this] { return signalRows.stream(); });
        Preferences::instance().setBool(OnboardingCoachService::completedKey, true);
        MainNavigationScreen::arrivalSteps() = {};
        MainNavigationScreen::arrivalSteps().refreshMembershipStatus = [](AuthProvider &a) {
            a.refreshMembershipStatus();
        };
        runTask(auth.initialize());
    }
    void TearDown() override {
        root.reset();
        pump(10);
        MainNavigationScreen::resetArrivalSteps();
        SignalsService::resetSource();
        if (SupabaseClient::isInitialized())
            runTask(SupabaseClient::instance().auth().signOut());
    }

    // A confirmed account of this test; answers its e-mail.
    QString createAccount(const QString &email = {}) {
        const QString address = email.isEmpty() ? fresh("signin") + "@example.com" : email;
        runTask(SupabaseClient::instance().auth().signUp(address, kPassword));
        runTask(SupabaseClient::instance().auth().signOut());
        return address;
    }
    std::unique_ptr<SupabaseClient> service() {
        supabase::ClientOptions options;
        options.persistSession = false;
        return runTask(SupabaseClient::create(env.url, env.serviceKey, options));
    }
    Navigator *openRoot() {
        root = std::make_unique<QWidget>();
        root->resize(1280, 800);
        root->setLocale(QLocale(QLocale::English));
        auto *scope = new ProviderScope(root.get());
        scope->provideValue<AuthProvider>(&auth);
        scope->provide<TimezoneProvider>([] { return std::make_unique<TimezoneProvider>(); });
        navigator = new Navigator(root.get());
        navigator->resize(root->size());
        navigator->setRoutes(appRoutes());
        root->show();
        return navigator;
    }
    LoginScreen *openLogin() {
        openRoot();
        navigator->pushNamed("/login");
        pump(20);
        return qobject_cast<LoginScreen *>(navigator->currentRoute()->page);
    }
    void submit(LoginScreen *screen, const QString &email, const QString &password) {
        screen->findChild<QLineEdit *>("login_email")->setText(email);
        screen->findChild<QLineEdit *>("login_password")->setText(password);
        QTest::mouseClick(screen->findChild<QPushButton *>("login_button"), Qt::LeftButton);
    }
    supabase::FunctionResponse call(const QString &name, const QJsonObject &body) {
        return runTask(SupabaseClient::instance().functions().invoke(name, body));
    }
    // Signs in by e-mail and leaves the session behind without signing out, as when it ran out;
    // the member id stays known.
    QString signInThenLoseTheSession() {
        const QString email = createAccount();
        EXPECT_TRUE(runTask(auth.loginWithEmailPassword(email, kPassword)).success);
        const QString id = auth.memberId.value_or(QString());
        runTask(SupabaseClient::instance().auth().signOut());
        pump(10);
        auth.memberId = id;
        return id;
    }

    testing_support::LiveBackendEnv env;
    testing_support::TemporaryPreferences prefs;
    StreamController<SignalsService::ActiveRows> signalRows{true};
    QTemporaryDir dir;
    AuthProvider auth;
    std::unique_ptr<QWidget> root;
    Navigator *navigator = nullptr;
};

TEST_F(LiveSignInTest, SigningInOnTheLoginScreenLandsSignedInOnTheMainScreen) {
    const QString email = createAccount();
    LoginScreen *screen = openLogin();
    ASSERT_NE(screen, nullptr);
    LogCapture log;
    submit(screen, "  " + email.toUpper() + " ", kPassword);
    ASSERT_TRUE(
        waitUntil([&] { return navigator->currentRoute() && navigator->currentRoute()->name == "/main"; }, 20000));
    EXPECT_EQ(navigator->depth(), 1) << "nothing to go back to";
    EXPECT_TRUE(auth.isLoggedIn());
    ASSERT_TRUE(auth.userProfile);
    EXPECT_EQ(auth.userProfile->email, email);
    // the device now holds a token of its own; the back end keeps only its hash
    const auto stored = runTask(DeviceSignInStore::load());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->memberId, auth.memberId.value_or(""));
    const auto rows = runTask(
        service()->from("device_sign_ins").select("token_hash,member_id").eq("member_id", stored->memberId).execute());
    ASSERT_EQ(rows.rows().size(), 1);
    EXPECT_NE(rows.rows().first().value("token_hash").toString(), stored->deviceToken);
    for (const QString &line : log.lines()) {
        EXPECT_FALSE(line.contains(kPassword)) << line.toStdString();
        EXPECT_FALSE(line.contains(stored->deviceToken)) << line.toStdString();
    }
}

TEST_F(LiveSignInTest, AWrongPasswordShowsItsMessage) {
    const QString email = createAccount();
    LoginScreen *screen = openLogin();
    submit(screen, email, "wrong-password");
    ASSERT_TRUE(waitUntil([&] { return !screen->errorText().isEmpty(); }, 10000));
    EXPECT_EQ(screen->errorText(), "Invalid email or password. Check your credentials and try again.");
    EXPECT_FALSE(screen->isLoading());
    EXPECT_FALSE(auth.isLoggedIn());
}

TEST_F(LiveSignInTest, AnAccountWhoseSignInAddressDiffersSignsInThroughTheLookUp) {
    const QString authEmail = createAccount(fresh("alias") + "@auth.example.com");
    const QString realEmail = fresh("real") + "@example.com";
    auto admin = service();
    const auto user = runTask(admin->from("users_auth").select("id").eq("email", authEmail).single().execute());
    runTask(admin->from("users_auth")
                .update(QJsonObject{{"email", realEmail}})
                .eq("id", user.row()->value("id").toString())
                .execute());

    const AuthResult result = runTask(auth.loginWithEmailPassword(realEmail, kPassword));
    ASSERT_TRUE(result.success) << result.message.value_or("").toStdString();
    ASSERT_TRUE(auth.userProfile);
    EXPECT_EQ(auth.userProfile->email, realEmail);

    // the look-up answers nothing for an address whose account signs in under it
    runTask(SupabaseClient::instance().auth().signOut());
    const auto plain = call("get_auth_email_by_real_email", {{"email", authEmail}, {"password", kPassword}});
    EXPECT_EQ(plain.data.toObject(), (QJsonObject{{"found", false}}));
}

TEST_F(LiveSignInTest, AKnownMemberIdOnADeviceThatSignedInBeforeIsSignedInAgainOnArrival) {
    const QString memberId = signInThenLoseTheSession();
    ASSERT_FALSE(memberId.isEmpty());
    ASSERT_FALSE(auth.isLoggedIn());
    const QString oldToken = runTask(DeviceSignInStore::load())->deviceToken;

    LogCapture log;
    openRoot();
    navigator->push(new MainNavigationScreen(0), "/main");
    // signed in, with the profile, and the sign-in over
    ASSERT_TRUE(waitUntil([&] { return auth.isLoggedIn() && auth.userProfile && !auth._isAuthenticating; }, 15000));
    EXPECT_EQ(auth.userProfile->memberId, memberId);
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(oldToken)) << line.toStdString();

    // the token it used is spent: presenting it again is refused
    const auto reused = call("get_user_token", {{"member_id", memberId}, {"device_token", oldToken}});
    EXPECT_EQ(reused.status, 401);
}

// A record this installation left without a member, as a phone does before anyone signs in.
QString addOrphanPushRecord(SupabaseClient &admin, const QString &installation) {
    const QString token = fresh("push-token");
    runTask(admin.from("push_tokens")
                .insert(QJsonObject{{"device_id", installation}, {"device_token", token}, {"is_active", true}})
                .execute());
    return token;
}

QString ownerOfPushRecord(SupabaseClient &admin, const QString &token) {
    const auto row = runTask(admin.from("push_tokens").select("user_id").eq("device_token", token).single().execute());
    return row.row().value_or(QJsonObject()).value("user_id").toString();
}

qsizetype firstLine(const QStringList &lines, const QString &start) {
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(start))
            return i;
    return -1;
}

TEST_F(LiveSignInTest, AnEmailSignInMovesThisInstallationsPushRecordToTheMemberBeforeTheStreak) {
    PushTokenService::instance().resetForTesting();
    const QString installation = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Preferences::instance().setString(PushTokenSync::deviceIdKey, installation);
    auto admin = service();
    const QString token = addOrphanPushRecord(*admin, installation);
    const QString email = createAccount();

    LogCapture log;
    ASSERT_TRUE(runTask(auth.loginWithEmailPassword(email, kPassword)).success);
    const QString userId = SupabaseClient::instance().auth().currentUser()->id;
    EXPECT_EQ(ownerOfPushRecord(*admin, token), userId);
    EXPECT_TRUE(Preferences::instance().contains(PushTokenService::deviceIdKey));
    EXPECT_EQ(Preferences::instance().getString(PushTokenSync::deviceIdKey), installation);

    const QStringList &lines = log.lines();
    const qsizetype migrated = firstLine(lines, "✅ [AUTH_PROVIDER] Push tokens migration completed");
    const qsizetype streak = firstLine(lines, "✅ [AUTH_PROVIDER] User streak updated: ");
    const qsizetype started = firstLine(lines, "[PUSH] PushTokenService initialized successfully");
    const qsizetype registration = firstLine(lines, "⚠️ [AUTH_PROVIDER] Push token registration failed: ");
    ASSERT_GE(migrated, 0);
    EXPECT_LT(migrated, streak);
    EXPECT_LT(streak, started);
    EXPECT_LT(started, registration) << "the service starts before the registration gives up";
    EXPECT_EQ(firstLine(lines, "[PUSH] disabled (not Android)"), -1) << "push is switched off here";
}

TEST_F(LiveSignInTest, AMemberIdSignInMovesThisInstallationsPushRecordFirst) {
    const QString memberId = signInThenLoseTheSession();
    const QString installation = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Preferences::instance().setString(PushTokenSync::deviceIdKey, installation);
    auto admin = service();
    const QString token = addOrphanPushRecord(*admin, installation);

    LogCapture log;
    runTask(auth.authenticateWithMemberId(memberId));
    ASSERT_TRUE(auth.isLoggedIn());
    EXPECT_EQ(ownerOfPushRecord(*admin, token), SupabaseClient::instance().auth().currentUser()->id);
    const qsizetype streak = firstLine(log.lines(), "✅ [AUTH_PROVIDER] User streak updated: ");
    ASSERT_GE(streak, 0);
    EXPECT_LT(streak, firstLine(log.lines(), "⚠️ [AUTH_PROVIDER] Push token registration failed: "));
}

TEST_F(LiveSignInTest, WithoutThisDevicesProofTheMemberIdIsRefused) {
    const QString memberId = signInThenLoseTheSession();
    runTask(DeviceSignInStore::clear());
    const AuthResult result = runTask(auth.authenticateWithMemberId(memberId));
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(result.isAuthError);
    EXPECT_EQ(result.message.value_or(""), "Sign in with your e-mail and password.");
    EXPECT_FALSE(auth.isLoggedIn());

    struct Case {
        const char *function;
        QJsonObject body;
        int status;
    } cases[] = {
        {"get_user_token", {{"member_id", memberId}}, 401},
        {"get_user_token", {{"member_id", memberId}, {"device_token", "guessed-token"}}, 401},
        {"sync_member", {{"member_id", memberId}}, 401},
        {"upload_avatar", {{"fileBase64", "iVBORw0KGgo="}}, 401},
    };
    for (const Case &c : cases) {
        const auto response = call(c.function, c.body);
        EXPECT_EQ(response.status, c.status) << c.function;
        const QJsonObject answer = response.data.toObject();
        EXPECT_FALSE(answer.contains("refresh_token") || answer.contains("device_token")) << c.function;
    }
}

TEST_F(LiveSignInTest, AMemberMissingHereIsSyncedFromTheDirectoryAndSignedIn) {
    const QString memberId = signInThenLoseTheSession();
    auto admin = service();
    const auto row = runTask(admin->from("users_auth").select("id,email").eq("member_id", memberId).single().execute());
    const QString userId = row.row()->value("id").toString();
    // the back end knows the account under another member id; the directory knows this one
    runTask(admin->from("users_auth")
                .update(QJsonObject{{"member_id", fresh("mem_other").replace('-', '_')}})
                .eq("id", userId)
                .execute());
    runTask(admin->from("member_directory")
                .insert(QJsonObject{
                    {"member_id", memberId}, {"email", row.row()->value("email").toString()}, {"first_name", "Dir"}})
                .execute());

    const AuthResult result = runTask(auth.authenticateWithMemberId(memberId));
    ASSERT_TRUE(result.success) << result.message.value_or("").toStdString();
    ASSERT_TRUE(waitUntil([&] { return auth.userProfile.has_value(); }));
    EXPECT_EQ(auth.userProfile->memberId, memberId);

    // signed in, the member syncs again without change
    const auto again = call("sync_member", {{"member_id", memberId}});
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.data.toObject().value("success"), true);
}

TEST_F(LiveSignInTest, AnUploadedAvatarShowsAtOnceAndBadFilesAreRefused) {
    const QString email = createAccount();
    ASSERT_TRUE(runTask(auth.loginWithEmailPassword(email, kPassword)).success);
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(QColor(0x00, 0xCF, 0xFF));
    const QString path = dir.filePath("me.PNG");
    ASSERT_TRUE(image.save(path, "PNG"));

    int changes = 0;
    QObject::connect(&auth, &ChangeNotifier::changed, &auth, [&] { ++changes; });
    const auto address = runTask(auth.uploadAvatar(path));
    ASSERT_TRUE(address);
    ASSERT_TRUE(auth.userProfile && auth.userProfile->avatarUrl);
    EXPECT_EQ(*auth.userProfile->avatarUrl, *address) << "the account row holds the address";
    EXPECT_GE(changes, 1);
    EXPECT_TRUE(address->startsWith(env.url + "/storage/v1/object/public/avatars/" +
                                    runTask(SupabaseClient::instance().auth().getUser()).id + "/"));

    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(AuthProvider::withCacheBust(*address)))));
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    QFile original(path);
    original.open(QIODevice::ReadOnly);
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(reply->header(QNetworkRequest::ContentTypeHeader).toString(), "image/png");
    EXPECT_EQ(reply->readAll(), original.readAll());

    // Pictures of a given size in each accepted format: real ones, and headers that claim a size.
    const auto encoded = [](int w, int h, const char *format) {
        QImage picture(w, h, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, format);
        return bytes;
    };
    const auto be = [](quint32 v, int n) {
        QByteArray out;
        for (int i = n - 1; i >= 0; --i)
            out.append(char(v >> (8 * i)));
        return out;
    };
    const auto le = [](quint32 v, int n) {
        QByteArray out;
        for (int i = 0; i < n; ++i)
            out.append(char(v >> (8 * i)));
        return out;
    };
    const auto pngClaiming = [&](quint32 w, quint32 h) -> QByteArray {
        return QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + be(w, 4) + be(h, 4) + QByteArray("\x08\x02\0\0\0", 5) +
               be(0, 4);
    };
    const auto jpegClaiming = [&](quint32 w, quint32 h) -> QByteArray {
        return QByteArray("\xff\xd8\xff\xe0\x00\x04JF\xff\xc0\x00\x11\x08", 13) + be(h, 2) + be(w, 2) +
               QByteArray(12, '\x01');
    };
    const auto webpClaiming = [&](quint32 w, quint32 h) -> QByteArray {
        return QByteArray("RIFF\x20\0\0\0WEBPVP8X\x0a\0\0\0\0\0\0\0", 24) + le(w - 1, 3) + le(h - 1, 3) +
               QByteArray(8, '\0');
    };
    struct Case {
        const char *name;
        QByteArray bytes;
        int status;
    } cases[] = {
        {"text named .png", "not an image at all", 415},
        {"a GIF", "GIF89a\x01\x00\x01\x00", 415},
        {"over the size cap", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(2 * 1024 * 1024 + 1, '\0'), 413},
        {"empty", "", 400},
        {"a PNG whose size cannot be read", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0d", 12), 415},
        {"a PNG of more pixels than 4096 x 4096", pngClaiming(4097, 4096), 413},
        {"a PNG of 20000 x 20000 in a few bytes", pngClaiming(20000, 20000), 413},
        {"a PNG of a width past 2^31", pngClaiming(0x80000001u, 1), 415},
        {"a JPEG of more pixels than the bound", jpegClaiming(5000, 5000), 413},
        {"a WebP of more pixels than the bound", webpClaiming(8000, 8000), 413},
        {"a JPEG within the bound", encoded(64, 48, "JPEG"), 200},
        {"a PNG of 4096 x 4096 claimed", pngClaiming(4096, 4096), 200},
        {"a WebP within the bound", webpClaiming(300, 200), 200},
    };
    for (const Case &c : cases) {
        const auto response = call(
            "upload_avatar", {{"fileBase64", QString::fromLatin1(c.bytes.toBase64())}, {"contentType", "image/png"}});
        EXPECT_EQ(response.status, c.status) << c.name;
    }
    QFile bad(dir.filePath("bad.png"));
    bad.open(QIODevice::WriteOnly);
    bad.write("not an image at all");
    bad.close();
    EXPECT_FALSE(runTask(auth.uploadAvatar(bad.fileName())));
    EXPECT_EQ(*auth.userProfile->avatarUrl, *address) << "a refused upload changes nothing";
}

TEST_F(LiveSignInTest, ADeletedAccountIsRefusedWithItsMessageAndTheDeviceForgotten) {
    const QString memberId = signInThenLoseTheSession();
    const QString token = runTask(DeviceSignInStore::load())->deviceToken;
    runTask(
        service()->from("users_auth").update(QJsonObject{{"status", "DELETED"}}).eq("member_id", memberId).execute());
    const AuthResult result = runTask(auth.authenticateWithMemberId(memberId));
    EXPECT_EQ(result.message.value_or(""), "This account has been deleted. Please register again.");
    EXPECT_TRUE(result.isAuthError);
    EXPECT_FALSE(auth.isLoggedIn());
    const auto rows =
        runTask(service()->from("device_sign_ins").select("revoked_at").eq("member_id", memberId).execute());
    for (const QJsonObject &row : rows.rows())
        EXPECT_FALSE(row.value("revoked_at").isNull()) << "every device of the account is forgotten";
    EXPECT_EQ(call("get_user_token", {{"member_id", memberId}, {"device_token", token}}).status, 401);
}

TEST_F(LiveSignInTest, ADirectoryMemberWithoutAnAccountIsRestoredAndAskedForAReset) {
    const QString email = fresh("directory") + "@example.com";
    const QString memberId = "mem_" + QUuid::createUuid().toString(QUuid::Id128).left(10);
    runTask(service()
                ->from("member_directory")
                .insert(QJsonObject{{"member_id", memberId}, {"email", email}, {"first_name", "Ewa"}})
                .execute());
    const AuthResult first = runTask(auth.loginWithEmailPassword(email, kPassword));
    EXPECT_EQ(first.message.value_or(""), "Your account has been restored. Reset your password to log in.");
    const auto row = runTask(service()->from("users_auth").select("member_id,first_name").eq("email", email).execute());
    ASSERT_EQ(row.rows().size(), 1);
    EXPECT_EQ(row.rows().first().value("member_id").toString(), memberId);

    // with the record there, nothing is repaired again and the password is simply wrong
    const AuthResult second = runTask(auth.loginWithEmailPassword(email, kPassword));
    EXPECT_EQ(second.message.value_or(""), "Invalid email or password. Check your credentials and try again.");
    EXPECT_EQ(call("auto-fix-auth-sync", {{"email", email}}).status, 404);
}

TEST_F(LiveSignInTest, TheAddressLookUpIsRateLimited) {
    const QString email = fresh("nobody") + "@example.com";
    QList<int> statuses;
    for (int i = 0; i < 6; ++i)
        statuses.append(call("get_auth_email_by_real_email", {{"email", email}, {"password", "Any-password-1"}}).status);
    EXPECT_EQ(statuses, (QList<int>{200, 200, 200, 200, 200, 429}));
}

} // namespace
