// Sign-in by e-mail and password, sign-in by member id on a device that signed in before, and
// the avatar upload.

#include "providers/auth_provider.h"

#include "core/clock.h"
#include "core/detached.h"
#include "core/env_loader.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/with_timeout.h"
#include "features/auth/auth_completer.h"
#include "features/auth/device_sign_in_store.h"
#include "services/error_logger.h"
#include "services/fcm_token_manager.h"
#include "services/notification_service.h"
#include "services/push_token_sync.h"
#include "services/user_streak_service.h"
#include "supabase/backend_error.h"
#include "supabase/http_transport.h"
#include "supabase/supabase_client.h"

#include <QCoroTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QSet>

using supabase::BackendError;
using supabase::SupabaseClient;

namespace {

const QString kLoginScreen = QStringLiteral("LoginScreen");

// The back end refused the member (400, 401, 403): an authorisation failure whatever its words.
class MemberRefused final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
constexpr int kMaxAttempts = 3;

QString describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString typeName(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const BackendError &) {
        return QStringLiteral("BackendError");
    } catch (const TimeoutError &) {
        return QStringLiteral("TimeoutException");
    } catch (const std::exception &e) {
        return QString::fromLatin1(typeid(e).name());
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

QString currentStack() {
    return QStringLiteral("(stack trace not available)");
}

bool containsAny(const QString &text, std::initializer_list<const char *> needles) {
    for (const char *needle : needles)
        if (text.contains(QLatin1String(needle)))
            return true;
    return false;
}

QCoro::Task<> sleepOnTimer(int ms) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

QCoro::Task<> wait(int ms) {
    co_await AuthProvider::signInWait()(ms);
}

std::optional<QString> optionalText(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    return v.isString() ? v.toString() : v.toVariant().toString();
}

QString memberIdPrefix(const QString &memberId) {
    return memberId.size() <= 6 ? memberId : memberId.left(6);
}

// The network manager of the sign-in's own requests (the credential and sync requests go to
// addresses of their own, with the public key).
QNetworkAccessManager *signInNetwork() {
    static QNetworkAccessManager *network = new QNetworkAccessManager;
    return network;
}

QCoro::Task<supabase::HttpResponse> postJson(QString url, QString key, QJsonObject body, bool withApiKey) {
    supabase::HttpRequest request;
    request.method = "POST";
    request.url = QUrl(url);
    request.setHeader("Content-Type", "application/json");
    if (withApiKey)
        request.setHeader("apikey", key.toUtf8());
    request.setHeader("Authorization", "Bearer " + key.toUtf8());
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    co_return co_await withTimeout(supabase::sendHttp(signInNetwork(), request, BackendError::Source::Functions),
                                   std::chrono::milliseconds(AuthProvider::signInRequestTimeoutMs));
}

// What the member is told when the authentication service refuses a sign-in.
AuthResult authErrorResult(const BackendError &e) {
    Log::print(QStringLiteral("❌ [AUTH_PROVIDER] AuthException during login: ") + e.message());
    const QString m = e.message().toLower();
    if (containsAny(m, {"invalid login credentials", "invalid_credentials"}))
        return AuthResult::failure(QStringLiteral("Invalid email or password. Check your credentials and try again."),
                                   true);
    if (containsAny(m, {"email not confirmed", "email_not_confirmed"}))
        return AuthResult::failure(QStringLiteral("Email not confirmed. Check your inbox."), true);
    if (containsAny(m, {"too many requests", "rate_limit"}))
        return AuthResult::failure(QStringLiteral("Too many login attempts. Please try again later."), true);
    return AuthResult::failure(QStringLiteral("Login error: ") + e.message(), true);
}

// No answer came: the connection failed, broke or timed out.
bool isConnectionFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const BackendError &e) {
        return e.isNetworkError();
    } catch (const TimeoutError &) {
        return true;
    } catch (...) {
        return false;
    }
}

bool isAuthServiceError(std::exception_ptr error, std::optional<BackendError> *out = nullptr) {
    try {
        std::rethrow_exception(error);
    } catch (const BackendError &e) {
        // a 2xx answer the client could not use, or no answer at all, is no refusal of the service
        if (e.source() != BackendError::Source::Auth || e.isNetworkError() || (e.status() >= 200 && e.status() < 300))
            return false;
        if (out)
            out->emplace(e);
        return true;
    } catch (...) {
        return false;
    }
}

// A result for the last attempt's unknown error, by what its text and type name tell.
struct Classified {
    QString message;
    QString errorType;
    bool isAuthError;
};

Classified classifyUnknown(const QString &text, const QString &type) {
    const QString t = text.toLower();
    const QString k = type.toLower();
    if (containsAny(t, {"401", "403", "unauthorized", "forbidden"}))
        return {QStringLiteral("Authorization error. Contact support or try registering again."),
                QStringLiteral("auth_error"), true};
    if (containsAny(t, {"ssl", "certificate", "tls"}) || containsAny(k, {"ssl", "certificate"}))
        return {QStringLiteral("SSL certificate problem. Check if VPN is blocking the connection and try again."),
                QStringLiteral("ssl_error"), false};
    if (containsAny(t, {"network", "socket", "connection", "timeout", "failed host lookup", "no internet"}) ||
        containsAny(k, {"socket", "timeout"}))
        return {QStringLiteral("Internet connection problem. Check your network and try again."),
                QStringLiteral("network_error"), false};
    if (containsAny(t, {"http", "status", "500", "502", "503", "504"}))
        return {QStringLiteral("Server error. Please try again later."), QStringLiteral("server_error"), false};
    return {QStringLiteral("An error occurred during login. Please try again."), QStringLiteral("unknown_error"),
            false};
}

QString firstText(const QJsonObject &answer, std::initializer_list<const char *> keys) {
    const QJsonObject user = answer.value(QStringLiteral("user")).toObject();
    for (const char *key : keys) {
        // each key is looked up under "user" first, then at the top
        for (const QJsonObject *object : {&user, &answer}) {
            const QJsonValue v = object->value(QLatin1String(key));
            if (v.isString())
                return v.toString();
        }
    }
    return {};
}

QCoro::Task<> logNetworkErrorQuietly(QString error) {
    try {
        co_await ErrorLogger::logNetworkError(error, kLoginScreen);
    } catch (...) {
    }
}

QCoro::Task<> logErrorQuietly(QString error, QString type, std::optional<QString> stack = std::nullopt) {
    try {
        co_await ErrorLogger::logError(error, type, kLoginScreen, stack);
    } catch (...) {
    }
}

} // namespace

