#include "providers/auth_provider.h"

#include "core/clock.h"
#include "core/detached.h"
#include "core/env_loader.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/preferences.h"
#include "features/auth/device_sign_in_store.h"
#include "features/masterclass/services/masterclass_progress_service.h"
#include "navigation/push_navigation.h"
#include "services/fcm_token_manager.h"
#include "services/inactivity_service.h"
#include "services/prefetch_service.h"
#include "services/trading_plan_service.h"
#include "services/user_streak_service.h"
#include "supabase/http_transport.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>

using supabase::AuthChangeEvent;
using supabase::SupabaseClient;

namespace {

// By default the member's users_auth row comes from the back-end client's table stream.
Stream<QList<QJsonObject>> usersAuthRows(const QString &memberId) {
    if (!SupabaseClient::isInitialized()) {
        StreamController<QList<QJsonObject>> failed;
        failed.addError(std::logic_error("Supabase client is not initialized."));
        return failed.stream();
    }
    return SupabaseClient::instance()
        .from(QStringLiteral("users_auth"))
        .stream({QStringLiteral("member_id")})
        .eq(QStringLiteral("member_id"), memberId);
}

// The account row a self-healing upsert writes. Built outside the coroutine: GCC 12 has
// mis-destroyed brace-built JSON objects in coroutine frames.
QJsonObject selfHealingRow(const supabase::User &user, const QString &memberId) {
    const QJsonObject &meta = user.userMetadata;
    return QJsonObject{
        {QStringLiteral("id"), user.id},
        {QStringLiteral("member_id"), memberId},
        {QStringLiteral("email"), user.email.trimmed().toLower()},
        {QStringLiteral("first_name"), meta.value(QStringLiteral("first_name"))},
        {QStringLiteral("last_name"), meta.value(QStringLiteral("last_name"))},
        {QStringLiteral("bio"), meta.value(QStringLiteral("bio"))},
        {QStringLiteral("avatar_url"), meta.value(QStringLiteral("avatar_url"))},
        {QStringLiteral("is_admin"), false},
        {QStringLiteral("created_at"), Clock::now().toUTC().toString(Qt::ISODateWithMs)},
    };
}

AuthProvider::AccountRowFeed &accountRowFeed() {
    static AuthProvider::AccountRowFeed feed = usersAuthRows;
    return feed;
}

QString text(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isString() ? v.toString() : v.toVariant().toString();
}

std::optional<QString> optionalText(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    return v.isString() ? v.toString() : v.toVariant().toString();
}

// Text or none, an empty text becoming none.
std::optional<QString> nonEmptyText(const QJsonObject &row, const char *key) {
    return AuthProvider::nullIfEmpty(optionalText(row, key));
}

bool boolColumn(const QJsonObject &row) {
    return row.value(QStringLiteral("is_admin")).toBool(false);
}

// The preferences an earlier version kept of the signed-in member; sign-out removes them.
const QStringList accountPreferenceKeys = {
    QStringLiteral("supabase_session"), QStringLiteral("user_profile"), QStringLiteral("avatar_url"),
    QStringLiteral("first_name"),       QStringLiteral("last_name"),    QStringLiteral("email"),
    QStringLiteral("member_id"),
};

} // namespace

AuthProvider::AuthProvider(QObject *parent) : ChangeNotifier(parent) {}

AuthProvider::~AuthProvider() = default;

std::optional<supabase::Session> AuthProvider::currentSession() const {
    if (_session)
        return _session;
    if (!SupabaseClient::isInitialized())
        return std::nullopt;
    return SupabaseClient::instance().auth().currentSession();
}

supabase::SupabaseClient &AuthProvider::supabase() const {
    if (!SupabaseClient::isInitialized())
        throw std::logic_error("Supabase client is not initialized. Initialize Supabase first.");
    return SupabaseClient::instance();
}

std::optional<QString> AuthProvider::supabaseUserId() const {
    if (!SupabaseClient::isInitialized())
        return std::nullopt;
    const auto session = SupabaseClient::instance().auth().currentSession();
    if (!session)
        return std::nullopt;
    return session->user.id;
}

std::optional<QString> AuthProvider::memberIdFromAuth() const {
    const auto session = currentSession();
    if (!session)
        return std::nullopt;
    const QJsonValue v = session->user.userMetadata.value(QStringLiteral("member_id"));
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    return v.toVariant().toString();
}

