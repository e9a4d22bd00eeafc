// Sign-ups that wait for the e-mail confirmation: a second gateway on the fixture's database,
// started with AUTH_AUTOCONFIRM=false, is the back end of this whole program.
#include "screen_fixture.h"
#include "signup_backend.h"

#include "screens/signup_screen.h"
#include "toolkit/overlays.h"

#include <QCheckBox>

#include "backend_test_env.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <csignal>

using namespace signup_test;
using supabase::SupabaseClient;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

class ConfirmingGateway {
public:
    bool start(const QString &backendDir) {
        QFile in(backendDir + "/backend.env");
        if (!in.open(QIODevice::ReadOnly))
            return false;
        QString settings;
        for (const QString &line : QString::fromUtf8(in.readAll()).split(u'\n'))
            if (!line.startsWith("GATEWAY_PORT=") && !line.startsWith("AUTH_AUTOCONFIRM=") && !line.isEmpty())
                settings += line + u'\n';
        settings += "AUTH_AUTOCONFIRM=false\nGATEWAY_PORT=0\nACCESS_LOG=false\n";
        QFile out(_folder.filePath("backend.env"));
        if (!out.open(QIODevice::WriteOnly))
            return false;
        out.write(settings.toUtf8());
        out.close();
        const QString portFile = _folder.filePath("port");
        _process.start(qEnvironmentVariable("ORVANTA_GATEWAY"),
                       {"serve", "--env", out.fileName(), "--port-file", portFile});
        if (!waitUntil([&] { return QFile::exists(portFile) && QFileInfo(portFile).size() > 0; }, 10000))
            return false;
        QFile port(portFile);
        port.open(QIODevice::ReadOnly);
        for (const QString &line : QString::fromUtf8(port.readAll()).split(u'\n'))
            if (line.startsWith("GATEWAY_PORT="))
                _port = line.mid(13).toInt();
        return _port != 0;
    }
    ~ConfirmingGateway() {
        if (_process.state() != QProcess::NotRunning) {
            _process.terminate();
            _process.waitForFinished(5000);
        }
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:") + QString::number(_port); }

private:
    QTemporaryDir _folder;
    QProcess _process;
    int _port = 0;
};

ConfirmingGateway *gateway = nullptr;

class SignUpWithConfirmation : public testing_support::LiveBackend {
protected:
    static void TearDownTestSuite() {
        delete gateway;
        gateway = nullptr;
    }
    void SetUp() override {
        LiveBackend::SetUp();
        if (IsSkipped())
            return;
        if (!gateway) {
            gateway = new ConfirmingGateway;
            const auto fixture = orvanta::backend_test::BackendTestEnv::fromEnvironment();
            ASSERT_TRUE(fixture && gateway->start(QString::fromStdString(fixture->value("BACKEND_DIR"))))
                << "ORVANTA_GATEWAY names the gateway program";
        }
        // Everything of this program talks to the confirming gateway.
        env.url = gateway->url();
        initProcessClient(env.url, env.anonKey);
        AuthProvider::referralWaitUnitMs = 20;
    }
    void TearDown() override {
        if (SupabaseClient::isInitialized())
            runTask(SupabaseClient::instance().auth().signOut());
        AuthProvider::referralWaitUnitMs = 500;
    }

    testing_support::TemporaryPreferences prefs;
    AuthProvider auth;
};

} // namespace

TEST_F(SignUpWithConfirmation, ThePendingCodeIsAppliedAtTheFirstSignInAfterTheConfirmation) {
    const auto referrer = otherMember(env, dir);
    ASSERT_FALSE(referrer.id.isEmpty());
    const QString code = uniqueCode("PEND");
    createReferralCode(env, code, referrer.id);

    const QString email = signup_test::freshEmail("confirm");
    const AuthResult result = runTask(auth.signUpWithEmailPassword(email, "Ola", "", strongPassword, code.toLower()));
    ASSERT_TRUE(result.success);
    EXPECT_EQ(result.message, "Check your inbox and confirm your email to complete registration.");
    EXPECT_FALSE(SupabaseClient::instance().auth().currentSession());
    EXPECT_FALSE(auth.memberId);
    EXPECT_FALSE(auth.userProfile);
    EXPECT_FALSE(auth._isAuthenticating);

    const auto confirmed =
        send(env.url + "/auth/v1/verify", "POST", env.anonKey,
             QJsonDocument(QJsonObject{{"type", "signup"}, {"token", latestLinkToken(env, email, "signup")}}).toJson());
    ASSERT_EQ(confirmed.status, 200) << confirmed.body.toStdString();

    const AuthResult signedIn = runTask(auth.loginWithEmailPassword(email, strongPassword));
    ASSERT_TRUE(signedIn.success) << signedIn.message.value_or("").toStdString();
    const QString me = SupabaseClient::instance().auth().currentUser()->id;
    EXPECT_EQ((*accountRow(env, me))["referred_by_code"].toString(), code) << "applied at the first sign-in";
    EXPECT_EQ((*accountRow(env, me))["referred_by_user_id"].toString(), referrer.id);
    EXPECT_EQ(referralRows(env, me).size(), 1);
    EXPECT_FALSE(SupabaseClient::instance().auth().currentUser()->userMetadata.contains("pending_referral_code"));

    // Later fetches have nothing left to do.
    runTask(auth.fetchProfileFromUsersAuthById(me));
    EXPECT_EQ(referralRows(env, me).size(), 1);
}

TEST_F(SignUpWithConfirmation, AnUnknownPendingCodeStaysForALaterSignIn) {
    const QString email = signup_test::freshEmail("unknown");
    ASSERT_TRUE(runTask(auth.signUpWithEmailPassword(email, "Ola", "Kot", strongPassword, "NOPE-404")).success);
    send(env.url + "/auth/v1/verify", "POST", env.anonKey,
         QJsonDocument(QJsonObject{{"type", "signup"}, {"token", latestLinkToken(env, email, "signup")}}).toJson());
    const auto session = runTask(SupabaseClient::instance().auth().signInWithPassword(email, strongPassword)).session;
    ASSERT_TRUE(session);
    const auto row = runTask(auth.fetchProfileFromUsersAuthById(session->user.id));
    ASSERT_TRUE(row);
    EXPECT_TRUE((*row)["referred_by_code"].isNull());
    EXPECT_EQ(SupabaseClient::instance().auth().currentUser()->userMetadata["pending_referral_code"].toString(),
              "NOPE-404");
}

TEST_F(SignUpWithConfirmation, TheFormClosesWithTheConfirmationNotice) {
    ScreenFixture f("pl");
    f.open(new QWidget, "/opener");
    auto *screen = f.open(new SignupScreen);
    f.type("signup_first_name", "Ola");
    f.type("signup_last_name", "Kot");
    f.type("signup_email", signup_test::freshEmail("form"));
    f.type("signup_password", strongPassword);
    f.type("signup_confirm", strongPassword);
    f.find<QCheckBox>("signup_consent")->setChecked(true);
    runTask(screen->submit());
    EXPECT_EQ(f.navigator->currentRoute()->name, "/opener") << "back to whatever opened the form";
    SnackBar *bar = SnackBar::current(f.root.get());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(), "Check your inbox and confirm your email to complete registration.")
        << "the provider's English sentence, also in Polish";
    EXPECT_EQ(bar->durationMs(), 5000);
    f.shot("signup_confirmation_pl");
}