AuthProvider::SignInWait &AuthProvider::signInWait() {
    static SignInWait waitFor = sleepOnTimer;
    return waitFor;
}

// ---------------------------------------------------------------------------------------------
// E-mail and password

namespace {

struct RepairOutcome {
    std::optional<supabase::AuthResponse> signedIn;
    bool restoredButRefused = false;
};

// The authentication record of a member known only to the outside directory is recreated by
// the back end; the look-up is the server's, so no account row is read without a session.
QCoro::Task<RepairOutcome> repairAccount(QString email, QString password) {
    RepairOutcome outcome;
    SupabaseClient &client = SupabaseClient::instance();
    const QJsonObject body{{QStringLiteral("email"), email.toLower()}};
    supabase::FunctionResponse response;
    try {
        response = co_await client.functions().invoke(QStringLiteral("auto-fix-auth-sync"), body);
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [AUTH_PROVIDER] Auto-fix call failed: ") + errorText(e));
        co_return outcome;
    }
    if (response.status != 200) {
        Log::print(QStringLiteral("⚠️ [AUTH_PROVIDER] Auto-fix answered ") + QString::number(response.status) +
                   QStringLiteral(": ") + QString::fromUtf8(response.body.left(200)));
        co_return outcome;
    }
    Log::print(QStringLiteral("🔄 [AUTH_PROVIDER] Auto-fix successful - retrying login..."));
    try {
        outcome.signedIn = co_await client.auth().signInWithPassword(email, password);
        Log::print(QStringLiteral("✅ [AUTH_PROVIDER] Login after auto-fix successful"));
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [AUTH_PROVIDER] Login after auto-fix failed: ") + errorText(e));
        outcome.restoredButRefused = true;
    }
    co_return outcome;
}

QCoro::Task<std::optional<supabase::AuthResponse>> signInWithAuthEmail(QString email, QString password) {
    SupabaseClient &client = SupabaseClient::instance();
    const QString typed = email.toLower();
    // The server tells the other address only to whoever knows the account's password.
    const QJsonObject body{{QStringLiteral("email"), typed}, {QStringLiteral("password"), password}};
    supabase::FunctionResponse response;
    try {
        response = co_await client.functions().invoke(QStringLiteral("get_auth_email_by_real_email"), body);
    } catch (const BackendError &e) {
        Log::print(QStringLiteral("❌ [AUTH_PROVIDER] Email look-up failed (BackendError): ") + e.message());
        co_return std::nullopt;
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [AUTH_PROVIDER] Email look-up failed: ") + errorText(e));
        co_return std::nullopt;
    }
    const QJsonObject data = response.data.toObject();
    // the answer names an address, so only its shape goes to the log
    Log::print(QStringLiteral("🔍 [AUTH_PROVIDER] Email look-up status=") + QString::number(response.status) +
               QStringLiteral(" found=") +
               (data.value(QStringLiteral("found")).toBool() ? QStringLiteral("true") : QStringLiteral("false")));
    if (response.status != 200 || data.isEmpty()) {
        Log::print(QStringLiteral("❌ [AUTH_PROVIDER] Email look-up gave no usable answer"));
        co_return std::nullopt;
    }
    const QJsonValue authEmail = data.value(QStringLiteral("auth_email"));
    if (!data.value(QStringLiteral("found")).toBool() || !authEmail.isString() ||
        authEmail.toString().toLower() == typed)
        co_return std::nullopt;
    Log::print(QStringLiteral("🔄 [AUTH_PROVIDER] The account signs in under another address"));
    Log::print(QStringLiteral("🔄 [AUTH_PROVIDER] Retrying login with auth.users email..."));
    try {
        co_return co_await client.auth().signInWithPassword(authEmail.toString(), password);
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [AUTH_PROVIDER] Retry login also failed: ") + errorText(e));
    }
    co_return std::nullopt;
}

QString nowUtc() {
    return Clock::now().toUTC().toString(Qt::ISODateWithMs);
}

// The steps after every e-mail sign-in; each failure is logged and the next step runs.
QCoro::Task<> runPostSignInSteps(QPointer<AuthProvider> self, QString userId) {
    self->initializeMembershipStatusListener();
    co_await self->loadTradingPlan();
    if (!self)
        co_return;
    try {
        co_await PushTokenSync::instance().migratePushTokensForUser();
        Log::print(QStringLiteral("✅ [AUTH_PROVIDER] Push tokens migration completed"));
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [AUTH_PROVIDER] Push tokens migration failed: ") + errorText(e));
    }
    if (!self)
        co_return;
    try {
        const auto streak = co_await UserStreakService::instance().updateUserStreak(userId);
        if (streak)
            Log::print(QStringLiteral("✅ [AUTH_PROVIDER] User streak updated: ") +
                       streak->value(QStringLiteral("current_streak")).toVariant().toString() +
                       QStringLiteral(" days"));
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [AUTH_PROVIDER] Streak update failed: ") + errorText(e));
    }
    try {
        co_await FCMTokenManager::registerIosFcmToken();
        co_await PushTokenSync::instance().verifyAndFixTokens();
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [AUTH_PROVIDER] Push token registration failed: ") + errorText(e));
    }
    if (!self)
        co_return;
    try {
        co_await self->supabase().rpc(QStringLiteral("ensure_profile")).execute();
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [AUTH_PROVIDER] Community profile check failed: ") + errorText(e));
    }
    if (EnvLoader::getBool(QStringLiteral("ENABLE_PUSH"))) {
        try {
            co_await NotificationService::init();
        } catch (const std::exception &e) {
            Log::print(QStringLiteral("⚠️ [AUTH_PROVIDER] Notification service start failed: ") + errorText(e));
        }
    }
    if (self)
        co_await self->registerDeviceSignIn();
}

// Steps 8 to 12 of the e-mail sign-in: the account row, the account state and what follows.
// Throws what the error mapping handles.
QCoro::Task<AuthResult> completeEmailSignIn(QPointer<AuthProvider> self, supabase::AuthResponse signedIn,
                                            QString email) {
    if (!signedIn.session)
        throw std::runtime_error("Sign in successful but no session returned");
    if (!signedIn.user && signedIn.session->user.id.isEmpty())
        throw std::runtime_error("Sign in successful but no user returned");
    const supabase::User user = signedIn.user ? *signedIn.user : signedIn.session->user;
    Log::print(QStringLiteral("✅ [AUTH_PROVIDER] Signed in user: ") + user.id);
    const QString defaultMemberId = QStringLiteral("mem_") + user.id.left(8);
    SupabaseClient &client = self->supabase();

    std::optional<QJsonObject> row = co_await self->fetchProfileFromUsersAuthById(user.id);
    if (!self)
        co_return AuthResult::failure(QStringLiteral("Session error. Please try again."), true);
    if (!row) {
        if (!client.auth().currentUser())
            co_return AuthResult::failure(QStringLiteral("Session error. Please try again."), true);
        const QString rowEmail = (user.email.isEmpty() ? email : user.email).toLower();
        const QJsonValue first = user.userMetadata.value(QStringLiteral("first_name"));
        const QJsonValue last = user.userMetadata.value(QStringLiteral("last_name"));
        QJsonObject values{{QStringLiteral("id"), user.id},
                           {QStringLiteral("email"), rowEmail},
                           {QStringLiteral("member_id"), defaultMemberId},
                           {QStringLiteral("status"), QStringLiteral("ACTIVE")},
                           {QStringLiteral("created_at"), nowUtc()},
                           {QStringLiteral("updated_at"), nowUtc()}};
        if (first.isString())
            values.insert(QStringLiteral("first_name"), first);
        if (last.isString())
            values.insert(QStringLiteral("last_name"), last);
        bool inserted = false;
        try {
            co_await client.from(QStringLiteral("users_auth")).insert(values).execute();
            inserted = true;
        } catch (const std::exception &e) {
            Log::print(QStringLiteral("⚠️ [AUTH_PROVIDER] users_auth insert failed: ") + errorText(e));
        }
        if (inserted) {
            row = co_await self->fetchProfileFromUsersAuthById(user.id);
            if (!self || !row)
                co_return AuthResult::failure(QStringLiteral("Profile creation error. Please try again."), true);
        } else {
            const QJsonObject upsertValues{{QStringLiteral("id"), user.id},
                                           {QStringLiteral("email"), rowEmail},
                                           {QStringLiteral("member_id"), defaultMemberId},
                                           {QStringLiteral("status"), QStringLiteral("ACTIVE")},
                                           {QStringLiteral("updated_at"), nowUtc()}};
            bool upserted = false;
            try {
                co_await client.from(QStringLiteral("users_auth")).upsert(upsertValues, QStringLiteral("id")).execute();
                upserted = true;
            } catch (const std::exception &e) {
                Log::print(QStringLiteral("❌ [AUTH_PROVIDER] users_auth upsert failed: ") + errorText(e));
            }
            if (!upserted)
                co_return AuthResult::failure(QStringLiteral("Failed to create profile. Contact support."), true);
            row = co_await self->fetchProfileFromUsersAuthById(user.id);
            if (!self)
                co_return AuthResult::failure(QStringLiteral("Session error. Please try again."), true);
        }
    }

    const QJsonObject r = row.value_or(QJsonObject());
    const QString rowMemberId = optionalText(r, "member_id").value_or(QString());
    const QString memberIdValue = rowMemberId.isEmpty() ? defaultMemberId : rowMemberId;
    self->memberId = memberIdValue;
    const QJsonValue admin = r.value(QStringLiteral("is_admin"));
    self->userProfile = auth::UserProfile{
        memberIdValue,
        AuthProvider::nullIfEmpty(optionalText(r, "email")).value_or(email),
        AuthProvider::nullIfEmpty(optionalText(r, "first_name")),
        AuthProvider::nullIfEmpty(optionalText(r, "last_name")),
        AuthProvider::nullIfEmpty(optionalText(r, "bio")),
        AuthProvider::nullIfEmpty(optionalText(r, "avatar_url")),
        admin.isBool() ? admin.toBool() : admin.toString() == u"true",
    };

    co_await runPostSignInSteps(self, user.id);
    if (!self)
        co_return AuthResult::failure(QStringLiteral("Session error. Please try again."), true);
    co_await self->refreshStaffLists();
    if (!self)
        co_return AuthResult::failure(QStringLiteral("Session error. Please try again."), true);
    self->notifyListeners();
    Log::print(QStringLiteral("✅ [AUTH_PROVIDER] NEW LOGIN FLOW: Login completed successfully"));
    co_return AuthResult::ok();
}

} // namespace

