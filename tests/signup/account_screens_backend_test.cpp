// The account screens against the local back end: the whole way through each flow.
#include "screen_fixture.h"
#include "signup_backend.h"

#include "screens/forgot_password_email_screen.h"
#include "screens/forgot_password_new_password_screen.h"
#include "screens/forgot_password_otp_screen.h"
#include "screens/reset_password_screen.h"
#include "screens/signup_screen.h"
#include "widgets/gates/gate_overlay.h"
#include "widgets/gates/login_guards.h"

#include <QCheckBox>

using namespace signup_test;
using supabase::SupabaseClient;
using testing_support::pump;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

class AccountScreensBackend : public testing_support::LiveBackend {
protected:
    void SetUp() override {
        LiveBackend::SetUp();
        if (IsSkipped())
            return;
        initProcessClient(env.url, env.anonKey);
        runTask(SupabaseClient::instance().auth().signOut());
    }
    void TearDown() override {
        if (SupabaseClient::isInitialized())
            runTask(SupabaseClient::instance().auth().signOut());
    }
    // The stack ends as the one root route (which may have moved on to the main screen).
    static bool restartedAtRoot(const ScreenFixture &f) {
        return f.navigator->depth() == 1 && (f.topName() == u"RootRouter" || f.topName() == u"/main");
    }
    void requestRecoveryLink(const QString &email) {
        const auto r = send(env.url + "/auth/v1/recover", "POST", env.anonKey,
                            QJsonDocument(QJsonObject{{"email", email}}).toJson());
        ASSERT_EQ(r.status, 200) << r.body.toStdString();
    }
};

} // namespace

TEST_F(AccountScreensBackend, ARecoveryLinkResetsThePasswordOfASignedOutMember) {
    const auto member = otherMember(env, dir);
    requestRecoveryLink(member.email);
    const QString token = latestLinkToken(env, member.email, "recovery");
    ASSERT_FALSE(token.isEmpty());
    ASSERT_FALSE(SupabaseClient::instance().auth().currentSession()) << "signed out on this device";

    const QString newPassword = QStringLiteral("Recovered-pass1!");
    {
        ScreenFixture f;
        auto *screen = f.open(new ResetPasswordScreen(token, QStringLiteral("recovery")));
        ASSERT_TRUE(waitUntil([&] { return !screen->isChecking(); }));
        EXPECT_TRUE(screen->hasRecoverySession());
        EXPECT_FALSE(screen->errorText());
        f.type("reset_password_field", newPassword);
        f.type("reset_confirm_field", newPassword);
        runTask(screen->changePassword());
        EXPECT_EQ(screen->successText(), "Password was changed successfully!");
        f.shot("reset_password_done_en");
        EXPECT_TRUE(waitUntil([&] { return restartedAtRoot(f); }, ResetPasswordScreen::leaveAfterChangeMs + 3000));
        EXPECT_TRUE(waitUntil([] { return !SupabaseClient::instance().auth().currentSession(); }))
            << "the recovery session ends";
    }
    EXPECT_THROW(runTask(SupabaseClient::instance().auth().signInWithPassword(member.email, strongPassword)),
                 supabase::BackendError);
    EXPECT_TRUE(runTask(SupabaseClient::instance().auth().signInWithPassword(member.email, newPassword)).session);
    runTask(SupabaseClient::instance().auth().signOut());

    ScreenFixture again("pl");
    auto *used = again.open(new ResetPasswordScreen(token, QStringLiteral("recovery")));
    ASSERT_TRUE(waitUntil([&] { return !used->isChecking(); }));
    EXPECT_FALSE(used->hasRecoverySession());
    EXPECT_EQ(used->errorText(), "Link do resetu hasła jest nieprawidłowy lub wygasł. Poproś o nowy link.")
        << "a used link";
}

TEST_F(AccountScreensBackend, ARecoveryLinkNeverChangesThePasswordOfTheSessionHeld) {
    const QString email = signup_test::freshEmail("holder");
    ASSERT_TRUE(runTask(SupabaseClient::instance().auth().signUp(email, strongPassword)).session);
    ScreenFixture f;
    auto *screen = f.open(new ResetPasswordScreen(QStringLiteral("not-a-token"), QStringLiteral("recovery")));
    ASSERT_TRUE(waitUntil([&] { return !screen->isChecking(); }));
    f.type("reset_password_field", "Hijacked-pass1!");
    f.type("reset_confirm_field", "Hijacked-pass1!");
    runTask(screen->changePassword());
    EXPECT_EQ(screen->errorText(), "The password reset link is invalid or expired. Request a new link.");
    runTask(SupabaseClient::instance().auth().signOut());
    EXPECT_TRUE(runTask(SupabaseClient::instance().auth().signInWithPassword(email, strongPassword)).session);
}