void AuthProvider::setAccountRowFeed(AccountRowFeed feed) {
    accountRowFeed() = std::move(feed);
}

// ---------------------------------------------------------------------------------------------
// Start-up

QCoro::Task<> AuthProvider::initialize() {
    if (_initialized)
        co_return;
    QPointer<AuthProvider> self(this);
    notifyListeners();
    // A client that is not ready yet (start-up goes on without it) gets the subscription when it
    // is: initialize runs once, and the process must still follow the auth-state events.
    SupabaseClient::whenInitialized(this, [self] {
        if (self)
            self->subscribeToAuthState();
    });
    try {
        co_await restoreExistingSession();
        if (!self)
            co_return;
        co_await updateStreakOnStartup();
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [AUTH_PROVIDER] Error during initialization: ") + errorText(e));
    }
    if (!self)
        co_return;
    _initialized = true;
    notifyListeners();
}

void AuthProvider::subscribeToAuthState() {
    if (_authStateSubscription.isActive() || !SupabaseClient::isInitialized())
        return;
    QPointer<AuthProvider> self(this);
    _authStateSubscription =
        SupabaseClient::instance().auth().onAuthStateChange().listen([self](const supabase::AuthStateEvent &event) {
            if (self)
                runDetached(self->handleAuthStateEvent(event));
        });
}

QCoro::Task<> AuthProvider::updateStreakOnStartup() {
    if (!isLoggedIn() || !userProfile)
        co_return;
    const auto user = supabase().auth().currentUser();
    if (!user)
        co_return;
    try {
        const auto streak = co_await UserStreakService::instance().updateUserStreak(user->id);
        if (streak)
            Log::print(QStringLiteral("✅ [AUTH_PROVIDER] User streak updated on app startup: ") +
                       streak->value(QStringLiteral("current_streak")).toVariant().toString() +
                       QStringLiteral(" days"));
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [AUTH_PROVIDER] Streak update failed on app startup: ") + errorText(e));
    }
}

