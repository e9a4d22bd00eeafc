#include "providers/auth_provider.h"

#include "core/clock.h"
#include "core/error_text.h"
#include "core/log.h"
#include "features/social/profiles_repository.h"
#include "orvanta/build_info.h"
#include "services/error_logger.h"
#include "services/fcm_token_manager.h"
#include "services/push_token_sync.h"
#include "supabase/backend_error.h"
#include "supabase/supabase_client.h"

#include <QCoroTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using supabase::BackendError;
using supabase::SupabaseClient;

int AuthProvider::referralWaitUnitMs = 500;

namespace {

const QString tag = QStringLiteral("[AUTH_PROVIDER] ");

void log(const QString &emoji, const QString &text) {
    Log::print(emoji + u' ' + tag + text);
}

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString compactJson(const QJsonValue &value) {
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return value.toVariant().toString();
}

QString nowUtc() {
    return Clock::now().toUTC().toString(Qt::ISODateWithMs);
}

QJsonValue textOrNull(const QString &text) {
    return text.trimmed().isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// JSON objects are built outside the coroutines: GCC mishandles the initializer lists of
// brace-initialised objects inside coroutine frames.
QJsonObject oneParam(const QString &key, const QJsonValue &value) {
    QJsonObject object;
    object.insert(key, value);
    return object;
}

QJsonObject accountRowValues(const QString &userId, const QString &email, const QString &memberId,
                             const QString &firstName, const QString &lastName, const QString &now, bool withStatus) {
    QJsonObject values{
        {QStringLiteral("id"), userId},
        {QStringLiteral("email"), email.trimmed().toLower()},
        {QStringLiteral("member_id"), memberId},
        {QStringLiteral("first_name"), textOrNull(firstName)},
        {QStringLiteral("last_name"), textOrNull(lastName)},
        {QStringLiteral("created_at"), now},
        {QStringLiteral("updated_at"), now},
    };
    if (withStatus)
        values.insert(QStringLiteral("status"), QStringLiteral("ACTIVE"));
    return values;
}

QCoro::Task<> waitMs(int ms) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
}

// The value after `word` and a colon or an equals sign, optionally quoted.
std::optional<QString> valueAfter(const QString &text, const QString &words) {
    static const QString separator = QStringLiteral("['\"]?\\s*[:=]\\s*['\"]?([^'\"]+)");
    const QRegularExpression pattern(QStringLiteral("(?:") + words + QStringLiteral(")") + separator);
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

std::optional<QString> quotedErrorValue(const QString &text, QChar quote) {
    const QString q = QRegularExpression::escape(QString(quote));
    const QRegularExpression pattern(q + QStringLiteral("error") + q + QStringLiteral("\\s*:\\s*") + q +
                                     QStringLiteral("([^") + q + QStringLiteral("]*)") + q);
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

// Overrides for failures the member can do something about; none for the others.
std::optional<QString> connectionMessage(const QString &failureText) {
    const QString lower = failureText.toLower();
    if (lower.contains(u"network") || lower.contains(u"connection") || lower.contains(u"socket"))
        return QStringLiteral("Internet connection problem. Check your network and try again.");
    if (lower.contains(u"timeout"))
        return QStringLiteral("Connection timed out. Check your internet and try again.");
    if (lower.contains(u"dns") || lower.contains(u"vpn"))
        return QStringLiteral("Connection problem. Check if VPN is blocking the connection and try again.");
    if (lower.contains(u"create") && lower.contains(u"user"))
        return QStringLiteral("Failed to create account. Please try again later.");
    if (lower.contains(u"update") && lower.contains(u"user"))
        return QStringLiteral("Failed to update password. Please try again.");
    return std::nullopt;
}

bool isTimeout(const std::exception &e) {
    const QString lower = errorText(e).toLower();
    return lower.contains(u"timeout") || lower.contains(u"timed out");
}

bool isNetworkFailure(const std::exception &e) {
    const auto *backend = dynamic_cast<const BackendError *>(&e);
    return backend && backend->isNetworkError() && !isTimeout(e);
}

bool isFunctionsFailure(const std::exception &e) {
    const auto *backend = dynamic_cast<const BackendError *>(&e);
    return backend && backend->source() == BackendError::Source::Functions;
}

// What a caught failure was, kept so that the reports can be awaited outside the handler.
struct CaughtFailure {
    QString text;
    bool network = false;
    bool timeout = false;
    bool functions = false;

    static CaughtFailure of(const std::exception &e) {
        return {errorText(e), isNetworkFailure(e), !isNetworkFailure(e) && isTimeout(e), isFunctionsFailure(e)};
    }
};

QJsonObject resetBody(const QString &action, const QString &email) {
    return QJsonObject{{QStringLiteral("action"), action}, {QStringLiteral("email"), email.trimmed()}};
}

QCoro::Task<supabase::FunctionResponse> callResetFunction(QJsonObject body) {
    co_return co_await SupabaseClient::instance().functions().invoke(QStringLiteral("password_reset_otp"), body);
}

const QString unexpectedLater = QStringLiteral("An unexpected error occurred. Please try again later.");

// One attempt of the server's referral attribution: the answer, or the failure's text.
struct ReferralAttempt {
    std::optional<QJsonObject> answer;
    QString error;
};

QCoro::Task<ReferralAttempt> applyReferralCode(QString code) {
    ReferralAttempt attempt;
    try {
        const QJsonObject params = oneParam(QStringLiteral("p_code"), code);
        const auto result =
            co_await SupabaseClient::instance().rpc(QStringLiteral("apply_referral_code"), params).execute();
        attempt.answer = result.data.toObject();
    } catch (const std::exception &e) {
        attempt.error = errorText(e);
    }
    co_return attempt;
}

// Up to `attempts` attempts; a code the server does not know yet is tried again after k × 500 ms,
// a failure after k × 1000 ms. Answers the last answer (none when every attempt failed).
QCoro::Task<std::optional<QJsonObject>> attributeReferral(QString code, QString prefix, int attempts = 3) {
    std::optional<QJsonObject> last;
    for (int k = 1; k <= attempts; ++k) {
        log(QStringLiteral("🔍"), prefix + QStringLiteral("Attempt ") + QString::number(k) + u'/' +
                                     QString::number(attempts) + QStringLiteral(": Checking referral code..."));
        const ReferralAttempt attempt = co_await applyReferralCode(code);
        if (attempt.answer) {
            last = attempt.answer;
            if (attempt.answer->value(QStringLiteral("reason")).toString() != u"unknown_code") {
                log(QStringLiteral("✅"), prefix + QStringLiteral("Code found on attempt ") + QString::number(k) + u'!');
                co_return last;
            }
            if (k < attempts) {
                log(QStringLiteral("⚠️"),
                    prefix + QStringLiteral("Code not found on attempt ") + QString::number(k));
                log(QStringLiteral("⏳"), prefix + QStringLiteral("Retrying in ") +
                                             QString::number(k * AuthProvider::referralWaitUnitMs) +
                                             QStringLiteral("ms..."));
                co_await waitMs(k * AuthProvider::referralWaitUnitMs);
            }
        } else {
            log(QStringLiteral("⚠️"), prefix + QStringLiteral("Error on attempt ") + QString::number(k) +
                                              QStringLiteral(": ") + attempt.error);
            if (attempt.error.contains(u"permission") || attempt.error.contains(u"RLS"))
                log(QStringLiteral("⚠️"),
                    prefix + QStringLiteral("RLS permission error - may need to wait longer"));
            if (k < attempts) {
                log(QStringLiteral("⏳"), prefix + QStringLiteral("Retrying after error in ") +
                                             QString::number(k * 2 * AuthProvider::referralWaitUnitMs) +
                                             QStringLiteral("ms..."));
                co_await waitMs(k * 2 * AuthProvider::referralWaitUnitMs);
            }
        }
    }
    co_return last;
}

bool attributionSettled(const std::optional<QJsonObject> &answer) {
    return answer && answer->value(QStringLiteral("reason")).toString() != u"unknown_code";
}

// Step 3.5 of a sign-up with a session: the server records the referral for the new user.
QCoro::Task<> processReferralAfterSignUp(QPointer<AuthProvider> self, QString userId, QString code) {
    try {
        log(QStringLiteral("🔍"), QStringLiteral("Step 3.5: Processing referral code AFTER user creation: ") + code);
        const QString normalised = code.trimmed().toUpper();
        log(QStringLiteral("🔍"), QStringLiteral("Normalized code: ") + normalised);
        log(QStringLiteral("⏳"), QStringLiteral("Waiting 500ms for trigger/RLS propagation..."));
        co_await waitMs(AuthProvider::referralWaitUnitMs);
        const auto answer = co_await attributeReferral(normalised, QString());
        if (!attributionSettled(answer)) {
            log(QStringLiteral("🔍"), QStringLiteral("Final code check result: NOT FOUND after 3 attempts"));
            log(QStringLiteral("⚠️"), QStringLiteral("Invalid referral code: ") + code +
                                              QStringLiteral(" (normalized: ") + normalised + u')');
            co_return;
        }
        const QString reason = answer->value(QStringLiteral("reason")).toString();
        if (answer->value(QStringLiteral("success")).toBool()) {
            log(QStringLiteral("🔍"), QStringLiteral("Final code check result: FOUND (referrer: ") +
                                         answer->value(QStringLiteral("referrer_id")).toString() + u')');
            log(QStringLiteral("✅"), QStringLiteral("Referral successfully recorded for user: ") + userId);
        } else if (reason == u"already_referred") {
            log(QStringLiteral("ℹ️"), QStringLiteral("Referral already exists in referrals table"));
        } else {
            log(QStringLiteral("⚠️"), QStringLiteral("Referral code not applied: ") + reason);
        }
        if (self) {
            co_await self->fetchProfileFromUsersAuthById(userId);
            log(QStringLiteral("✅"), QStringLiteral("Profile refreshed with referral info"));
        }
    } catch (const std::exception &e) {
        log(QStringLiteral("⚠️"), QStringLiteral("Error processing referral code: ") + errorText(e));
    }
}

QCoro::Task<> logErrorQuietly(QString error, QString type, QString screen) {
    try {
        co_await ErrorLogger::logError(error, type, screen);
    } catch (...) {
    }
}

QCoro::Task<> logNetworkErrorQuietly(QString error, QString screen) {
    try {
        co_await ErrorLogger::logNetworkError(error, screen);
    } catch (...) {
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Pure mappings

QString AuthProvider::memberIdFor(const QString &userId) {
    return QStringLiteral("mem_") + userId.left(8);
}

QString AuthProvider::weakPasswordMessage() {
    return QStringLiteral("Password is too weak. Use at least 9 characters with an uppercase letter (A-Z), a "
                          "lowercase letter (a-z) and a special character (!@#$%^&*(),.?\":{}|<>).");
}

AuthResult AuthProvider::signUpRefusal(const QString &serviceMessage) {
    return signUpRefusal(serviceMessage, 0, {});
}

AuthResult AuthProvider::signUpRefusal(const QString &serviceMessage, int status, const QString &errorCode) {
    const QString lower = serviceMessage.toLower();
    // The confirmation mail: the service's sending allowance spent (the whole project's, a few an
    // hour without a mail sender of its own), or the sender failing. The account is not made.
    if (errorCode == u"over_email_send_rate_limit" || (status == 429 && lower.contains(u"email rate limit"))) {
        AuthResult r = AuthResult::failure(
            QStringLiteral("Too many emails have been sent in a short time. Wait a few minutes and try again."), true);
        r.mailRefusal = AuthResult::MailRefusal::Throttled;
        return r;
    }
    if (lower.contains(u"error sending confirmation")) {
        AuthResult r = AuthResult::failure(
            QStringLiteral("The confirmation email could not be sent. Try again in a few minutes."), true);
        r.mailRefusal = AuthResult::MailRefusal::NotSent;
        return r;
    }
    QString message;
    if (lower.contains(u"user already registered") || lower.contains(u"email_already_exists") ||
        lower.contains(u"already been registered")) {
        message = QStringLiteral("A user with this email already exists. Log in or use a different address.");
    } else if (lower.contains(u"password") && lower.contains(u"weak")) {
        message = weakPasswordMessage();
    } else if (lower.contains(u"invalid email")) {
        message = QStringLiteral("Invalid email address.");
    } else if (lower.contains(u"database error") || lower.contains(u"saving new user")) {
        log(QStringLiteral("⚠️"),
            QStringLiteral("Database error during signup - likely zombie identity or trigger issue"));
        message = QStringLiteral("An error occurred while creating your account. If you had an account in the app "
                                 "before, contact support: ") +
                  QStringLiteral(ORVANTA_SUPPORT_EMAIL);
    } else {
        message = QStringLiteral("Registration error: ") + serviceMessage;
    }
    return AuthResult::failure(message, true);
}

AuthResult AuthProvider::sendOtpAnswer(int status, const QJsonValue &data) {
    const QString fallback = QStringLiteral("Error sending code");
    if (status != 200) {
        QString message = fallback;
        if (data.isObject()) {
            const QJsonValue error = data.toObject().value(QStringLiteral("error"));
            if (error.isString()) {
                message = error.toString();
            } else if (!error.isUndefined() && !error.isNull()) {
                log(QStringLiteral("⚠️"), QStringLiteral("Error parsing error response: error is not a text"));
            }
        } else if (data.isString()) {
            const QString raw = data.toString();
            log(QStringLiteral("📡"), QStringLiteral("Error response (string): ") + raw);
            message = raw;
            const QJsonDocument decoded = QJsonDocument::fromJson(raw.toUtf8());
            if (decoded.isObject()) {
                const QJsonValue error = decoded.object().value(QStringLiteral("error"));
                if (error.isString())
                    message = error.toString();
                else if (error.isUndefined() || error.isNull())
                    message = fallback;
            }
        }
        log(QStringLiteral("❌"),
            QStringLiteral("Error sending OTP (status ") + QString::number(status) + QStringLiteral("): ") + message);
        AuthResult r = AuthResult::failure(message, status == 401 || status == 403);
        const QString code = data.isObject() ? data.toObject().value(QStringLiteral("code")).toString() : QString();
        if (status == 429 || code == u"TOO_MANY_REQUESTS")
            r.mailRefusal = AuthResult::MailRefusal::Throttled;
        else if (code == u"MAIL_NOT_SENT")
            r.mailRefusal = AuthResult::MailRefusal::NotSent;
        return r;
    }
    std::optional<QJsonObject> body;
    if (data.isObject()) {
        body = data.toObject();
    } else if (data.isString()) {
        const QJsonDocument decoded = QJsonDocument::fromJson(data.toString().toUtf8());
        if (decoded.isObject()) {
            body = decoded.object();
        } else {
            log(QStringLiteral("⚠️"), QStringLiteral("Error parsing response data: not a JSON object"));
            log(QStringLiteral("📡"), QStringLiteral("Raw response data: ") + data.toString());
        }
    } else {
        log(QStringLiteral("⚠️"), QStringLiteral("Unexpected response data type: ") + compactJson(data));
    }
    if (!body)
        return AuthResult::failure(QStringLiteral("Invalid server response. Please try again later."));
    AuthResult result;
    result.success = body->value(QStringLiteral("success")).toBool(false);
    const QJsonValue message = body->value(QStringLiteral("message"));
    if (message.isString())
        result.message = message.toString();
    log(QStringLiteral("✅"), QStringLiteral("OTP sent successfully: success=") + boolText(result.success) +
                                 QStringLiteral(", message=") + result.message.value_or(QStringLiteral("null")));
    return result;
}

namespace {

QJsonObject objectOrEmpty(const QJsonValue &data) {
    if (data.isObject())
        return data.toObject();
    if (data.isNull() || data.isUndefined())
        return {};
    throw std::runtime_error("unexpected response body: " + compactJson(data).toStdString());
}

AuthResult okAnswer(const QJsonObject &body) {
    AuthResult result;
    result.success = body.value(QStringLiteral("success")).toBool(false);
    const QJsonValue message = body.value(QStringLiteral("message"));
    if (message.isString())
        result.message = message.toString();
    return result;
}

std::optional<QString> presentText(const QJsonObject &body, const char *key) {
    const QJsonValue v = body.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    return std::nullopt;
}

} // namespace

AuthResult AuthProvider::verifyOtpAnswer(int status, const QJsonValue &data) {
    const QJsonObject body = objectOrEmpty(data);
    if (status == 200) {
        log(QStringLiteral("✅"), QStringLiteral("OTP verified successfully"));
        return okAnswer(body);
    }
    const QString message =
        presentText(body, "userMessage")
            .value_or(presentText(body, "error").value_or(QStringLiteral("Invalid verification code")));
    log(QStringLiteral("❌"), QStringLiteral("Error verifying OTP: ") + message);
    return AuthResult::failure(message, true);
}

AuthResult AuthProvider::resetOtpAnswer(int status, const QJsonValue &data) {
    const QJsonObject body = objectOrEmpty(data);
    if (status == 200) {
        log(QStringLiteral("✅"), QStringLiteral("Password reset successfully"));
        return okAnswer(body);
    }
    QString message = presentText(body, "userMessage").value_or(presentText(body, "error").value_or(QString()));
    if (message.isEmpty()) {
        static const QHash<QString, QString> byCode{
            {QStringLiteral("USER_CREATE_ERROR"), QStringLiteral("Failed to create account. Please try again later.")},
            {QStringLiteral("USER_UPDATE_ERROR"), QStringLiteral("Failed to update password. Please try again.")},
            {QStringLiteral("PASSWORD_RESET_ERROR"), QStringLiteral("Failed to reset password. Please try again.")},
            {QStringLiteral("NETWORK_ERROR"),
             QStringLiteral("Internet connection problem. Check your network and try again.")},
            {QStringLiteral("TIMEOUT_ERROR"),
             QStringLiteral("Connection timed out. Check your internet and try again.")},
            {QStringLiteral("DNS_ERROR"),
             QStringLiteral("Connection problem. Check if VPN is blocking the connection and try again.")},
        };
        message = byCode.value(body.value(QStringLiteral("code")).toString(),
                               QStringLiteral("Password reset error. Please try again."));
    }
    log(QStringLiteral("❌"), QStringLiteral("Error resetting password (status: ") + QString::number(status) +
                                 QStringLiteral("): ") + message);
    log(QStringLiteral("❌"), QStringLiteral("Error data: ") + compactJson(body));
    return AuthResult::failure(message, true);
}

QString AuthProvider::resetCallFailureMessage(const QString &failureText) {
    const QString generic = QStringLiteral("An error occurred while resetting password. Please try again.");
    QString message = generic;
    if (failureText.contains(u"userMessage") || failureText.contains(u"error") || failureText.contains(u"message")) {
        std::optional<QString> found = valueAfter(failureText, QStringLiteral("userMessage"));
        if (!found)
            found = valueAfter(failureText, QStringLiteral("error"));
        if (!found)
            found = valueAfter(failureText, QStringLiteral("message"));
        if (!found)
            found = quotedErrorValue(failureText, u'"');
        if (!found)
            found = quotedErrorValue(failureText, u'\'');
        message = found.value_or(generic);
    }
    if (const auto override = connectionMessage(failureText))
        message = *override;
    log(QStringLiteral("❌"), QStringLiteral("Extracted error message: ") + message);
    return message;
}

// ---------------------------------------------------------------------------------------------
// Sign-up

QCoro::Task<AuthResult> AuthProvider::signUpWithEmailPassword(QString email, QString firstName, QString lastName,
                                                              QString password, std::optional<QString> referralCode) {
    QPointer<AuthProvider> self(this);
    if (referralCode && referralCode->trimmed().isEmpty())
        referralCode.reset();
    log(QStringLiteral("🔄"), QStringLiteral("NEW SIGNUP FLOW: Starting registration for: ") + email);
    if (referralCode)
        log(QStringLiteral("🎫"), QStringLiteral("Referral code provided: ") + *referralCode);
    if (_isAuthenticating) {
        log(QStringLiteral("⚠️"), QStringLiteral("Signup already in progress"));
        co_return AuthResult::failure(QStringLiteral("Registration already in progress. Please wait."), true);
    }
    _isAuthenticating = true;
    _authInProgressFor = email;
    const auto finish = [self] {
        if (self) {
            self->_isAuthenticating = false;
            self->_authInProgressFor.reset();
        }
    };

    std::optional<QString> unexpected;
    bool connectionFailed = false;
    try {
        SupabaseClient &client = supabase();

        log(QStringLiteral("🔄"), QStringLiteral("Step 0: Cleaning up registration blockers..."));
        try {
            const QJsonObject params = oneParam(QStringLiteral("target_email"), email.trimmed().toLower());
            const auto cleanup = co_await client.rpc(QStringLiteral("cleanup_registration_blockers"), params).execute();
            const QJsonArray rows = cleanup.data.toArray();
            if (rows.isEmpty())
                log(QStringLiteral("✅"), QStringLiteral("No registration blockers found"));
            for (const QJsonValue &row : rows)
                log(QStringLiteral("🧹"), QStringLiteral("Cleanup: ") + row[QStringLiteral("action")].toString() +
                                                QStringLiteral(" - ") + row[QStringLiteral("details")].toString());
        } catch (const std::exception &e) {
            log(QStringLiteral("⚠️"),
                QStringLiteral("Cleanup function not available (non-critical): ") + errorText(e));
        }

        log(QStringLiteral("🔄"), QStringLiteral("Step 1: Calling signUp..."));
        QJsonObject metadata;
        if (!firstName.isEmpty())
            metadata.insert(QStringLiteral("first_name"), firstName);
        if (!lastName.isEmpty())
            metadata.insert(QStringLiteral("last_name"), lastName);
        std::optional<QString> normalised;
        if (referralCode) {
            normalised = referralCode->trimmed().toUpper();
            log(QStringLiteral("💾"), QStringLiteral("Storing referral code in metadata (fallback): ") + *normalised);
            metadata.insert(QStringLiteral("pending_referral_code"), *normalised);
        }
        supabase::AuthResponse response;
        std::optional<BackendError> refusal;
        try {
            response = co_await client.auth().signUp(email.trimmed(), password, metadata);
        } catch (const BackendError &e) {
            if (e.source() != BackendError::Source::Auth || e.status() == 0)
                throw;
            refusal = e;
        }
        if (refusal) {
            log(QStringLiteral("❌"), QStringLiteral("AuthException during signup: ") + refusal->message());
            finish();
            co_return signUpRefusal(refusal->message(), refusal->status(), refusal->code());
        }
        if (!response.user)
            throw std::runtime_error("Sign up successful but no user returned");
        const QString userId = response.user->id;
        log(QStringLiteral("✅"), QStringLiteral("Sign up successful, user ID: ") + userId);

        log(QStringLiteral("🔄"), QStringLiteral("Step 2: Creating/updating user record in users_auth..."));
        const QString newMemberId = memberIdFor(userId);
        const QString now = nowUtc();
        try {
            const QJsonObject values = accountRowValues(userId, email, newMemberId, firstName, lastName, now, false);
            co_await client.from(QStringLiteral("users_auth")).upsert(values, QStringLiteral("id")).execute();
            log(QStringLiteral("✅"), QStringLiteral("users_auth upsert successful"));
        } catch (const std::exception &e) {
            log(QStringLiteral("⚠️"),
                QStringLiteral("users_auth upsert skipped (trigger already handled): ") + errorText(e));
        }

        if (!response.session) {
            log(QStringLiteral("ℹ️"), QStringLiteral("No session - email confirmation required"));
            log(QStringLiteral("ℹ️"),
                QStringLiteral("Referral code stored in metadata - will be processed on first login"));
            finish();
            AuthResult result = AuthResult::ok();
            result.message = QStringLiteral("Check your inbox and confirm your email to complete registration.");
            co_return result;
        }

        log(QStringLiteral("✅"), QStringLiteral("Session available, proceeding with login..."));
        std::optional<QJsonObject> row = co_await fetchProfileFromUsersAuthById(userId);
        if (!self)
            co_return AuthResult::ok();
        if (!row) {
            log(QStringLiteral("⚠️"),
                QStringLiteral("Profile not found after signup - CREATING FALLBACK PROFILE!"));
            try {
                const QJsonObject values = accountRowValues(userId, email, newMemberId, firstName, lastName, now, true);
                co_await client.from(QStringLiteral("users_auth")).upsert(values, QStringLiteral("id")).execute();
                log(QStringLiteral("✅"), QStringLiteral("Fallback profile created successfully!"));
                row = co_await fetchProfileFromUsersAuthById(userId);
            } catch (const std::exception &e) {
                log(QStringLiteral("❌"), QStringLiteral("Both insert and upsert failed: ") + errorText(e));
            }
            if (!self)
                co_return AuthResult::ok();
        }

        log(QStringLiteral("🔍"), QStringLiteral("========== STEP 3.5 START =========="));
        log(QStringLiteral("🔍"), QStringLiteral("referralCode: ") + referralCode.value_or(QStringLiteral("null")));
        log(QStringLiteral("🔍"), QStringLiteral("profileData: ") + (row ? compactJson(*row) : QStringLiteral("null")));
        log(QStringLiteral("🔍"), QStringLiteral("user ID: ") + userId);
        log(QStringLiteral("🔍"), QStringLiteral("========== STEP 3.5 CHECK =========="));
        if (referralCode && row) {
            co_await processReferralAfterSignUp(self, userId, *referralCode);
            if (!self)
                co_return AuthResult::ok();
        } else {
            log(QStringLiteral("⚠️"), QStringLiteral("Step 3.5: Skipping referral code processing:"));
            Log::print(QStringLiteral("  - referralCode is null/empty: ") + boolText(!referralCode));
            Log::print(QStringLiteral("  - profileData is null: ") + boolText(!row));
        }

        memberId = newMemberId;
        if (row && row->value(QStringLiteral("member_id")).isString())
            memberId = row->value(QStringLiteral("member_id")).toString();
        userProfile = auth::UserProfile{
            *memberId,    email, nullIfEmpty(firstName.trimmed()), nullIfEmpty(lastName.trimmed()), std::nullopt,
            std::nullopt, false};
        initializeMembershipStatusListener();
        co_await loadTradingPlan();
        if (!self)
            co_return AuthResult::ok();
        try {
            co_await ProfilesRepository(client).ensureProfile();
        } catch (const std::exception &e) {
            log(QStringLiteral("⚠️"), QStringLiteral("Failed to ensure social profile: ") + errorText(e));
        }
        try {
            co_await PushTokenSync::instance().migratePushTokensForUser();
            log(QStringLiteral("✅"), QStringLiteral("Push tokens migration completed after signup"));
        } catch (const std::exception &e) {
            log(QStringLiteral("⚠️"), QStringLiteral("Push tokens migration failed after signup: ") + errorText(e));
        }
        try {
            co_await FCMTokenManager::registerIosFcmToken();
            co_await PushTokenSync::instance().verifyAndFixTokens();
            log(QStringLiteral("✅"), QStringLiteral("FCM token registered after signup (iOS)"));
        } catch (const std::exception &e) {
            log(QStringLiteral("⚠️"),
                QStringLiteral("FCM token registration failed after signup: ") + errorText(e));
        }
        if (!self)
            co_return AuthResult::ok();
        notifyListeners();
        finish();
        co_return AuthResult::ok();
    } catch (const BackendError &e) {
        unexpected = errorText(e);
        connectionFailed = e.isNetworkError();
    } catch (const std::exception &e) {
        unexpected = errorText(e);
    }
    if (connectionFailed) {
        // The member is told what is wrong, never the transport's own words.
        log(QStringLiteral("❌"), QStringLiteral("Network error during signup: ") + *unexpected);
        finish();
        co_await logErrorQuietly(*unexpected, QStringLiteral("network_error"), QStringLiteral("SignupScreen"));
        co_return AuthResult::failure(QStringLiteral("Internet connection problem. Check your network and try again."));
    }
    log(QStringLiteral("❌"), QStringLiteral("Unexpected error during signup: ") + *unexpected);
    finish();
    co_await logErrorQuietly(*unexpected, QStringLiteral("signup_error"), QStringLiteral("SignupScreen"));
    co_return AuthResult::failure(unexpectedLater);
}

// ---------------------------------------------------------------------------------------------
// Pending referral code

QCoro::Task<QJsonObject> AuthProvider::processPendingReferralCode(QString userId, QJsonObject row, int attempts) {
    if (!SupabaseClient::isInitialized())
        co_return row;
    SupabaseClient &client = SupabaseClient::instance();
    const auto user = client.auth().currentUser();
    if (!user || user->id != userId)
        co_return row;
    const QString code = user->userMetadata.value(QStringLiteral("pending_referral_code")).toString().trimmed();
    if (code.isEmpty() || !row.value(QStringLiteral("referred_by_code")).toString().isEmpty())
        co_return row;
    log(QStringLiteral("🔄"), QStringLiteral("Found pending referral code in metadata during login: ") + code);
    const auto answer = co_await attributeReferral(code.toUpper(), QStringLiteral("Metadata fallback: "), attempts);
    if (!attributionSettled(answer))
        co_return row; // the key stays, so a later fetch tries again
    try {
        if (answer->value(QStringLiteral("success")).toBool())
            log(QStringLiteral("✅"), QStringLiteral("Referral code processed from metadata: ") + code);
        else if (answer->value(QStringLiteral("reason")).toString() == u"already_referred")
            log(QStringLiteral("ℹ️"), QStringLiteral("Referral already exists"));
        else
            log(QStringLiteral("⚠️"),
                QStringLiteral("Referral code not applied: ") + answer->value(QStringLiteral("reason")).toString());
        // Settled either way: a refused code would be refused again at every sign-in.
        const QJsonObject removal = oneParam(QStringLiteral("pending_referral_code"), QJsonValue(QJsonValue::Null));
        supabase::UserAttributes attributes;
        attributes.data = removal;
        co_await client.auth().updateUser(attributes);
        const auto reread = co_await client.from(QStringLiteral("users_auth"))
                                .select(QStringLiteral("*"))
                                .eq(QStringLiteral("id"), userId)
                                .maybeSingle()
                                .execute();
        if (const auto fresh = reread.row())
            co_return *fresh;
    } catch (const std::exception &e) {
        log(QStringLiteral("⚠️"), QStringLiteral("Error processing pending referral code: ") + errorText(e));
    }
    co_return row;
}

// ---------------------------------------------------------------------------------------------
// Password reset by one-time code

QCoro::Task<AuthResult> AuthProvider::sendPasswordResetOtp(QString email) {
    log(QStringLiteral("🔄"), QStringLiteral("Sending password reset OTP to: ") + email);
    CaughtFailure failure;
    try {
        const QJsonObject body = resetBody(QStringLiteral("generate"), email);
        const auto response = co_await callResetFunction(body);
        log(QStringLiteral("📡"), QStringLiteral("Edge Function response status: ") + QString::number(response.status));
        co_return sendOtpAnswer(response.status, response.data);
    } catch (const std::exception &e) {
        failure = CaughtFailure::of(e);
    }
    if (failure.network) {
        log(QStringLiteral("❌"), QStringLiteral("Network error sending OTP: ") + failure.text);
        co_return AuthResult::failure(
            QStringLiteral("Internet connection problem. Check your connection and try again."));
    }
    if (failure.timeout) {
        log(QStringLiteral("❌"), QStringLiteral("Timeout sending OTP: ") + failure.text);
        co_return AuthResult::failure(QStringLiteral("Connection timed out. Check your internet and try again."));
    }
    log(QStringLiteral("❌"), QStringLiteral("Unexpected error sending OTP: ") + failure.text);
    QString message = unexpectedLater;
    if (failure.functions && (failure.text.contains(u"error") || failure.text.contains(u"Error")))
        message = valueAfter(failure.text, QStringLiteral("error")).value_or(unexpectedLater);
    co_await logErrorQuietly(failure.text, QStringLiteral("password_reset_otp_error"),
                             QStringLiteral("ForgotPasswordEmailScreen"));
    co_return AuthResult::failure(message);
}

QCoro::Task<AuthResult> AuthProvider::verifyPasswordResetOtp(QString email, QString code) {
    log(QStringLiteral("🔄"), QStringLiteral("Verifying password reset OTP for: ") + email);
    CaughtFailure failure;
    try {
        QJsonObject body = resetBody(QStringLiteral("verify"), email);
        body.insert(QStringLiteral("otp_code"), code.trimmed());
        const auto response = co_await callResetFunction(body);
        co_return verifyOtpAnswer(response.status, response.data);
    } catch (const std::exception &e) {
        failure = CaughtFailure::of(e);
    }
    if (failure.network) {
        log(QStringLiteral("❌"), QStringLiteral("Network error verifying OTP: ") + failure.text);
        co_await logNetworkErrorQuietly(failure.text, QStringLiteral("ForgotPasswordOtpScreen"));
        co_return AuthResult::failure(
            QStringLiteral("Problem z połączeniem internetowym. Sprawdź sieć i spróbuj ponownie."));
    }
    if (failure.timeout) {
        log(QStringLiteral("❌"), QStringLiteral("Timeout verifying OTP: ") + failure.text);
        co_await logErrorQuietly(failure.text, QStringLiteral("timeout_error"),
                                 QStringLiteral("ForgotPasswordOtpScreen"));
        co_return AuthResult::failure(QStringLiteral("Connection timed out. Check your internet and try again."));
    }
    log(QStringLiteral("❌"), QStringLiteral("Unexpected error verifying OTP: ") + failure.text);
    QString message = unexpectedLater;
    if (failure.functions && (failure.text.contains(u"userMessage") || failure.text.contains(u"error")))
        message = valueAfter(failure.text, QStringLiteral("userMessage|error")).value_or(unexpectedLater);
    co_await logErrorQuietly(failure.text, QStringLiteral("password_reset_otp_verify_error"),
                             QStringLiteral("ForgotPasswordOtpScreen"));
    co_return AuthResult::failure(message);
}

QCoro::Task<AuthResult> AuthProvider::resetPasswordWithOtp(QString email, QString code, QString newPassword) {
    log(QStringLiteral("🔄"), QStringLiteral("Resetting password with OTP for: ") + email);
    supabase::FunctionResponse response;
    std::optional<QString> callFailure;
    try {
        if (!SupabaseClient::isInitialized())
            throw std::logic_error("Supabase client is not initialized.");
        QJsonObject body = resetBody(QStringLiteral("reset"), email);
        body.insert(QStringLiteral("otp_code"), code.trimmed());
        body.insert(QStringLiteral("new_password"), newPassword);
        response = co_await callResetFunction(body);
    } catch (const std::exception &e) {
        callFailure = errorText(e);
    }
    if (callFailure) {
        log(QStringLiteral("❌"), QStringLiteral("Error calling reset: ") + *callFailure);
        co_return AuthResult::failure(resetCallFailureMessage(*callFailure), true);
    }
    std::optional<QString> unreadable;
    try {
        co_return resetOtpAnswer(response.status, response.data);
    } catch (const std::exception &e) {
        unreadable = errorText(e);
    }
    log(QStringLiteral("❌"), QStringLiteral("Unexpected error resetting password: ") + *unreadable);
    co_await logErrorQuietly(*unreadable, QStringLiteral("password_reset_error"),
                             QStringLiteral("ForgotPasswordNewPasswordScreen"));
    co_return AuthResult::failure(unexpectedLater);
}
