#pragma once

#include "core/stream.h"
#include "features/auth/auth_result.h"
#include "features/auth/user_profile.h"
#include "supabase/auth_state_event.h"
#include "supabase/session.h"
#include "toolkit/change_notifier.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class AuthCompleter;
class InactivityService;
class QWidget;

namespace supabase {
class SupabaseClient;
}

// The app-wide session and account state: restores a stored session at start-up, follows the
// authentication service's events, keeps the account profile in step with the member's
// users_auth row and signs out. Created once by start-up and provided at the root.
class AuthProvider final : public ChangeNotifier {
    Q_OBJECT
public:
    // Where the live rows of the member's users_auth row come from (the realtime table stream).
    using AccountRowFeed = std::function<Stream<QList<QJsonObject>>(const QString &memberId)>;

    explicit AuthProvider(QObject *parent = nullptr);
    ~AuthProvider() override;

    // The server's staff lists the signed-in account is on: they choose the staff entries offered
    // (the screens behind them check rights on the server again).
    struct StaffLists {
        bool heatmap = false;
        bool manager = false;
        bool admin = false;
        bool operator==(const StaffLists &) const = default;
    };

    // Read directly by other subsystems.
    std::optional<auth::UserProfile> userProfile;
    std::optional<QString> memberId;
    // None until the server answered for this session: no staff entry then.
    std::optional<StaffLists> staffLists;

    std::optional<supabase::Session> currentSession() const;
    bool isLoggedIn() const { return currentSession().has_value(); }
    bool isAnonymous() const { return !isLoggedIn(); }
    // Throws std::logic_error while the back-end client does not exist.
    supabase::SupabaseClient &supabase() const;
    std::optional<QString> supabaseUserId() const;
    std::optional<QString> memberIdFromAuth() const;
    bool isInitialized() const { return _initialized; }
    bool followsAuthState() const { return _authStateSubscription.isActive(); }

    // Never fails.
    QCoro::Task<> initialize();
    // Fails when the account-row read fails; its callers log it.
    QCoro::Task<> restoreExistingSession();
    // Always ends signed out on this device, even when the server cannot be reached.
    QCoro::Task<> signOut();
    // Sign-out, then a fresh main screen on the dashboard.
    QCoro::Task<> logout(QWidget *context);
    void setInactivityService(InactivityService *service);

    // Shared by the sign-in, sign-up and reset operations.
    QCoro::Task<std::optional<QJsonObject>> fetchProfileFromUsersAuthById(const QString &userId);
    QCoro::Task<> fetchProfileFromUsersAuth(const QString &memberId);
    // Asks the server (my_staff_lists) which lists the signed-in account is on; without a session
    // there are none. A failed read leaves the last answer. Never throws.
    QCoro::Task<> refreshStaffLists();
    void initializeMembershipStatusListener();
    void disposeMembershipStatusListener();
    bool hasMembershipStatusListener() const { return _profileRowSubscription.isActive(); }
    QCoro::Task<> loadTradingPlan();
    void clearSessionState();
    static std::optional<QString> nullIfEmpty(const std::optional<QString> &text);

    void updateAvatarLocally(const std::optional<QString> &address);
    void updateBioLocally(const std::optional<QString> &bio);
    void updateNameLocally(const std::optional<QString> &firstName, const std::optional<QString> &lastName);
    void updateEmailLocally(const QString &email);
    void updateAdminStatusLocally(bool isAdmin);

    // One event of the account-row feed: the current list of matching rows.
    void handleAccountRows(const QList<QJsonObject> &rows);

    static void setAccountRowFeed(AccountRowFeed feed);
    // Screens that only read the session are tested with one set directly.
    void setSessionForTesting(std::optional<supabase::Session> session) { _session = std::move(session); }
    // Replaces the member copy that a sign-in of an unknown member runs (tests).
    void setMemberSyncForTesting(std::function<QCoro::Task<bool>(QString)> sync) {
        _memberSyncForTesting = std::move(sync);
    }

