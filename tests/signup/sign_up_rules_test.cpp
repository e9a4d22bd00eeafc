// The pure parts of sign-up and the reset by code: password rules, refusal messages and how the
// answers of "password_reset_otp" become results.
#include "features/auth/password_rules.h"
#include "providers/auth_provider.h"

#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

QJsonValue json(const char *text) {
    if (!*text)
        return QJsonValue(QString());
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text + "]");
    return doc.array().at(0);
}

} // namespace

struct RulesCase {
    const char *password;
    PasswordRules expected;
};

class PasswordRulesTable : public ::testing::TestWithParam<RulesCase> {};

TEST_P(PasswordRulesTable, FlagsEachRule) {
    const RulesCase &c = GetParam();
    EXPECT_EQ(PasswordRules::check(QString::fromUtf8(c.password)), c.expected) << c.password;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordRulesTable,
    ::testing::Values(RulesCase{"Abcdefg!h", {true, true, true, true}},    // exactly nine
                      RulesCase{"Abcdef!h", {false, true, true, true}},    // eight
                      RulesCase{"Żabcdefg!", {true, false, true, true}},   // only an accented capital
                      RulesCase{"Abcdefgh-_+", {true, true, true, false}}, // signs outside the set
                      RulesCase{"ABCDEFGH\"", {true, true, false, true}},  // no small letter
                      RulesCase{"ab cd EF {}", {true, true, true, true}},  // blanks allowed, no digit needed
                      RulesCase{"", {false, false, false, false}}));

// The demo accounts' password (the last one the seed sets) is one the app itself would accept
// for a new password, and the README gives it.
TEST(PasswordRules, TheDemoPasswordMeetsTheRulesAndTheReadmeSaysIt) {
    const QString root = qEnvironmentVariable("ORVANTA_SOURCE_DIR");
    ASSERT_FALSE(root.isEmpty());
    QDir seeds(root + "/backend/seed");
    QString password;
    const QRegularExpression crypt(QStringLiteral("crypt\\('([^']+)'"));
    for (const QString &name : seeds.entryList({"*.sql"}, QDir::Files, QDir::Name)) {
        QFile file(seeds.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        for (auto it = crypt.globalMatch(QString::fromUtf8(file.readAll())); it.hasNext();)
            password = it.next().captured(1);
    }
    ASSERT_FALSE(password.isEmpty());
    EXPECT_TRUE(PasswordRules::check(password).all()) << password.toStdString();
    QFile readme(root + "/README.md");
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(readme.readAll()).contains(u'`' + password + u'`')) << password.toStdString();
}

TEST(PasswordRules, EverySpecialCharacterCounts) {
    for (const QChar c : PasswordRules::specialCharacters())
        EXPECT_TRUE(PasswordRules::check(QString(c)).special) << QString(c).toStdString();
    EXPECT_EQ(PasswordRules::specialCharacters().size(), 20);
}

struct RefusalCase {
    const char *service;
    const char *message;
};