QCoro::Task<> AuthProvider::handleAuthStateEvent(supabase::AuthStateEvent event) {
    QPointer<AuthProvider> self(this);
    Log::print(QStringLiteral("**** onAuthStateChange: ") + supabase::authChangeEventName(event.event));
    switch (event.event) {
    case AuthChangeEvent::SignedOut:
        Log::print(QStringLiteral("🔍 [AUTH_PROVIDER] signedOut event received - _isAuthenticating=") +
                   (_isAuthenticating ? QStringLiteral("true") : QStringLiteral("false")) +
                   QStringLiteral(", _authInProgressFor=") + _authInProgressFor.value_or(QStringLiteral("null")));
        // A sign-in may drop an old session before it creates the new one.
        if (_isAuthenticating || _authInProgressFor) {
            Log::print(
                QStringLiteral("🟡 [AUTH_PROVIDER] signedOut during authentication – ignored (this is expected "
                               "when clearing old session)"));
            co_return;
        }
        Log::print(QStringLiteral("🔄 [AUTH_PROVIDER] Auth state changed: signedOut (normal logout)"));
        clearSessionState();
        break;
    case AuthChangeEvent::TokenRefreshed:
        Log::print(QStringLiteral("🔄 [AUTH_PROVIDER] Auth state changed: tokenRefreshed"));
        _session = supabase().auth().currentSession();
        break;
    case AuthChangeEvent::SignedIn:
        Log::print(QStringLiteral("🔄 [AUTH_PROVIDER] Auth state changed: signedIn"));
        _session = supabase().auth().currentSession();
        runDetached([]() -> QCoro::Task<> {
            try {
                co_await PrefetchService::prefetchCriticalData();
            } catch (const std::exception &e) {
                Log::print(QStringLiteral("⚠️ [AUTH_PROVIDER] Prefetch failed (non-critical): ") + errorText(e));
            }
        }());
        if (!memberId)
            memberId = _pendingMemberId;
        if (memberId)
            co_await fetchProfileFromUsersAuth(*memberId);
        if (self)
            notifyListeners();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Session restore

QCoro::Task<> AuthProvider::restoreExistingSession() {
    QPointer<AuthProvider> self(this);
    SupabaseClient &client = supabase();
    Log::print(QStringLiteral("🔄 [AUTH_PROVIDER] Checking for existing Supabase session..."));
    const auto session = client.auth().currentSession();
    if (!session) {
        Log::print(QStringLiteral("🟡 [AUTH_PROVIDER] No session -> ANON"));
        userProfile.reset();
        memberId.reset();
        notifyListeners();
        co_return;
    }
    Log::print(QStringLiteral("✅ [AUTH_PROVIDER] Found existing Supabase session"));
    const supabase::User user = session->user;
    // Only the server-only app metadata is trusted; the user can write their own metadata, so
    // without the server's value the member id comes from the account row.
    QString id = user.appMetadata.value(QStringLiteral("member_id")).toVariant().toString();

    if (id.isEmpty()) {
        Log::print(QStringLiteral(
            "⚠️ [AUTH_PROVIDER] Session has no member_id in metadata, attempting recovery from users_auth..."));
        std::exception_ptr readFailure;
        try {
            const auto result = co_await client.from(QStringLiteral("users_auth"))
                                    .select(QStringLiteral("member_id"))
                                    .eq(QStringLiteral("id"), user.id)
                                    .maybeSingle()
                                    .execute();
            if (const auto row = result.row()) {
                id = text(*row, "member_id");
                Log::print(QStringLiteral("✅ [AUTH_PROVIDER] Recovered member_id from users_auth: ") + id);
                try {
                    QJsonObject metadata = user.userMetadata;
                    metadata.insert(QStringLiteral("member_id"), id);
                    // Named, not a temporary of the co_await: GCC 12 destroys such a temporary twice.
                    supabase::UserAttributes attributes{std::nullopt, std::nullopt, metadata};
                    co_await client.auth().updateUser(std::move(attributes));
                } catch (const std::exception &e) {
                    Log::print(QStringLiteral("⚠️ [AUTH_PROVIDER] Failed to update metadata (non-critical): ") +
                               errorText(e));
                }
            }
        } catch (const std::exception &e) {
            Log::print(QStringLiteral("⚠️ [AUTH_PROVIDER] Error recovering member_id from users_auth: ") +
                       errorText(e));
            readFailure = std::current_exception();
        }
        if (!self)
            co_return;
        // A read that failed (no connection, say) found nothing out: the session stays, and the
        // next restore tries again. Only a row that is really missing signs out.
        if (readFailure)
            std::rethrow_exception(readFailure);
        if (id.isEmpty()) {
            Log::print(QStringLiteral("❌ [AUTH_PROVIDER] Could not recover member_id -> signOut for safety"));
            co_await client.auth().signOut();
            clearSessionState();
            notifyListeners();
            co_return;
        }
    }

    memberId = id;
    Log::print(QStringLiteral("🔍 [AUTH_PROVIDER] Fetching profile for id: ") + user.id);
    const auto result = co_await client.from(QStringLiteral("users_auth"))
                            .select(QStringLiteral("*"))
                            .eq(QStringLiteral("id"), user.id)
                            .maybeSingle()
                            .execute();
    if (!self)
        co_return;
    auth::UserProfile profile;
    if (const auto row = result.row()) {
        Log::print(QStringLiteral("✅ [AUTH_PROVIDER] Found profile in users_auth, building complete profile"));
        profile = {text(*row, "member_id"),
                   text(*row, "email"),
                   nonEmptyText(*row, "first_name"),
                   nonEmptyText(*row, "last_name"),
                   nonEmptyText(*row, "bio"),
                   nonEmptyText(*row, "avatar_url"),
                   boolColumn(*row)};
    } else {
        Log::print(QStringLiteral("🔄 [AUTH_PROVIDER] users_auth missing, attempting self-healing..."));
        const QJsonObject &meta = user.userMetadata;
        try {
            const QJsonObject values = selfHealingRow(user, id);
            const auto healed = co_await client.from(QStringLiteral("users_auth"))
                                    .upsert(values, QStringLiteral("id"))
                                    .select(QStringLiteral("*"))
                                    .single()
                                    .execute();
            const QJsonObject row = healed.row().value_or(QJsonObject());
            Log::print(QStringLiteral("✅ [AUTH_PROVIDER] Self-healing upsert successful"));
            profile = {text(row, "member_id"),
                       text(row, "email"),
                       optionalText(row, "first_name"),
                       optionalText(row, "last_name"),
                       optionalText(row, "bio"),
                       optionalText(row, "avatar_url"),
                       boolColumn(row)};
        } catch (const std::exception &e) {
            Log::print(QStringLiteral("❌ [AUTH_PROVIDER] Self-healing insert failed: ") + errorText(e));
            Log::print(QStringLiteral("🟡 [AUTH_PROVIDER] Falling back to minimal profile from metadata"));
            QString email = meta.value(QStringLiteral("email")).toString();
            if (email.isEmpty())
                email = user.email;
            profile = {id,
                       email,
                       optionalText(meta, "first_name"),
                       optionalText(meta, "last_name"),
                       optionalText(meta, "bio"),
                       optionalText(meta, "avatar_url"),
                       false};
        }
        if (!self)
            co_return;
    }
    userProfile = profile;
    _session = session;
    initializeMembershipStatusListener();

    co_await handOffPushAfterRestore();
    if (!self)
        co_return;

    if (userProfile) {
        try {
            const auto streak = co_await UserStreakService::instance().updateUserStreak(user.id);
            if (streak)
                Log::print(QStringLiteral("✅ [AUTH_PROVIDER] User streak updated on session restore: ") +
                           streak->value(QStringLiteral("current_streak")).toVariant().toString() +
                           QStringLiteral(" days"));
        } catch (const std::exception &e) {
            Log::print(QStringLiteral("⚠️ [AUTH_PROVIDER] Streak update failed on session restore: ") +
                       errorText(e));
        }
        if (!self)
            co_return;
    }
    co_await refreshStaffLists();
    if (!self)
        co_return;
    Log::print(QStringLiteral("✅ [AUTH_PROVIDER] Session restored + profile hydrated"));
    notifyListeners();
}

QCoro::Task<> AuthProvider::handOffPushAfterRestore() {
    const bool pushOn = EnvLoader::getBool(QStringLiteral("ENABLE_PUSH"));
    if (!pushOn || !userProfile) {
        Log::print(QStringLiteral("ℹ️ [AUTH_PROVIDER] FCM token registration skipped after session restoration (") +
                   (pushOn ? QStringLiteral("no user profile") : QStringLiteral("ENABLE_PUSH=false")) + u')');
        co_return;
    }
    try {
        co_await FCMTokenManager::registerIosFcmToken();
        Log::print(QStringLiteral("✅ [AUTH_PROVIDER] FCM token registered and verified after session restoration via "
                                  "FCMTokenManager (iOS)"));
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [AUTH_PROVIDER] FCM token registration failed after session restoration: ") +
                   errorText(e));
    }
}

// ---------------------------------------------------------------------------------------------
// Profile reads

QCoro::Task<std::optional<QJsonObject>> AuthProvider::fetchProfileFromUsersAuthById(const QString &userId) {
    const QString id = userId;
    try {
        const auto result = co_await supabase()
                                .from(QStringLiteral("users_auth"))
                                .select(QStringLiteral("*"))
                                .eq(QStringLiteral("id"), id)
                                .maybeSingle()
                                .execute();
        const auto row = result.row();
        const auto user = supabase().auth().currentUser();
        if (user && user->id == id && !row)
            throw std::runtime_error("users_auth row not found for the signed-in user");
        if (row && user && user->id == id)
            co_return co_await processPendingReferralCode(id, *row);
        co_return row;
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [_fetchProfileFromUsersAuthById] ") + errorText(e) + u'\n');
        co_return std::nullopt;
    }
}

QCoro::Task<> AuthProvider::fetchProfileFromUsersAuth(const QString &memberIdValue) {
    QPointer<AuthProvider> self(this);
    const QString id = memberIdValue;
    try {
        const auto result = co_await supabase()
                                .from(QStringLiteral("users_auth"))
                                .select(QStringLiteral("*"))
                                .eq(QStringLiteral("member_id"), id)
                                .maybeSingle()
                                .execute();
        auto row = result.row();
        if (!row)
            throw std::runtime_error("users_auth row not found for member " + id.toStdString());
        if (!self)
            co_return;
        // A referral code of the sign-up that is still waiting gets one attempt here.
        const QString rowUserId = text(*row, "id");
        const QJsonObject firstRow = *row;
        row = co_await processPendingReferralCode(rowUserId, firstRow, 1);
        if (!self)
            co_return;
        const QJsonValue admin = row->value(QStringLiteral("is_admin"));
        setProfile({text(*row, "member_id"), text(*row, "email"), nonEmptyText(*row, "first_name"),
                    nonEmptyText(*row, "last_name"), nonEmptyText(*row, "bio"), nonEmptyText(*row, "avatar_url"),
                    admin.isBool() ? admin.toBool() : admin.toVariant().toString() == u"true"});
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [_fetchProfileFromUsersAuth] ") + errorText(e) + u'\n');
    }
    if (self)
        co_await refreshStaffLists();
}

QCoro::Task<> AuthProvider::refreshStaffLists() {
    QPointer<AuthProvider> self(this);
    if (!currentSession() || !SupabaseClient::isInitialized()) {
        if (staffLists) {
            staffLists.reset();
            notifyListeners();
        }
        co_return;
    }
    try {
        const auto result = co_await SupabaseClient::instance().rpc(QStringLiteral("my_staff_lists")).execute();
        if (!self)
            co_return;
        const QJsonObject answer = result.data.toObject();
        const auto on = [&](const char *list) {
            return answer.value(QLatin1String(list)).toBool(false);
        };
        const StaffLists lists{on("heatmap"), on("manager"), on("admin")};
        if (staffLists != lists) {
            staffLists = lists;
            notifyListeners();
        }
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [AUTH_PROVIDER] Staff lists read failed: ") + errorText(e));
    }
}

void AuthProvider::setProfile(auth::UserProfile profile) {
    userProfile = std::move(profile);
    notifyListeners();
}

// ---------------------------------------------------------------------------------------------
// The account-row feed

void AuthProvider::initializeMembershipStatusListener() {
    if (!userProfile)
        return;
    _profileRowSubscription.cancel();
    const QString id = userProfile->memberId;
    Log::print(QStringLiteral("🔍 [AUTH_PROVIDER] Initializing real-time listener for member: ") + id);
    if (!accountRowFeed())
        return;
    QPointer<AuthProvider> self(this);
    _profileRowSubscription = accountRowFeed()(id).listen(
        [self](const QList<QJsonObject> &rows) {
            if (self)
                self->handleAccountRows(rows);
        },
        [](std::exception_ptr error) {
            Log::print(QStringLiteral("❌ [AUTH_PROVIDER] Real-time listener error: ") + streamErrorMessage(error));
        });
}

void AuthProvider::disposeMembershipStatusListener() {
    _profileRowSubscription.cancel();
}

void AuthProvider::handleAccountRows(const QList<QJsonObject> &rows) {
    if (!userProfile)
        return;
    Log::print(QStringLiteral("🔍 [AUTH_PROVIDER] Real-time update for member ") + userProfile->memberId + u": " +
               QString::number(rows.size()) + QStringLiteral(" row(s)"));
    if (rows.isEmpty()) {
        Log::print(QStringLiteral("⚠️ [AUTH_PROVIDER] Real-time update received but no data found"));
        return;
    }
    const QJsonObject &row = rows.first();
    bool changed = false;

    const bool admin = boolColumn(row);
    if (admin != userProfile->isAdmin) {
        Log::print(QStringLiteral("🔍 [AUTH_PROVIDER] Admin status changed from ") +
                   (userProfile->isAdmin ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" to ") +
                   (admin ? QStringLiteral("true") : QStringLiteral("false")));
        updateAdminStatusLocally(admin);
        // The staff entries follow the server's answer for the changed account.
        runDetached(refreshStaffLists());
        changed = true;
    }
    const auto email = optionalText(row, "email");
    if (email && *email != userProfile->email) {
        updateEmailLocally(*email);
        changed = true;
    }
    // Raw values: none and empty text count as different.
    const auto first = optionalText(row, "first_name");
    const auto last = optionalText(row, "last_name");
    if (first != userProfile->firstName || last != userProfile->lastName) {
        updateNameLocally(first, last);
        changed = true;
    }
    const auto bio = optionalText(row, "bio");
    if (bio != userProfile->bio) {
        updateBioLocally(bio);
        changed = true;
    }
    const auto avatar = optionalText(row, "avatar_url");
    if (avatar != userProfile->avatarUrl) {
        updateAvatarLocally(avatar);
        changed = true;
    }
    Log::print(changed ? QStringLiteral("✅ [AUTH_PROVIDER] Profile updated via real-time listener")
                       : QStringLiteral("🔍 [AUTH_PROVIDER] No changes detected in real-time update"));
}

// ---------------------------------------------------------------------------------------------
// Local updates

std::optional<QString> AuthProvider::nullIfEmpty(const std::optional<QString> &text) {
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

void AuthProvider::updateAvatarLocally(const std::optional<QString> &address) {
    if (!userProfile)
        return;
    Log::print(QStringLiteral("🔍 [AUTH_PROVIDER] Updating avatar to: ") + address.value_or(QStringLiteral("null")));
    std::optional<QString> versioned = address;
    // A fresh version makes image caches load the new picture at the same address.
    if (address && !address->isEmpty())
        versioned = *address + (address->contains(u'?') ? QStringLiteral("&v=") : QStringLiteral("?v=")) +
                    QString::number(Clock::nowMs());
    auth::UserProfile p = *userProfile;
    p.avatarUrl = versioned;
    setProfile(p);
}

void AuthProvider::updateBioLocally(const std::optional<QString> &bio) {
    if (!userProfile)
        return;
    Log::print(QStringLiteral("🔍 [AUTH_PROVIDER] Updating bio to: ") + bio.value_or(QStringLiteral("null")));
    auth::UserProfile p = *userProfile;
    p.bio = bio;
    setProfile(p);
}

void AuthProvider::updateNameLocally(const std::optional<QString> &firstName, const std::optional<QString> &lastName) {
    if (!userProfile)
        return;
    Log::print(QStringLiteral("🔍 [AUTH_PROVIDER] Updating name to: ") + firstName.value_or(QStringLiteral("null")) +
               u' ' + lastName.value_or(QStringLiteral("null")));
    auth::UserProfile p = *userProfile;
    p.firstName = firstName;
    p.lastName = lastName;
    setProfile(p);
}

void AuthProvider::updateEmailLocally(const QString &email) {
    if (!userProfile)
        return;
    Log::print(QStringLiteral("🔍 [AUTH_PROVIDER] Updating email to: ") + email);
    auth::UserProfile p = *userProfile;
    p.email = email;
    setProfile(p);
}

void AuthProvider::updateAdminStatusLocally(bool isAdmin) {
    if (!userProfile)
        return;
    Log::print(QStringLiteral("🔍 [AUTH_PROVIDER] Updating admin status to: ") +
               (isAdmin ? QStringLiteral("true") : QStringLiteral("false")));
    auth::UserProfile p = *userProfile;
    p.isAdmin = isAdmin;
    setProfile(p);
}

void AuthProvider::clearSessionState() {
    _session.reset();
    memberId.reset();
    userProfile.reset();
    staffLists.reset();
    notifyListeners();
}

// ---------------------------------------------------------------------------------------------
// Sign-out

QCoro::Task<> AuthProvider::signOut() {
    QPointer<AuthProvider> self(this);
    Log::print(QStringLiteral("🔄 [AUTH_PROVIDER] SignOut due to inactivity"));
    // The member's masterclass progress is pushed while the session still holds; what the server
    // may not have yet stays on this device, out of everyone else's sight, for their next sign-in.
    co_await MasterclassProgressService::clearAtSignOut();
    if (!self)
        co_return;
    // The server's sign-out may fail (no network); this device signs out all the same, since
    // leaving the member signed in while reporting success would be wrong.
    if (SupabaseClient::isInitialized()) {
        try {
            co_await SupabaseClient::instance().auth().signOut();
        } catch (const std::exception &e) {
            Log::print(QStringLiteral("❌ [AUTH_PROVIDER] Error during signOut: ") + errorText(e));
        }
    }
    if (!self)
        co_return;
    _session.reset();
    Log::print(QStringLiteral("ℹ️ [AUTH_PROVIDER] Push token logout skipped on iOS (uses FCMTokenManager)"));
    if (_inactivityService) {
        co_await _inactivityService->clearLastActive();
        if (_inactivityService)
            _inactivityService->stopHeartbeatTimer();
    }
    if (!self)
        co_return;
    for (const QString &key : accountPreferenceKeys)
        Preferences::instance().remove(key);
    // Signing out on purpose ends this device's member-id sign-in too.
    co_await DeviceSignInStore::clear();
    if (!self)
        co_return;
    userProfile.reset();
    memberId.reset();
    staffLists.reset();
    disposeMembershipStatusListener();
    notifyListeners();
    Log::print(QStringLiteral("✅ [AUTH_PROVIDER] SignOut completed successfully"));
}

QCoro::Task<> AuthProvider::logout(QWidget *context) {
    QPointer<QWidget> contextGuard(context);
    co_await signOut();
    Navigator *navigator = PushNavigation::navigatorKey().currentState();
    if (!navigator && contextGuard)
        navigator = Navigator::maybeOf(contextGuard);
    if (!navigator)
        co_return;
    const auto navigate = [navigator] {
        navigator->pushNamedAndRemoveUntil(QStringLiteral("/main"), {});
    };
    try {
        navigate();
        Log::print(QStringLiteral("[LOGOUT] User logged out successfully, redirecting to main screen (anon)"));
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("Logout error: ") + errorText(e) + u'\n');
        navigate();
    }
}

void AuthProvider::setInactivityService(InactivityService *service) {
    _inactivityService = service;
    Log::print(QStringLiteral("✅ [AUTH_PROVIDER] InactivityService reference set"));
}

// ---------------------------------------------------------------------------------------------
// Trading plan (logged only)

QCoro::Task<> AuthProvider::loadTradingPlan() {
    QPointer<AuthProvider> self(this);
    if (!userProfile) {
        Log::print(QStringLiteral("⚠️ [AUTH_PROVIDER] Cannot load trading plan - no member ID (userProfile: null, "
                                  "memberId: ") +
                   memberId.value_or(QStringLiteral("null")) + u')');
        co_return;
    }
    const QString id = userProfile->memberId;
    Log::print(QStringLiteral("🔍 [AUTH_PROVIDER] Loading trading plan for member: ") + id);
    try {
        const auto plan = co_await TradingPlanService::getUserTradingPlan(id);
        if (!plan) {
            Log::print(QStringLiteral("ℹ️ [AUTH_PROVIDER] No trading plan found for member: ") + id);
            Log::print(QStringLiteral("ℹ️ [AUTH_PROVIDER] User should create their first trading plan"));
        } else {
            Log::print(QStringLiteral("✅ [AUTH_PROVIDER] Trading plan loaded successfully"));
            Log::print(QStringLiteral("  - Plan ID: ") + plan->id);
            Log::print(QStringLiteral("  - Created: ") +
                       (plan->createdAt ? plan->createdAt->toString(Qt::ISODateWithMs) : QStringLiteral("null")));
            Log::print(QStringLiteral("  - Has generated plan: ") +
                       (plan->generatedPlan && !plan->generatedPlan->isEmpty() ? QStringLiteral("true")
                                                                               : QStringLiteral("false")));
        }
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [AUTH_PROVIDER] Error loading trading plan: ") + errorText(e));
    }
    if (self)
        notifyListeners();
}

// ---------------------------------------------------------------------------------------------
// Health checks

QCoro::Task<bool> NetworkHealthChecker::checkSupabaseHealth() {
    try {
        const QString base = EnvLoader::getRequired(QStringLiteral("SUPABASE_URL"));
        const QString key = EnvLoader::getRequired(QStringLiteral("SUPABASE_ANON_KEY"));
        // The back end's own check, through its one transport.
        static QPointer<QNetworkAccessManager> network;
        if (!network) {
            network = new QNetworkAccessManager(QCoreApplication::instance());
            network->setTransferTimeout(10000);
        }
        supabase::HttpRequest request;
        request.url = QUrl(base + QStringLiteral("/auth/v1/health"));
        request.setHeader("apikey", key.toUtf8());
        const supabase::HttpResponse response =
            co_await supabase::sendHttp(network, request, supabase::BackendError::Source::Auth);
        const int status = response.status;
        const bool ok = status == 200;
        Log::print(QStringLiteral("🏥 [HEALTH] Supabase: ") + (ok ? QStringLiteral("✅ OK") : QStringLiteral("❌ FAIL")) +
                   QStringLiteral(" (") + QString::number(status) + u')');
        co_return ok;
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("🏥 [HEALTH] Supabase: ❌ ERROR - ") + errorText(e));
        co_return false;
    }
}

QCoro::Task<QHash<QString, bool>> NetworkHealthChecker::runAllHealthChecks() {
    Log::print(QStringLiteral("🏥 [HEALTH] Starting network health checks..."));
    QHash<QString, bool> results;
    results.insert(QStringLiteral("supabase"), co_await checkSupabaseHealth());
    results.insert(QStringLiteral("edge_function"), true);
    bool all = true;
    for (bool v : std::as_const(results))
        all = all && v;
    Log::print(QStringLiteral("🏥 [HEALTH] Overall status: ") +
               (all ? QStringLiteral("✅ ALL OK") : QStringLiteral("❌ SOME FAILED")));
    co_return results;
}
