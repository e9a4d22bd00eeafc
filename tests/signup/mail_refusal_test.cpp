// A mail the auth service will not send for its sending rate, or cannot send, through the app's auth
// service and its screens: a fake back end answers as the hosted auth server does (429
// over_email_send_rate_limit, 500 "Error sending confirmation email") and as the reset function does
// (429 TOO_MANY_REQUESTS, 503 MAIL_NOT_SENT). Each reads as such, in the member's language, and never
// as a success.

#include "fake_http_server.h"
#include "screen_fixture.h"
#include "screens/forgot_password_email_screen.h"
#include "screens/forgot_password_otp_screen.h"
#include "screens/signup_screen.h"

#include "l10n/s.h"
#include "supabase/supabase_client.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace signup_test;
using testing_support::FakeHttpServer;
using testing_support::runTask;

const QString strongPassword = QStringLiteral("Trader-pass9!");

namespace {

// What the fake answers, by the address asked about.
FakeHttpServer::Reply answer(const FakeHttpServer::Request &r) {
    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
    const QString email = body.value(QStringLiteral("email")).toString();
    if (r.path() == u"/rest/v1/rpc/cleanup_registration_blockers")
        return FakeHttpServer::json(200, "[]");
    if (r.path() == u"/auth/v1/signup") {
        // The auth server's error shape: {code, error_code, msg}.
        if (email.startsWith(u"throttled"))
            return FakeHttpServer::json(
                429, R"({"code":429,"error_code":"over_email_send_rate_limit","msg":"email rate limit exceeded"})");
        return FakeHttpServer::json(
            500, R"({"code":500,"error_code":"unexpected_failure","msg":"Error sending confirmation email"})");
    }
    if (r.path() == u"/functions/v1/password_reset_otp") {
        if (email.startsWith(u"throttled"))
            return FakeHttpServer::json(
                429, R"({"success":false,"code":"TOO_MANY_REQUESTS","error":"Too many code requests. Wait a few )"
                     R"(minutes and try again."})");
        return FakeHttpServer::json(503, R"({"success":false,"code":"MAIL_NOT_SENT","error":"The code could not )"
                                         R"(be sent","userMessage":"The code could not be sent right now. Try )"
                                         R"(again in a few minutes."})");
    }
    return FakeHttpServer::json(404, R"({"message":"not here"})");
}

// One fake for the program: the process's back-end client is made once.
class MailRefusals : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        static FakeHttpServer server(answer);
        supabase::ClientOptions options;
        options.persistSession = false;
        runTask(supabase::SupabaseClient::initialize(server.url().toString(QUrl::StripTrailingSlash),
                                                     "anon-key-of-the-test", options));
    }
};

struct Case {
    const char *email;
    const char *language;
    AuthResult::MailRefusal refusal;
};
const Case cases[] = {
    {"throttled@example.com", "pl", AuthResult::MailRefusal::Throttled},
    {"throttled@example.com", "en", AuthResult::MailRefusal::Throttled},
    {"unsent@example.com", "pl", AuthResult::MailRefusal::NotSent},
    {"unsent@example.com", "en", AuthResult::MailRefusal::NotSent},
};

QString shotName(const char *screen, const Case &c) {
    return QString::fromLatin1(screen) + u'_' +
           (c.refusal == AuthResult::MailRefusal::Throttled ? QStringLiteral("throttled") : QStringLiteral("unsent")) +
           u'_' + QString::fromLatin1(c.language);
}

} // namespace

TEST_F(MailRefusals, TheAuthServiceTellsThrottledAndUnsentMailsApart) {
    AuthProvider auth;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.email);
        const AuthResult signUp = runTask(auth.signUpWithEmailPassword(c.email, "Anna", "Nowak", strongPassword, {}));
        EXPECT_FALSE(signUp.success);
        EXPECT_EQ(signUp.mailRefusal, c.refusal);
        const AuthResult reset = runTask(auth.sendPasswordResetOtp(c.email));
        EXPECT_FALSE(reset.success);
        EXPECT_EQ(reset.mailRefusal, c.refusal);
    }
}

TEST_F(MailRefusals, TheSignUpScreenSaysTheConfirmationMailWasNotSent) {
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.email) + " " + c.language);
        ScreenFixture f(c.language);
        auto *screen = f.open(new SignupScreen);
        f.type("signup_first_name", "Anna");
        f.type("signup_last_name", "Nowak");
        f.type("signup_email", c.email);
        f.type("signup_password", strongPassword);
        f.type("signup_confirm", strongPassword);
        f.find<QCheckBox>("signup_consent")->setChecked(true);
        runTask(screen->submit());
        const S &s = S::of(screen);
        EXPECT_EQ(screen->errorText(), c.refusal == AuthResult::MailRefusal::Throttled ? s.confirmationMailThrottled()
                                                                                       : s.confirmationMailNotSent());
        EXPECT_FALSE(f.auth.isLoggedIn());
        EXPECT_EQ(f.topName(), "SignupScreen") << "still on the form, never the inbox notice";
        // The whole column: the error is below the fold.
        testing_support::saveScreenshot(f.find<QCheckBox>("signup_consent")->parentWidget(),
                                        shotName("signup_mail", c));
    }
}

TEST_F(MailRefusals, TheResetScreensSayTheCodeWasNotSent) {
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.email) + " " + c.language);
        ScreenFixture f(c.language);
        auto *screen = f.open(new ForgotPasswordEmailScreen(QString::fromLatin1(c.email)));
        runTask(screen->sendCode());
        const S &s = S::of(screen);
        const QString wanted =
            c.refusal == AuthResult::MailRefusal::Throttled ? s.codeSendThrottled() : s.codeNotSent();
        EXPECT_EQ(f.box("forgot_email_error"), wanted);
        EXPECT_FALSE(f.box("forgot_email_success")) << "never told the code was sent";
        EXPECT_EQ(f.topName(), "ForgotPasswordEmailScreen");
        f.shot(shotName("forgot_email_mail", c));

        // A code asked for again from the code step.
        auto *codeStep = f.open(new ForgotPasswordOtpScreen(QString::fromLatin1(c.email)));
        runTask(codeStep->resend());
        EXPECT_EQ(f.box("otp_error"), wanted);
        f.shot(shotName("forgot_code_mail", c));
    }
}