QCoro::Task<AuthResult> AuthProvider::loginWithEmailPassword(QString email, QString password) {
    QPointer<AuthProvider> self(this);
    Log::print(QStringLiteral("🔄 [AUTH_PROVIDER] NEW LOGIN FLOW: Starting email/password login for: ") + email);
    if (_isAuthenticating) {
        Log::print(QStringLiteral("⚠️ [AUTH_PROVIDER] Login already in progress"));
        co_return AuthResult::failure(QStringLiteral("Login already in progress. Please wait."), true);
    }
    _isAuthenticating = true;
    _authInProgressFor = email;
    const auto finish = [self](AuthResult result) {
        if (self) {
            self->_isAuthenticating = false;
            self->_authInProgressFor.reset();
        }
        return result;
    };
    const QString trimmed = email.trimmed();

    std::optional<supabase::AuthResponse> signedIn;
    std::optional<BackendError> authError;
    std::exception_ptr failure;
    try {
        signedIn = co_await supabase().auth().signInWithPassword(trimmed, password);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return AuthResult::failure(QStringLiteral("An unexpected error occurred. Please try again later."));

    if (failure && isAuthServiceError(failure, &authError)) {
        const QString lower = authError->message().toLower();
        if (containsAny(lower, {"invalid login credentials", "invalid_credentials", "user not found"})) {
            const RepairOutcome repaired = co_await repairAccount(trimmed, password);
            if (!self)
                co_return AuthResult::failure(QStringLiteral("An unexpected error occurred. Please try again later."));
            if (repaired.restoredButRefused)
                co_return finish(AuthResult::failure(
                    QStringLiteral("Your account has been restored. Reset your password to log in."), true));
            signedIn = repaired.signedIn;
        }
        if (!signedIn && containsAny(lower, {"invalid login credentials", "invalid_credentials"})) {
            signedIn = co_await signInWithAuthEmail(trimmed, password);
            if (!self)
                co_return AuthResult::failure(QStringLiteral("An unexpected error occurred. Please try again later."));
        }
        if (!signedIn)
            co_return finish(authErrorResult(*authError));
        failure = nullptr;
    }

    std::optional<AuthResult> stepResult;
    if (!failure) {
        try {
            stepResult = co_await completeEmailSignIn(self, *signedIn, email);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!self)
        co_return AuthResult::failure(QStringLiteral("An unexpected error occurred. Please try again later."));
    if (stepResult)
        co_return finish(*stepResult);

    // 13: what no step turned into a result
    _isAuthenticating = false;
    _authInProgressFor.reset();
    if (isAuthServiceError(failure, &authError))
        co_return authErrorResult(*authError);
    const QString text = describe(failure);
    if (isConnectionFailure(failure)) {
        // The member is told what is wrong, never the transport's own words.
        Log::print(QStringLiteral("❌ [AUTH_PROVIDER] Network error during login: ") + text);
        co_await logNetworkErrorQuietly(text);
        co_return AuthResult::failure(QStringLiteral("Internet connection problem. Check your network and try again."));
    }
    Log::print(QStringLiteral("❌ [AUTH_PROVIDER] Unexpected error during login: ") + text);
    Log::print(QStringLiteral("Stack trace: ") + currentStack());
    co_await logErrorQuietly(text, QStringLiteral("login_error"), currentStack());
    co_return AuthResult::failure(QStringLiteral("An unexpected error occurred. Please try again later."));
}

// ---------------------------------------------------------------------------------------------
// Member id

void AuthProvider::refreshMembershipStatus() {
    if (!memberId)
        return;
    if (currentSession()) {
        Log::print(QStringLiteral("🔄 [AUTH_PROVIDER] Already logged in, skipping authentication for refresh"));
        return;
    }
    Log::print(QStringLiteral("🔄 [AUTH_PROVIDER] Not logged in, authenticating with member_id: ") + *memberId);
    runDetached([](QPointer<AuthProvider> self, QString id) -> QCoro::Task<> {
        if (self)
            co_await self->authenticateWithMemberId(id);
    }(QPointer<AuthProvider>(this), *memberId));
}

QCoro::Task<> AuthProvider::checkAndRestoreSupabaseSession() {
    if (!memberId || userProfile)
        co_return;
    const QString id = *memberId;
    co_await authenticateWithMemberId(id);
}

namespace {

void clearGuard(AuthProvider &auth) {
    auth._authInProgressFor.reset();
    auth._isAuthenticating = false;
    auth._activeAuthMemberId.reset();
}

// Hands the pending result its value (once) and lets it go.
void settle(AuthProvider &auth, const std::shared_ptr<AuthCompleter> &pending, const AuthResult &result) {
    if (pending)
        pending->complete(result);
    if (auth._authCompleter == pending)
        auth._authCompleter.reset();
}

QSet<QString> &retryingMembers() {
    static QSet<QString> members;
    return members;
}

QCoro::Task<AuthResult> retryAfterSync(QPointer<AuthProvider> self, QString memberIdValue) {
    retryingMembers().insert(memberIdValue);
    AuthResult result = AuthResult::failure(QStringLiteral("Login timeout. Please try again."));
    std::exception_ptr failure;
    try {
        if (self)
            result = co_await self->authenticateWithMemberId(memberIdValue);
    } catch (...) {
        failure = std::current_exception();
    }
    retryingMembers().remove(memberIdValue);
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

} // namespace

QCoro::Task<AuthResult> AuthProvider::authenticateWithMemberId(QString memberIdValue) {
    QPointer<AuthProvider> self(this);
    if (memberIdValue.isEmpty())
        co_return AuthResult::failure(QStringLiteral("Missing member_id"), true);

    if (_authCompleter && _activeAuthMemberId == memberIdValue) {
        Log::print(QStringLiteral("⏳ [AUTH_PROVIDER] Authentication already in progress for member: ") + memberIdValue);
        if (!_authGuardTimer || _authGuardTimer->isActive()) {
            std::shared_ptr<AuthCompleter> joined = _authCompleter;
            runDetached(logErrorQuietly(QStringLiteral("Authentication already in progress for member: ") +
                                            memberIdValue + QStringLiteral(". Logowanie już w toku"),
                                        QStringLiteral("auth_already_in_progress")));
            co_return co_await joined->future();
        }
        Log::print(QStringLiteral("⚠️ [AUTH_PROVIDER] Guard timeout expired - clearing stale guard"));
        _authCompleter.reset();
        clearGuard(*this);
    }

    const bool isRetry = retryingMembers().contains(memberIdValue);
    // Start: the shared result and the flags exist before the first wait.
    auto pending = std::make_shared<AuthCompleter>();
    _authCompleter = pending;
    _activeAuthMemberId = memberIdValue;
    memberId = memberIdValue;
    _authInProgressFor = memberIdValue;
    _pendingMemberId = memberIdValue;
    _isAuthenticating = true;
    _authGuardTimer = std::make_unique<QTimer>();
    _authGuardTimer->setSingleShot(true);
    QTimer *guard = _authGuardTimer.get();
    QObject::connect(guard, &QTimer::timeout, this, [this, memberIdValue, pending] {
        if (_authInProgressFor != memberIdValue || _activeAuthMemberId != memberIdValue)
            return;
        Log::print(QStringLiteral("⚠️ [AUTH_PROVIDER] Auto-clearing guard after 30s timeout (safety mechanism)"));
        clearGuard(*this);
        settle(*this, pending, AuthResult::failure(QStringLiteral("Login timeout. Please try again.")));
    });
    guard->start(authGuardTimeoutMs);

    std::exception_ptr failure;
    try {
        const QString anonKey = EnvLoader::getRequired(QStringLiteral("SUPABASE_ANON_KEY"));
        co_await loginViaEdgeFunction_ONE_TRUE_PATH(anonKey, memberIdValue);
        if (!self)
            co_return AuthResult::failure(QStringLiteral("Login timeout. Please try again."));
        auto session = supabase().auth().currentSession();
        if (!session) {
            Log::print(QStringLiteral("⚠️ [AUTH_PROVIDER] No session yet after login, checking again..."));
            co_await wait(500);
            if (!self)
                co_return AuthResult::failure(QStringLiteral("Login timeout. Please try again."));
            session = supabase().auth().currentSession();
            if (!session)
                throw std::runtime_error("Login successful but session not found");
        }
        // the session's e-mail is the account's sign-in address: only whether there is one is logged
        Log::print(QStringLiteral("✅ [AUTH_PROVIDER] Session established (email: ") +
                   (session->user.email.isEmpty() ? QStringLiteral("N/A") : QStringLiteral("present")) + u')');
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return AuthResult::failure(QStringLiteral("Login timeout. Please try again."));

    AuthResult result = AuthResult::ok();
    bool retried = false;
    if (!failure) {
        clearGuard(*this);
        _authGuardTimer.reset();
        settle(*this, pending, result);
        Log::print(QStringLiteral("✅ [AUTH_PROVIDER] Guard cleared after successful login"));
    } else {
        // What goes wrong while the failure itself is worked out still ends the sign-in with a result.
        std::exception_ptr inner;
        try {
            const QString text = describe(failure);
            Log::print(QStringLiteral("❌ [AUTH_PROVIDER] Member id login failed: ") + text);
            Log::print(QStringLiteral("Stack trace: ") + currentStack());
            bool deleted = false;
            bool refused = false;
            QString deletedMessage;
            try {
                std::rethrow_exception(failure);
            } catch (const AccountDeletedException &e) {
                deleted = true;
                deletedMessage = e.message();
            } catch (const MemberRefused &) {
                refused = true;
            } catch (...) {
            }
            runDetached(logErrorQuietly(text, deleted ? QStringLiteral("auth_error") : QStringLiteral("login_error"),
                                        currentStack()));
            // The retry after a sync is this call's second run; a second 404 ends it.
            if (deleted) {
                Log::print(QStringLiteral("🚫 [AUTH_PROVIDER] Account is deleted - blocking login"));
                result = AuthResult::failure(deletedMessage, true);
            } else if (text.contains(QLatin1String("USER_NOT_FOUND_404")) || text.contains(QLatin1String("404"))) {
                if (isRetry) {
                    result = AuthResult::failure(QStringLiteral("User not found. Please try registering again."), true);
                } else {
                    Log::print(
                        QStringLiteral("🔄 [AUTH_PROVIDER] User not found (404) - attempting sync from Memberstack"));
                    const bool synced = _memberSyncForTesting ? co_await _memberSyncForTesting(memberIdValue)
                                                              : co_await syncMemberIfMissing(memberIdValue);
                    if (!self)
                        co_return AuthResult::failure(QStringLiteral("Login timeout. Please try again."));
                    if (synced) {
                        Log::print(QStringLiteral("🔄 [AUTH_PROVIDER] Sync successful, retrying login..."));
                        clearGuard(*this);
                        if (_authCompleter == pending)
                            _authCompleter.reset();
                        retried = true;
                        result = co_await retryAfterSync(self, memberIdValue);
                        if (!self)
                            co_return result;
                        pending->complete(result);
                    } else {
                        Log::print(QStringLiteral("❌ [AUTH_PROVIDER] Sync failed - cannot proceed"));
                        result =
                            AuthResult::failure(QStringLiteral("User not found. Please try registering again."), true);
                    }
                }
            } else {
                QString message = text;
                if (const auto at = message.indexOf(QLatin1String("Exception: ")); at >= 0)
                    message.remove(at, 11);
                const QString lower = message.toLower();
                result = AuthResult::failure(
                    message, refused || containsAny(lower, {"autoryzacji", "authorization", "401", "403"}));
            }
        } catch (...) {
            inner = std::current_exception();
        }
        if (inner) {
            if (!self)
                co_return AuthResult::failure(QStringLiteral("Login timeout. Please try again."));
            const QString error = describe(inner);
            Log::print(QStringLiteral("❌ [AUTH_PROVIDER] Error in authentication: ") + error);
            result = AuthResult::failure(QStringLiteral("Authentication error: ") + error);
            retried = false;
        }
        if (!retried) {
            clearGuard(*this);
            settle(*this, pending, result);
        }
    }

    // Clean-up on every exit after the start (the retry cleaned up after itself).
    if (!retried) {
        Log::print(QStringLiteral("🔍 [AUTH_PROVIDER] Finally block: Cleaning up authentication state"));
        const bool hadFlags = _isAuthenticating || _pendingMemberId || _authInProgressFor;
        if (_authGuardTimer.get() == guard)
            _authGuardTimer.reset();
        _isAuthenticating = false;
        _pendingMemberId.reset();
        _authInProgressFor.reset();
        Log::print(
            QStringLiteral("🔍 [AUTH_PROVIDER] State flags ") +
            (hadFlags ? QStringLiteral("were still set and are cleared") : QStringLiteral("were already clear")));
    }
    co_return result;
}

namespace {

// The device token to present for `memberId`, when this device holds one.
QCoro::Task<QString> deviceTokenFor(QString memberIdValue) {
    const auto entry = co_await DeviceSignInStore::load();
    co_return entry && entry->memberId == memberIdValue ? entry->deviceToken : QString();
}

QCoro::Task<> keepDeviceToken(QString memberIdValue, QJsonValue token) {
    if (!token.isString() || token.toString().isEmpty())
        co_return;
    DeviceSignInStore::Entry entry{memberIdValue, token.toString()};
    co_await DeviceSignInStore::save(std::move(entry));
}

bool retryableSignInError(std::exception_ptr error) {
    std::optional<BackendError> authError;
    if (!isAuthServiceError(error, &authError))
        return true;
    const QString m = authError->message().toLower();
    return containsAny(m, {"invalid login credentials", "authretryablefetcherror", "network", "timeout"}) ||
           authError->isNetworkError();
}

} // namespace

QCoro::Task<> AuthProvider::loginViaEdgeFunction_ONE_TRUE_PATH(QString anonKey, QString memberIdValue) {
    QPointer<AuthProvider> self(this);
    SupabaseClient &client = supabase();
    Log::print(QStringLiteral("🔐 [AUTH_PROVIDER] Member id login for ") + memberIdValue +
               QStringLiteral(", session: ") +
               (client.auth().currentSession() ? QStringLiteral("EXISTS") : QStringLiteral("NONE")));
    if (client.auth().currentSession()) {
        try {
            co_await client.auth().signOut();
            co_await wait(100);
        } catch (const std::exception &e) {
            Log::print(QStringLiteral("⚠️ [AUTH_PROVIDER] Clearing the old session failed (non-critical): ") +
                       errorText(e));
        }
    }
    std::exception_ptr failure;
    try {
        const AuthResult credentials = co_await robustLogin(anonKey, memberIdValue);
        if (!credentials.success) {
            if (credentials.needsSync)
                throw std::runtime_error("USER_NOT_FOUND_404");
            if (credentials.isAuthError)
                throw MemberRefused(credentials.message.value_or(QStringLiteral("Authorization error")).toStdString());
            throw std::runtime_error(credentials.message.value_or(QStringLiteral("Connection error")).toStdString());
        }
        const QJsonObject answer = credentials.data.value_or(QJsonObject());
        Log::print(QStringLiteral("🔍 [AUTH_PROVIDER] Answer keys: ") + answer.keys().join(u',') +
                   QStringLiteral("; user keys: ") + answer.value(QStringLiteral("user")).toObject().keys().join(u','));
        // Our back end answers a refresh token of a session it opened for this device; a
        // credential pair is taken too, as the hosted function answers.
        const QString refreshToken = firstText(answer, {"refresh_token"}).trimmed();
        const QString email = firstText(answer, {"fakeEmail", "fake_email", "email"}).trimmed();
        const QString password = firstText(answer, {"fakePassword", "fake_password"}).trimmed();
        for (const QString &secret : {refreshToken, email, password})
            if (!secret.isEmpty())
                Log::addSecret(secret);
        if (refreshToken.isEmpty() && (email.isEmpty() || password.isEmpty()))
            throw std::runtime_error("EF returned empty login credentials (email/pass).");

        std::optional<supabase::AuthResponse> response;
        for (int attempt = 1; attempt <= 4 && !response; ++attempt) {
            std::exception_ptr attemptError;
            try {
                if (refreshToken.isEmpty())
                    response = co_await client.auth().signInWithPassword(email, password);
                else
                    response = co_await client.auth().signInWithRefreshToken(refreshToken);
            } catch (...) {
                attemptError = std::current_exception();
            }
            if (!attemptError)
                break;
            if (attempt == 4 || !retryableSignInError(attemptError))
                std::rethrow_exception(attemptError);
            Log::print(QStringLiteral("🔄 [AUTH_PROVIDER] Sign-in retry ") + QString::number(attempt) +
                       QStringLiteral("/3"));
            co_await wait(500);
        }
        if (!response)
            throw std::runtime_error("Failed to authenticate after 3 attempts");
        if (!response->session || !client.auth().currentSession())
            throw std::runtime_error("No session after signIn (race not healed).");
        const auto user = client.auth().currentUser();
        if (!user)
            throw std::runtime_error("No currentUser after signIn.");
        Log::print(QStringLiteral("✅ [AUTH_PROVIDER] Signed in by member id, user: ") + user->id);
        co_await keepDeviceToken(memberIdValue, answer.value(QStringLiteral("device_token")));

        try {
            const QJsonObject visible{{QStringLiteral("user_id"), user->id},
                                      {QStringLiteral("visibility"), true},
                                      {QStringLiteral("updated_at"), nowUtc()}};
            co_await client.from(QStringLiteral("user_profiles")).upsert(visible, QStringLiteral("user_id")).execute();
        } catch (...) {
        }
        try {
            co_await PushTokenSync::instance().migratePushTokensForUser();
        } catch (const std::exception &e) {
            Log::print(QStringLiteral("⚠️ [AUTH_PROVIDER] Push tokens migration failed: ") + errorText(e));
        }
        try {
            const auto streak = co_await UserStreakService::instance().updateUserStreak(user->id);
            if (streak)
                Log::print(QStringLiteral("✅ [AUTH_PROVIDER] User streak updated: ") +
                           streak->value(QStringLiteral("current_streak")).toVariant().toString() +
                           QStringLiteral(" days"));
        } catch (const std::exception &e) {
            Log::print(QStringLiteral("⚠️ [AUTH_PROVIDER] Streak update failed: ") + errorText(e));
        }
        co_await NetworkHealthChecker::runAllHealthChecks();
        try {
            co_await FCMTokenManager::registerIosFcmToken();
            co_await PushTokenSync::instance().verifyAndFixTokens();
        } catch (const std::exception &e) {
            Log::print(QStringLiteral("⚠️ [AUTH_PROVIDER] Push token registration failed: ") + errorText(e));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        _isAuthenticating = false;
        _authInProgressFor.reset();
    }
    if (failure) {
        Log::print(QStringLiteral("❌ [AUTH_PROVIDER] Member id login failed: ") + describe(failure));
        std::rethrow_exception(failure);
    }
    if (self)
        notifyListeners();
}

QCoro::Task<AuthResult> AuthProvider::robustLogin(QString anonKey, QString memberIdValue) {
    Log::print(QStringLiteral("🔍 [ROBUST_LOGIN] Starting robustLogin for member: ") + memberIdValue +
               QStringLiteral(" (max attempts: 3, timeout: 30s)"));
    const QString prefix = memberIdPrefix(memberIdValue);
    const QString deviceToken = co_await deviceTokenFor(memberIdValue);
    for (int n = 1; n <= kMaxAttempts; ++n) {
        const bool last = n == kMaxAttempts;
        Log::print(QStringLiteral("[LOGIN] attempt=") + QString::number(n) + u'/' + QString::number(kMaxAttempts) +
                   QStringLiteral(" memberIdPrefix=") + prefix);
        Log::print(QStringLiteral("[LOGIN] calling get_user_token"));
        std::exception_ptr failure;
        supabase::HttpResponse response;
        try {
            const QString base = EnvLoader::getRequired(QStringLiteral("SUPABASE_FUNCTIONS_BASE"));
            QJsonObject body{{QStringLiteral("member_id"), memberIdValue}};
            if (!deviceToken.isEmpty())
                body.insert(QStringLiteral("device_token"), deviceToken);
            response = co_await postJson(base + QStringLiteral("/get_user_token"), anonKey, body, true);
        } catch (...) {
            failure = std::current_exception();
        }

        if (!failure) {
            Log::print(QStringLiteral("[LOGIN] statusCode=") + QString::number(response.status) +
                       QStringLiteral(" bodyLength=") + QString::number(response.body.size()));
            const QString preview = QString::fromUtf8(response.body).left(100);
            if (response.status != 200)
                Log::print(QStringLiteral("[LOGIN] bodyPreview=") + preview);
            QJsonParseError parseError;
            const QJsonDocument doc = QJsonDocument::fromJson(response.body, &parseError);
            if (!doc.isObject()) {
                Log::print(QStringLiteral("[LOGIN] JSON decode error: ") + (parseError.error != QJsonParseError::NoError
                                                                                ? parseError.errorString()
                                                                                : QStringLiteral("not a JSON object")));
                if (last)
                    co_return AuthResult::failure(QStringLiteral("Invalid server response. Please try again later."));
                co_await wait(n * 500);
                continue;
            }
            const QJsonObject answer = doc.object();
            std::optional<QString> message;
            if (answer.value(QStringLiteral("userMessage")).isString())
                message = answer.value(QStringLiteral("userMessage")).toString();
            else if (answer.value(QStringLiteral("error")).isString())
                message = answer.value(QStringLiteral("error")).toString();
            if (response.status == 403 && answer.value(QStringLiteral("code")).toString() == u"ACCOUNT_DELETED") {
                Log::print(QStringLiteral("[LOGIN] Account deleted - blocking login"));
                QString deleted = message.value_or(
                    answer.value(QStringLiteral("details")).toObject().value(QStringLiteral("message")).toString());
                throw AccountDeletedException(deleted);
            }
            const int status = response.status;
            if (status == 200) {
                Log::print(QStringLiteral("[LOGIN] ✅ Success on attempt ") + QString::number(n));
                for (const char *key : {"refresh_token", "device_token", "fakePassword", "fake_password"})
                    if (answer.value(QLatin1String(key)).isString())
                        Log::addSecret(answer.value(QLatin1String(key)).toString());
                AuthResult ok = AuthResult::ok();
                ok.data = answer;
                co_return ok;
            }
            if (status == 400 || status == 401 || status == 403) {
                Log::print(QStringLiteral("[LOGIN] auth error status=") + QString::number(status) +
                           QStringLiteral(" preview=") + preview);
                try {
                    co_await ErrorLogger::logAuthError(QStringLiteral("HTTP ") + QString::number(status) +
                                                       QStringLiteral(": ") + preview);
                } catch (...) {
                }
                co_return AuthResult::failure(
                    message.value_or(QStringLiteral("Authorization error. Please try again.")), true);
            }
            if (status == 404) {
                Log::print(QStringLiteral("[LOGIN] User not found (404) - needs sync from Memberstack"));
                co_return AuthResult::failure(QStringLiteral("User not found. Syncing with Memberstack..."), false,
                                              true);
            }
            Log::print(QStringLiteral("[LOGIN] server/technical error status=") + QString::number(status) +
                       QStringLiteral(" preview=") + preview);
            if (last)
                co_return AuthResult::failure(
                    message.value_or(QStringLiteral("Connection or server problem. Please try again later.")));
            co_await wait(n * 500);
            continue;
        }

        // The attempt itself failed.
        bool socket = false;
        bool timedOut = false;
        try {
            std::rethrow_exception(failure);
        } catch (const BackendError &e) {
            socket = e.isNetworkError();
        } catch (const TimeoutError &) {
            timedOut = true;
        } catch (...) {
        }
        const QString text = describe(failure);
        if (socket) {
            Log::print(QStringLiteral("[LOGIN] SocketException on attempt ") + QString::number(n));
            try {
                co_await ErrorLogger::logNetworkError(text, kLoginScreen);
            } catch (...) {
            }
            if (last)
                co_return AuthResult::failure(QStringLiteral(
                    "There seems to be a problem with your internet. Check your connection and try again. If the "
                    "problem persists, try changing networks (different Wi-Fi or mobile data)."));
            co_await wait(n * 1000);
        } else if (timedOut) {
            Log::print(QStringLiteral("[LOGIN] TimeoutException on attempt ") + QString::number(n));
            co_await logErrorQuietly(text, QStringLiteral("timeout_error"));
            if (last)
                co_return AuthResult::failure(
                    QStringLiteral("Connection timed out. Check your internet and try again."));
            co_await wait(n * 500);
        } else {
            Log::print(QStringLiteral("[LOGIN] Unknown error on attempt ") + QString::number(n));
            co_await logErrorQuietly(text, QStringLiteral("unknown_login_error"), currentStack());
            if (last) {
                const Classified c = classifyUnknown(text, typeName(failure));
                co_await logErrorQuietly(c.message + QStringLiteral(": ") + text, c.errorType, currentStack());
                AuthResult result = AuthResult::failure(c.message, c.isAuthError);
                co_return result;
            }
            co_await wait(n * 500);
        }
    }
    co_return AuthResult::failure(QStringLiteral("Failed to establish connection. Please try again."));
}

QCoro::Task<bool> AuthProvider::syncMemberIfMissing(QString memberIdValue) {
    Log::print(QStringLiteral("🔄 [AUTH_PROVIDER] Attempting to sync user from Memberstack: ") + memberIdValue);
    try {
        const QString base = EnvLoader::getRequired(QStringLiteral("SUPABASE_URL"));
        const QString key = EnvLoader::getRequired(QStringLiteral("SUPABASE_ANON_KEY"));
        QJsonObject body{{QStringLiteral("member_id"), memberIdValue}};
        const QString deviceToken = co_await deviceTokenFor(memberIdValue);
        if (!deviceToken.isEmpty())
            body.insert(QStringLiteral("device_token"), deviceToken);
        // A signed-in caller proves itself with its own token instead of the device's.
        QString bearer = key;
        if (SupabaseClient::isInitialized())
            if (const auto session = SupabaseClient::instance().auth().currentSession())
                bearer = session->accessToken;
        const auto response =
            co_await postJson(base + QStringLiteral("/functions/v1/sync_member"), bearer, body, false);
        Log::print(QStringLiteral("🔍 [AUTH_PROVIDER] sync_member status=") + QString::number(response.status) +
                   QStringLiteral(" body=") + QString::fromUtf8(response.body.left(200)));
        if (response.status == 200) {
            const QJsonDocument doc = QJsonDocument::fromJson(response.body);
            if (!doc.isObject())
                throw std::runtime_error("sync_member answered no JSON object");
            const bool ok = doc.object().value(QStringLiteral("success")).toBool();
            Log::print(ok ? QStringLiteral("✅ [AUTH_PROVIDER] User synced from Memberstack")
                          : QStringLiteral("❌ [AUTH_PROVIDER] Sync from Memberstack failed"));
            co_return ok;
        }
        if (response.status == 404) {
            Log::print(QStringLiteral("❌ [AUTH_PROVIDER] User not found in Memberstack"));
            co_return false;
        }
        Log::print(QStringLiteral("❌ [AUTH_PROVIDER] Sync failed with status ") + QString::number(response.status));
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [AUTH_PROVIDER] Sync error: ") + errorText(e));
    }
    co_return false;
}

QCoro::Task<> AuthProvider::registerDeviceSignIn() {
    try {
        SupabaseClient &client = supabase();
        const auto previous = co_await DeviceSignInStore::load();
        QJsonObject body;
        if (previous)
            body.insert(QStringLiteral("previous_device_token"), previous->deviceToken);
        const auto response = co_await client.functions().invoke(QStringLiteral("register_device_sign_in"), body);
        const QJsonObject answer = response.data.toObject();
        if (response.status != 200 || !answer.value(QStringLiteral("device_token")).isString()) {
            Log::print(QStringLiteral("⚠️ [AUTH_PROVIDER] Device sign-in not registered (status ") +
                       QString::number(response.status) + u')');
            co_return;
        }
        co_await keepDeviceToken(answer.value(QStringLiteral("member_id")).toString(),
                                 answer.value(QStringLiteral("device_token")));
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [AUTH_PROVIDER] Device sign-in not registered: ") + errorText(e));
    }
}

// ---------------------------------------------------------------------------------------------
// Avatar

QString AuthProvider::withCacheBust(const QString &address) {
    return address + (address.contains(u'?') ? u'&' : u'?') + QStringLiteral("t=") + QString::number(Clock::nowMs());
}

QString AuthProvider::avatarContentType(const QString &filePath) {
    const QString suffix = QFileInfo(filePath).suffix();
    if (suffix.isEmpty())
        return QStringLiteral("image/png");
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + suffix.toLower(), QMimeDatabase::MatchExtension);
    return type.isDefault() ? QStringLiteral("image/png") : type.name();
}

QCoro::Task<std::optional<QString>> AuthProvider::uploadAvatar(QString filePath) {
    QPointer<AuthProvider> self(this);
    Log::line(u"🔄", u"[AVATAR UPLOAD]", QStringLiteral("Starting avatar upload process"));
    Log::line(u"🔄", u"[AVATAR UPLOAD]", QStringLiteral("File path: ") + filePath);
    for (int k = 1; k <= kMaxAttempts; ++k) {
        Log::line(u"🔄", u"[AVATAR UPLOAD]",
                  QStringLiteral("Attempt ") + QString::number(k) + u'/' + QString::number(kMaxAttempts));
        std::exception_ptr failure;
        try {
            if (!self)
                co_return std::nullopt;
            if (!memberId) {
                Log::line(u"❌", u"[AVATAR UPLOAD]", QStringLiteral("Member ID is null"));
                co_return std::nullopt;
            }
            Log::line(u"🔄", u"[AVATAR UPLOAD]", QStringLiteral("Member ID: ") + *memberId);
            const QFileInfo info(filePath);
            if (!info.exists()) {
                Log::line(u"❌", u"[AVATAR UPLOAD]", QStringLiteral("File does not exist: ") + filePath);
                co_return std::nullopt;
            }
            Log::line(u"🔄", u"[AVATAR UPLOAD]",
                      QStringLiteral("File size: ") + QString::number(info.size()) + QStringLiteral(" bytes"));
            if (info.size() == 0) {
                Log::line(u"❌", u"[AVATAR UPLOAD]", QStringLiteral("File is empty"));
                co_return std::nullopt;
            }
            Log::line(u"🔄", u"[AVATAR UPLOAD]", QStringLiteral("Checking Supabase session..."));
            bool active = userProfile && memberId;
            Log::line(u"🔄", u"[AVATAR UPLOAD]",
                      QStringLiteral("Has active session: ") +
                          (active ? QStringLiteral("true") : QStringLiteral("false")));
            if (!active) {
                Log::line(u"🔄", u"[AVATAR UPLOAD]", QStringLiteral("No active session, trying to restore..."));
                co_await checkAndRestoreSupabaseSession();
                if (!self)
                    co_return std::nullopt;
                active = userProfile && memberId;
                if (!active) {
                    Log::line(u"❌", u"[AVATAR UPLOAD]",
                              QStringLiteral("Session restoration failed, cannot upload without session"));
                    co_return std::nullopt;
                }
                Log::line(u"🔄", u"[AVATAR UPLOAD]", QStringLiteral("Session restored successfully"));
            }
            Log::line(u"🔄", u"[AVATAR UPLOAD]", QStringLiteral("Using dedicated upload_avatar Edge Function..."));
            const QString id = *memberId;
            const auto address = co_await uploadAvatarWithEdgeFunction(filePath, id);
            if (!self)
                co_return std::nullopt;
            if (address) {
                Log::line(u"✅", u"[AVATAR UPLOAD]", QStringLiteral("Upload completed successfully"));
                Log::line(u"✅", u"[AVATAR UPLOAD]", QStringLiteral("Avatar URL: ") + *address);
                co_await setAvatarUrl(*address);
                const QString result = *address;
                co_return result;
            }
            Log::line(u"❌", u"[AVATAR UPLOAD]", QStringLiteral("Edge Function upload failed"));
            continue;
        } catch (...) {
            failure = std::current_exception();
        }
        Log::line(u"❌", u"[AVATAR UPLOAD]",
                  QStringLiteral("Attempt ") + QString::number(k) + QStringLiteral(" failed with error: ") +
                      describe(failure));
        Log::line(u"❌", u"[AVATAR UPLOAD]", QStringLiteral("Error type: ") + typeName(failure));
        Log::line(u"❌", u"[AVATAR UPLOAD]", QStringLiteral("Stack trace: ") + currentStack());
        if (k == kMaxAttempts) {
            Log::line(u"❌", u"[AVATAR UPLOAD]", QStringLiteral("All attempts failed, returning null"));
            co_return std::nullopt;
        }
        Log::line(u"🔄", u"[AVATAR UPLOAD]", QStringLiteral("Retrying in 1 seconds..."));
        co_await wait(1000);
    }
    Log::line(u"❌", u"[AVATAR UPLOAD]", QStringLiteral("Upload process completed with failure"));
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AuthProvider::uploadAvatarWithEdgeFunction(QString filePath,
                                                                               QString memberIdValue) {
    try {
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + filePath.toStdString());
        const QByteArray base64 = file.readAll().toBase64();
        const QString type = avatarContentType(filePath);
        Log::print(QStringLiteral("[EDGE FUNCTION] Calling upload_avatar with payload: member_id=") + memberIdValue +
                   QStringLiteral(", contentType=") + type + QStringLiteral(", fileBase64 length=") +
                   QString::number(base64.size()));
        const QJsonObject body{{QStringLiteral("member_id"), memberIdValue},
                               {QStringLiteral("fileBase64"), QString::fromLatin1(base64)},
                               {QStringLiteral("contentType"), type}};
        const auto response = co_await supabase().functions().invoke(QStringLiteral("upload_avatar"), body);
        Log::print(
            QStringLiteral("[EDGE RAW RES] ") +
            QString::fromUtf8(QJsonDocument::fromVariant(response.data.toVariant()).toJson(QJsonDocument::Compact)));
        const QJsonValue address = response.data.toObject().value(QStringLiteral("avatarUrl"));
        if (response.isSuccess() && address.isString())
            co_return address.toString();
        Log::print(QStringLiteral("[EDGE FUNCTION] upload_avatar error: ") +
                   QString::fromUtf8(response.body.left(300)));
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("[EDGE FUNCTION] Exception: ") + errorText(e) + u'\n' + currentStack());
    }
    co_return std::nullopt;
}

QCoro::Task<> AuthProvider::setAvatarUrl(QString address) {
    QPointer<AuthProvider> self(this);
    Log::line(u"🔄", u"[AUTH_PROVIDER]", QStringLiteral("Setting avatar URL: ") + address);
    updateAvatarLocally(address);
    if (self && memberId) {
        const QString id = *memberId;
        co_await fetchProfileFromUsersAuth(id);
    }
}
