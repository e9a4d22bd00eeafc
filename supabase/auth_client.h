#pragma once

#include "supabase/auth_state_event.h"
#include "supabase/client_options.h"
#include "supabase/session.h"

#include "core/stream.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace supabase {

template <typename T> struct Flight;
class SessionPersister;
struct HttpResponse;

// The answer of a sign-up, a sign-in or a verification: the session when one was given (a
// sign-up that waits for an e-mail confirmation has none) and the user.
struct AuthResponse {
    std::optional<Session> session;
    std::optional<User> user;
};

// What updateUser changes; fields left empty stay as they are. `data` is merged into the user
// metadata by the service (a key set to null is removed).
struct UserAttributes {
    std::optional<QString> email;
    std::optional<QString> password;
    std::optional<QJsonObject> data;
};

enum class OtpType { Recovery, Signup, Invite, MagicLink, Email, EmailChange };

// Local ends this device's session; Global every session of the user; Others all but this one.
enum class SignOutScope { Local, Global, Others };

// The authentication service under /auth/v1: e-mail and password accounts, the session and its
// renewal, and the auth-state events. Reached as SupabaseClient::auth(); lives on the UI thread.
//
// The session is restored from storage when the client starts and written back after every
// change. While a session is held its access token is renewed before it expires (see
// ClientOptions); a refresh token that the service refuses ends the session: it is forgotten,
// removed from storage and a SignedOut event follows. A refresh that fails for want of an answer
// keeps the session and is tried again.
//
// Failures throw BackendError (source Auth) with the service's code, message and status. Tokens
// are registered with Log::addSecret as soon as they are known, so no log line shows them.
class AuthClient final : public QObject {
    Q_OBJECT
public:
    struct Config {
        QUrl url; // the back end's base URL
        QString anonKey;
        QPointer<QNetworkAccessManager> network;
        std::shared_ptr<SessionStorage> storage; // none: memory only
        ClientOptions options;
    };

    explicit AuthClient(Config config, QObject *parent = nullptr);
    ~AuthClient() override;

    // Loads the stored session and lets the InitialSession event go out. A stored session about
    // to expire is held at once and renewed in the background; InitialSession then waits for
    // the renewal's outcome. Called once by the client that owns this object.
    QCoro::Task<> restoreSession();

    std::optional<Session> currentSession() const { return _session; }
    std::optional<User> currentUser() const;

    // A new stream per call. Its first event is InitialSession with the session held at that
    // moment (sent once the stored session is restored); every later change follows in order.
    // Cancel the subscription to stop; the stream ends when the client is disposed.
    Stream<AuthStateEvent> onAuthStateChange();

    // Drops any session held (SignedOut) before asking. With a session in the answer it is
    // stored and SignedIn follows; without one (confirmation by e-mail) only the user comes back.
    QCoro::Task<AuthResponse> signUp(QString email, QString password, QJsonObject data = {},
                                     QString emailRedirectTo = {});
    // On success the session is stored and SignedIn follows; a refusal leaves the held session.
    QCoro::Task<AuthResponse> signInWithPassword(QString email, QString password);
    // Takes up a session that the service opened elsewhere (a device's sign-in by a server
    // function) by exchanging its refresh token; like a sign-in, SignedIn follows and a refusal
    // leaves the held session.
    QCoro::Task<AuthResponse> signInWithRefreshToken(QString refreshToken);
    // Ends the session at the service, forgets it, removes it from storage and sends SignedOut.
    // The local session always goes: when the service cannot be reached or fails, that is logged
    // and its refresh token expires there by itself. Only Others, which keeps this session,
    // throws the service's failure. Without a session only the local state is cleared.
    QCoro::Task<> signOut(SignOutScope scope = SignOutScope::Local);

    // The user of the held session, read from the service. Throws "Not logged in." without one.
    QCoro::Task<User> getUser();
    // Updates the user of the held session; UserUpdated follows. Throws "Not logged in." without one.
    QCoro::Task<User> updateUser(UserAttributes attributes);
    // Renews the held session now (TokenRefreshed). Concurrent calls share one request, since the
    // service accepts each refresh token once. Throws "Not logged in." without a session.
    QCoro::Task<Session> refreshSession();

    // Asks the service to mail a recovery link or code for the account.
    QCoro::Task<> resetPasswordForEmail(QString email, QString redirectTo = {});
    // Exchanges a one-time code mailed to `email` (or a link's token hash) for a session. A
    // recovery code yields a recovery session and PasswordRecovery; the others SignedIn.
    QCoro::Task<AuthResponse> verifyOtp(OtpType type, QString email, QString token);
    QCoro::Task<AuthResponse> verifyTokenHash(OtpType type, QString tokenHash);

    // Takes the session out of a link the service mailed (a recovery or confirmation link that
    // reached the app as a deep link): tokens in its fragment or query are checked against the
    // service and held, a token hash is verified. A recovery link gives PasswordRecovery, others
    // SignedIn; a link that carries the service's error throws it.
    QCoro::Task<AuthResponse> getSessionFromUrl(QUrl link);

    // The bearer for a request: the session's access token (renewed first when it is about to
    // expire), or the public key when signed out.
    QCoro::Task<QString> bearerToken();

Q_SIGNALS:
    // The held session changed (any event but InitialSession); for in-process followers such as
    // the realtime connection, which passes the new access token on.
    void sessionChanged();

private:
    struct Listener {
        int id;
        StreamController<AuthStateEvent> controller;
    };

    QCoro::Task<QJsonObject> request(QByteArray method, QString path, QJsonObject body, QString bearer,
                                     QList<QPair<QString, QString>> query = {});
    QCoro::Task<AuthResponse> adoptAuthResponse(QJsonObject json, AuthChangeEvent event);
    static QCoro::Task<Session> runRefresh(QPointer<AuthClient> self, std::shared_ptr<Flight<Session>> flight,
                                           QString refreshToken);
    QCoro::Task<> setSession(std::optional<Session> session, AuthChangeEvent event);
    QCoro::Task<> renewThenAnnounce();
    void announceInitialSession();
    QCoro::Task<> persist();
    void emitEvent(AuthChangeEvent event);
    void dropListener(int id);
    bool needsRefresh() const;
    void onTick();
    QCoro::Task<> refreshInBackground();
    void updateTicker();

    Config _config;
    std::optional<Session> _session;
    std::shared_ptr<SessionPersister> _persister;
    std::shared_ptr<Flight<Session>> _refreshFlight;
    std::vector<Listener> _listeners;
    int _nextListenerId = 0;
    bool _restored = false;
    QTimer _ticker;
    // Background renewal backs off while the service cannot be reached.
    int _failedRenewals = 0;
    qint64 _nextRenewalMs = 0;
};

} // namespace supabase