class SignUpRefusalTable : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SignUpRefusalTable, MapsTheServiceMessage) {
    const AuthResult r = AuthProvider::signUpRefusal(QString::fromUtf8(GetParam().service));
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(r.isAuthError);
    EXPECT_EQ(r.message.value_or(""), QString::fromUtf8(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignUpRefusalTable,
    ::testing::Values(
        RefusalCase{"User already registered",
                    "A user with this email already exists. Log in or use a different address."},
        RefusalCase{"A user with this email address has already been registered",
                    "A user with this email already exists. Log in or use a different address."},
        RefusalCase{
            "Password is too weak: it must have at least 8 characters",
            "Password is too weak. Use at least 9 characters with an uppercase letter (A-Z), a lowercase letter "
            "(a-z) and a special character (!@#$%^&*(),.?\":{}|<>)."},
        RefusalCase{"Invalid email address: unable to validate email address", "Invalid email address."},
        RefusalCase{"Database error saving new user",
                    "An error occurred while creating your account. If you had an account in the app before, contact "
                    "support: support@orvanta.pl"},
        RefusalCase{"Signups not allowed", "Registration error: Signups not allowed"}));

struct AnswerCase {
    int status;
    const char *body;
    bool success;
    bool isAuthError;
    std::optional<const char *> message;
};

class SendAnswerTable : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(SendAnswerTable, ReadsTheAnswer) {
    const AnswerCase &c = GetParam();
    const AuthResult r = AuthProvider::sendOtpAnswer(c.status, json(c.body));
    EXPECT_EQ(r.success, c.success);
    EXPECT_EQ(r.isAuthError, c.isAuthError);
    EXPECT_EQ(r.message, c.message ? std::optional<QString>(QString::fromUtf8(*c.message)) : std::nullopt) << c.body;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SendAnswerTable,
    ::testing::Values(AnswerCase{200, R"({"success":true})", true, false, std::nullopt},
                      AnswerCase{200, R"({"success":false,"message":"No."})", false, false, "No."},
                      AnswerCase{200, R"({"message":"Hm"})", false, false, "Hm"},
                      AnswerCase{200, R"("{\"success\":true}")", true, false, std::nullopt},
                      AnswerCase{200, "42", false, false, "Invalid server response. Please try again later."},
                      AnswerCase{200, "[1]", false, false, "Invalid server response. Please try again later."},
                      AnswerCase{200, "", false, false, "Invalid server response. Please try again later."},
                      AnswerCase{403, R"({"error":"Forbidden"})", false, true, "Forbidden"},
                      AnswerCase{500, R"({})", false, false, "Error sending code"},
                      AnswerCase{400, R"("{\"error\":\"Bad address\"}")", false, false, "Bad address"},
                      AnswerCase{400, R"("plain words")", false, false, "plain words"},
                      AnswerCase{400, "", false, false, ""},
                      AnswerCase{429, R"({"error":7})", false, false, "Error sending code"}));

// Which refusals are a mail not sent: the auth server's sending limit or failure on a sign-up, and
// the reset function's 429 or MAIL_NOT_SENT; a limit on requests alone is none.
TEST(MailRefusal, ReadFromTheServicesAnswers) {
    using M = AuthResult::MailRefusal;
    const struct {
        const char *message;
        int status;
        const char *code;
        M wanted;
    } signUps[] = {
        {"email rate limit exceeded", 429, "over_email_send_rate_limit", M::Throttled},
        {"Too many requests: email rate limit exceeded", 429, "", M::Throttled},
        {"Error sending confirmation email", 500, "unexpected_failure", M::NotSent},
        {"Too many requests: rate limit exceeded, try again later", 429, "over_request_rate_limit", M::None},
        {"User already registered", 422, "user_already_exists", M::None},
    };
    for (const auto &c : signUps) {
        const AuthResult r = AuthProvider::signUpRefusal(QString::fromUtf8(c.message), c.status, c.code);
        EXPECT_FALSE(r.success) << c.message;
        EXPECT_EQ(r.mailRefusal, c.wanted) << c.message;
    }
    const struct {
        int status;
        const char *body;
        M wanted;
    } sends[] = {
        {429, R"({"success":false,"code":"TOO_MANY_REQUESTS","error":"Too many code requests."})", M::Throttled},
        {429, R"({"success":false,"error":"Too many code requests. Wait a few minutes and try again."})", M::Throttled},
        {503, R"({"success":false,"code":"MAIL_NOT_SENT","error":"The code could not be sent"})", M::NotSent},
        {503, R"({"code":"UNAVAILABLE","message":"The sign-in service is unavailable"})", M::None},
        {200, R"({"success":true})", M::None},
    };
    for (const auto &c : sends) {
        const AuthResult r = AuthProvider::sendOtpAnswer(c.status, json(c.body));
        EXPECT_EQ(r.mailRefusal, c.wanted) << c.body;
        EXPECT_EQ(r.success, c.status == 200) << c.body;
    }
}

class VerifyAnswerTable : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(VerifyAnswerTable, ReadsTheAnswer) {
    const AnswerCase &c = GetParam();
    const AuthResult r = AuthProvider::verifyOtpAnswer(c.status, json(c.body));
    EXPECT_EQ(r.success, c.success);
    EXPECT_EQ(r.isAuthError, c.isAuthError);
    EXPECT_EQ(r.message, c.message ? std::optional<QString>(QString::fromUtf8(*c.message)) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Cases, VerifyAnswerTable,
                         ::testing::Values(AnswerCase{200, R"({"success":true})", true, false, std::nullopt},
                                           AnswerCase{400, R"({"userMessage":"Wrong code.","error":"INVALID"})", false,
                                                      true, "Wrong code."},
                                           AnswerCase{400, R"({"error":"INVALID"})", false, true, "INVALID"},
                                           AnswerCase{500, "null", false, true, "Invalid verification code"}));

TEST(VerifyAnswer, AnEmptyBodyIsAnUnexpectedFailure) {
    EXPECT_THROW(AuthProvider::verifyOtpAnswer(400, QJsonValue(QString())), std::runtime_error);
}

class ResetAnswerTable : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ResetAnswerTable, ReadsTheAnswer) {
    const AnswerCase &c = GetParam();
    const AuthResult r = AuthProvider::resetOtpAnswer(c.status, json(c.body));
    EXPECT_EQ(r.success, c.success);
    EXPECT_EQ(r.isAuthError, c.isAuthError);
    EXPECT_EQ(r.message, c.message ? std::optional<QString>(QString::fromUtf8(*c.message)) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResetAnswerTable,
    ::testing::Values(AnswerCase{200, R"({"success":true})", true, false, std::nullopt},
                      AnswerCase{400, R"({"code":"DNS_ERROR"})", false, true,
                                 "Connection problem. Check if VPN is blocking the connection and try again."},
                      AnswerCase{400, R"({"userMessage":"","error":"hidden","code":"USER_UPDATE_ERROR"})", false, true,
                                 "Failed to update password. Please try again."},
                      AnswerCase{400, R"({"userMessage":"Too weak."})", false, true, "Too weak."},
                      AnswerCase{500, R"({"code":"SOMETHING"})", false, true,
                                 "Password reset error. Please try again."}));

struct FailureCase {
    const char *text;
    const char *message;
};

class ResetCallFailureTable : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ResetCallFailureTable, ExtractsOrOverrides) {
    EXPECT_EQ(AuthProvider::resetCallFailureMessage(QString::fromUtf8(GetParam().text)),
              QString::fromUtf8(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResetCallFailureTable,
    ::testing::Values(FailureCase{"nothing to see", "An error occurred while resetting password. Please try again."},
                      FailureCase{R"(FunctionsException {"userMessage": "Code expired", "error": "x"})",
                                  "Code expired"},
                      FailureCase{"details: error=Bad thing happened", "Bad thing happened"},
                      FailureCase{R"(status 400 message: 'Nope')", "Nope"},
                      FailureCase{R"(Socket closed, userMessage: "Code expired")",
                                  "Internet connection problem. Check your network and try again."},
                      FailureCase{"error: request timeout", "Connection timed out. Check your internet and try again."},
                      FailureCase{"error: could not update user", "Failed to update password. Please try again."}));

TEST(MemberId, IsTheFirstGroupOfTheUserId) {
    EXPECT_EQ(AuthProvider::memberIdFor("1a2b3c4d-0000-4000-8000-000000000000"), "mem_1a2b3c4d");
}

TEST(SignUpGuard, ASecondSignUpWhileOneRunsIsRefusedAtOnce) {
    testing_support::TemporaryPreferences prefs;
    AuthProvider auth;
    auth._isAuthenticating = true;
    auth._authInProgressFor = QStringLiteral("first@example.com");
    const AuthResult r = testing_support::runTask(
        auth.signUpWithEmailPassword("second@example.com", "A", "B", "Abcdefg!h", std::nullopt));
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(r.isAuthError);
    EXPECT_EQ(r.message, "Registration already in progress. Please wait.");
    EXPECT_EQ(auth._authInProgressFor, "first@example.com") << "the running one is left undisturbed";
}