    // Sign-in: e-mail and member id, avatar upload (auth_provider_sign_in.cpp)
    QCoro::Task<AuthResult> loginWithEmailPassword(QString email, QString password);
    QCoro::Task<AuthResult> authenticateWithMemberId(QString memberId);
    // Completes on success and throws on every failure.
    QCoro::Task<> loginViaEdgeFunction_ONE_TRUE_PATH(QString anonKey, QString memberId);
    // Throws only AccountDeletedException.
    QCoro::Task<AuthResult> robustLogin(QString anonKey, QString memberId);
    QCoro::Task<bool> syncMemberIfMissing(QString memberId);
    // Signs a known member id in again when there is no session; the result is not used.
    void refreshMembershipStatus();
    QCoro::Task<> checkAndRestoreSupabaseSession();
    // The new avatar's address, or none; never throws.
    QCoro::Task<std::optional<QString>> uploadAvatar(QString filePath);
    QCoro::Task<std::optional<QString>> uploadAvatarWithEdgeFunction(QString filePath, QString memberIdValue);
    QCoro::Task<> setAvatarUrl(QString address);
    static QString withCacheBust(const QString &address);
    static QString avatarContentType(const QString &filePath);
    // Asks the back end for this device's token after a sign-in and keeps it.
    QCoro::Task<> registerDeviceSignIn();

    // The pauses between attempts (a timer by default) and the limit of one request; tests
    // replace them.
    using SignInWait = std::function<QCoro::Task<>(int ms)>;
    static SignInWait &signInWait();
    static inline int signInRequestTimeoutMs = 30000;
    static inline int authGuardTimeoutMs = 30000;

    std::shared_ptr<AuthCompleter> _authCompleter;
    std::optional<QString> _activeAuthMemberId;
    std::unique_ptr<QTimer> _authGuardTimer;

    // Sign-up, referrals and password resets (auth_provider_sign_up.cpp)
    // The e-mail comes trimmed, the password as typed; a code empty after trimming counts as none.
    QCoro::Task<AuthResult> signUpWithEmailPassword(QString email, QString firstName, QString lastName,
                                                    QString password, std::optional<QString> referralCode);
    // Run by the profile fetches for the signed-in user's own row: applies a referral code that
    // waits in the user's metadata and answers the row the fetch returns. The fetch by id looks the
    // code up three times, the fetch by member id once.
    QCoro::Task<QJsonObject> processPendingReferralCode(QString userId, QJsonObject row, int attempts = 3);
    QCoro::Task<AuthResult> sendPasswordResetOtp(QString email);
    QCoro::Task<AuthResult> verifyPasswordResetOtp(QString email, QString code);
    QCoro::Task<AuthResult> resetPasswordWithOtp(QString email, QString code, QString newPassword);

    // How the answers of the authentication service and of "password_reset_otp" become results.
    static AuthResult signUpRefusal(const QString &serviceMessage);
    // The same with the auth service's status and error code, which tell a throttled or failed mail.
    static AuthResult signUpRefusal(const QString &serviceMessage, int status, const QString &errorCode);
    static AuthResult sendOtpAnswer(int status, const QJsonValue &data);
    // These two throw std::runtime_error for a body that is neither an object nor absent.
    static AuthResult verifyOtpAnswer(int status, const QJsonValue &data);
    static AuthResult resetOtpAnswer(int status, const QJsonValue &data);
    static QString resetCallFailureMessage(const QString &failureText);
    // States the rules the sign-up form applies.
    static QString weakPasswordMessage();
    static QString memberIdFor(const QString &userId);
    // The unit of the waits between referral attempts (500 ms); tests shorten it.
    static int referralWaitUnitMs;

    // Set by the sign-in operations while they run.
    bool _isAuthenticating = false;
    std::optional<QString> _authInProgressFor;
    std::optional<QString> _pendingMemberId;
    std::function<QCoro::Task<bool>(QString)> _memberSyncForTesting;

private:
    QCoro::Task<> handleAuthStateEvent(supabase::AuthStateEvent event);
    void subscribeToAuthState();
    QCoro::Task<> updateStreakOnStartup();
    QCoro::Task<> handOffPushAfterRestore();
    void setProfile(auth::UserProfile profile);

    bool _initialized = false;
    std::optional<supabase::Session> _session;
    StreamSubscription _authStateSubscription;
    StreamSubscription _profileRowSubscription;
    QPointer<InactivityService> _inactivityService;
};

// Diagnostics of the back end's reachability, run after a member-id sign-in.
class NetworkHealthChecker final {
public:
    static QCoro::Task<bool> checkSupabaseHealth();
    static QCoro::Task<QHash<QString, bool>> runAllHealthChecks();
};