TEST_F(AccountScreensBackend, SigningUpWithASessionRestartsAtTheRootRoute) {
    ScreenFixture f;
    auto *screen = f.open(new SignupScreen);
    f.type("signup_first_name", "Anna");
    f.type("signup_last_name", "Nowak");
    f.type("signup_email", signup_test::freshEmail("screen"));
    f.type("signup_password", strongPassword);
    f.type("signup_confirm", strongPassword);
    f.type("signup_referral", "   ");
    f.find<QCheckBox>("signup_consent")->setChecked(true);
    runTask(screen->submit());
    EXPECT_TRUE(waitUntil([&] { return restartedAtRoot(f); }));
    EXPECT_TRUE(f.auth.isLoggedIn());
    EXPECT_FALSE(SupabaseClient::instance().auth().currentUser()->userMetadata.contains("pending_referral_code"))
        << "a code of blanks is none";
}

TEST_F(AccountScreensBackend, ForgotPasswordScreensLeadToASignedInRestart) {
    const auto member = otherMember(env, dir);
    ScreenFixture f;
    f.open(new QWidget, "/login");
    auto *first = f.open(new ForgotPasswordEmailScreen);
    f.type("forgot_email_field", "  " + member.email + " ");
    runTask(first->sendCode());
    EXPECT_EQ(f.box("forgot_email_success"), "Verification code sent.");
    ASSERT_TRUE(waitUntil([&] { return f.topName() == u"ForgotPasswordOtpScreen"; }));
    auto *second = qobject_cast<ForgotPasswordOtpScreen *>(f.navigator->currentRoute()->page.data());
    EXPECT_EQ(f.navigator->depth(), 3) << "step 2 replaced step 1";

    const QString code = latestResetCode(env, member.email);
    for (int i = 0; i < 6; ++i)
        second->digitFields()[i]->setText(i == 0 ? QString(code[0] == u'9' ? u'0' : u'9') : QString(code[i]));
    runTask(second->verify());
    EXPECT_EQ(f.box("otp_error"), "Invalid or expired verification code. Check the code or request a new one.");
    EXPECT_TRUE(second->currentCode().isEmpty()) << "a failed code empties the fields";
    for (int i = 0; i < 6; ++i)
        second->digitFields()[i]->setText(QString(code[i]));
    runTask(second->verify());
    ASSERT_EQ(f.topName(), "ForgotPasswordNewPasswordScreen");
    auto *third = qobject_cast<ForgotPasswordNewPasswordScreen *>(f.navigator->currentRoute()->page.data());

    const QString newPassword = QStringLiteral("Second-life8?");
    f.type("new_password_field", newPassword);
    f.type("new_password_confirm", newPassword);
    auto saving = third->save();
    ASSERT_TRUE(waitUntil([&] { return f.box("new_password_success") == u"Password changed. Logging in..."; }));
    ASSERT_TRUE(waitUntil([&] { return f.box("new_password_success") == u"Logged in successfully!"; }));
    f.shot("forgot_new_password_done_en");
    EXPECT_TRUE(waitUntil([&] { return restartedAtRoot(f); }));
    EXPECT_TRUE(f.auth.isLoggedIn());
    EXPECT_EQ(SupabaseClient::instance().auth().currentUser()->email, member.email.toLower());
}

TEST_F(AccountScreensBackend, ASignedInMemberPassesEveryGuard) {
    ASSERT_TRUE(
        runTask(SupabaseClient::instance().auth().signUp(signup_test::freshEmail("guard"), strongPassword)).session);
    ScreenFixture f;
    auto *screen = f.open(new QWidget, "/analyses");
    EXPECT_TRUE(runTask(guardAnalysisAccess(screen, QStringLiteral("public"))));
    EXPECT_TRUE(runTask(guardAnalysisAccess(screen, QStringLiteral("premium"))));
    runTask(LoginGuards::guardAndOpenLoginPrompt(screen, QStringLiteral("signals")));
    EXPECT_EQ(GateOverlay::current(screen), nullptr);
}
