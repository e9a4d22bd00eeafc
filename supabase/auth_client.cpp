#include "supabase/auth_client.h"

#include "supabase/backend_error.h"
#include "supabase/flight.h"
#include "supabase/http_transport.h"
#include "supabase/session_persister.h"
#include "supabase/session_storage.h"

#include "core/clock.h"
#include "core/log.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QUrlQuery>

#include <algorithm>

namespace supabase {

namespace {

using Source = BackendError::Source;

// What the static request helpers need, copied so that they never reach into a client that
// may be gone by the time an answer arrives.
struct Endpoint {
    QUrl url;
    QString anonKey;
    QPointer<QNetworkAccessManager> network;
};

BackendError notLoggedIn() {
    return BackendError(Source::Auth, 0, BackendError::sessionMissingCode(), QStringLiteral("Not logged in."));
}

BackendError disposed() {
    return BackendError::network(Source::Auth, QStringLiteral("The back-end client has been disposed."));
}

// A refusal of the refresh token itself, as opposed to a failure to get an answer.
bool isRefusal(const BackendError &error) {
    const int s = error.status();
    return s >= 400 && s < 500 && s != 408 && s != 429;
}

QString otpTypeName(OtpType type) {
    switch (type) {
    case OtpType::Recovery:
        return QStringLiteral("recovery");
    case OtpType::Signup:
        return QStringLiteral("signup");
    case OtpType::Invite:
        return QStringLiteral("invite");
    case OtpType::MagicLink:
        return QStringLiteral("magiclink");
    case OtpType::Email:
        return QStringLiteral("email");
    case OtpType::EmailChange:
        return QStringLiteral("email_change");
    }
    return {};
}

QString scopeName(SignOutScope scope) {
    switch (scope) {
    case SignOutScope::Local:
        return QStringLiteral("local");
    case SignOutScope::Global:
        return QStringLiteral("global");
    case SignOutScope::Others:
        return QStringLiteral("others");
    }
    return {};
}

// One call of the auth service. Built before the co_await that sends it: GCC 12 cannot keep
// string literals of a co_await expression in the coroutine frame.
struct AuthCall {
    QByteArray method;
    QString path;
    std::optional<QJsonObject> body;
    QString bearer;
    QList<QPair<QString, QString>> query;
};

HttpRequest buildRequest(const Endpoint &endpoint, const AuthCall &call) {
    HttpRequest request;
    request.method = call.method;
    QUrl url = endpoint.url;
    url.setPath(url.path() + QStringLiteral("/auth/v1") + call.path);
    if (!call.query.isEmpty()) {
        QUrlQuery q;
        for (const auto &[key, value] : call.query)
            q.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        url.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    request.url = url;
    request.setHeader("apikey", endpoint.anonKey.toUtf8());
    request.setHeader("Authorization", "Bearer " + call.bearer.toUtf8());
    request.setHeader("Accept", "application/json");
    if (call.body) {
        request.setHeader("Content-Type", "application/json;charset=UTF-8");
        request.body = QJsonDocument(*call.body).toJson(QJsonDocument::Compact);
    }
    return request;
}

QCoro::Task<QJsonObject> authRequest(Endpoint endpoint, AuthCall call) {
    HttpRequest request = buildRequest(endpoint, call);
    const HttpResponse response = co_await sendHttp(endpoint.network, std::move(request), Source::Auth);
    if (!response.isSuccess())
        throw BackendError::fromResponse(Source::Auth, response.status, response.body);
    co_return QJsonDocument::fromJson(response.body).object();
}

Endpoint endpointOf(const AuthClient::Config &config) {
    return Endpoint{config.url, config.anonKey, config.network};
}

void registerSecrets(const Session &session) {
    Log::addSecret(session.accessToken);
    Log::addSecret(session.refreshToken);
}

} // namespace

AuthClient::AuthClient(Config config, QObject *parent) : QObject(parent), _config(std::move(config)) {
    if (_config.storage)
        _persister = std::make_shared<SessionPersister>(_config.storage);
    _ticker.setInterval(_config.options.autoRefreshTick);
    connect(&_ticker, &QTimer::timeout, this, &AuthClient::onTick);
}

AuthClient::~AuthClient() {
    for (auto &listener : _listeners)
        listener.controller.close();
}

std::optional<User> AuthClient::currentUser() const {
    if (!_session || _session->user.id.isEmpty())
        return std::nullopt;
    return _session->user;
}

Stream<AuthStateEvent> AuthClient::onAuthStateChange() {
    StreamController<AuthStateEvent> controller;
    const int id = ++_nextListenerId;
    QPointer<AuthClient> self(this);
    controller.setOnCancel([self, id] {
        if (self)
            self->dropListener(id);
    });
    if (_restored)
        controller.add(AuthStateEvent{AuthChangeEvent::InitialSession, _session});
    _listeners.push_back(Listener{id, controller});
    return controller.stream();
}

void AuthClient::dropListener(int id) {
    std::erase_if(_listeners, [id](const Listener &l) { return l.id == id; });
}

void AuthClient::emitEvent(AuthChangeEvent event) {
    // Before the restore ends, changes fold into the InitialSession event that follows it.
    if (!_restored)
        return;
    for (auto &listener : _listeners)
        listener.controller.add(AuthStateEvent{event, _session});
    Q_EMIT sessionChanged();
}

QCoro::Task<> AuthClient::restoreSession() {
    QPointer<AuthClient> self(this);
    if (_config.storage) {
        std::optional<Session> stored;
        auto storage = _config.storage;
        try {
            if (auto bytes = co_await storage->load()) {
                stored = Session::fromStored(QJsonDocument::fromJson(*bytes).object());
                if (!stored)
                    Log::line(u"⚠️", u"[SUPABASE]", QStringLiteral("Stored session is unreadable, ignored"));
            }
        } catch (const std::exception &e) {
            Log::line(u"⚠️", u"[SUPABASE]",
                      QStringLiteral("Cannot read the stored session: ") + QString::fromUtf8(e.what()));
        }
        if (!self)
            co_return;
        if (stored) {
            registerSecrets(*stored);
            _session = stored;
            updateTicker();
            if (needsRefresh()) {
                // Start-up need not wait for the network: requests meanwhile wait for this
                // renewal (bearerToken), and InitialSession tells its outcome.
                renewThenAnnounce();
                co_return;
            }
        }
    }
    announceInitialSession();
}

QCoro::Task<> AuthClient::renewThenAnnounce() {
    QPointer<AuthClient> self(this);
    try {
        co_await refreshSession();
    } catch (const BackendError &) {
        // A refusal has ended the session already; without an answer the stored session stays
        // and the ticker tries again.
    }
    if (self)
        self->announceInitialSession();
}

void AuthClient::announceInitialSession() {
    _restored = true;
    for (auto &listener : _listeners)
        listener.controller.add(AuthStateEvent{AuthChangeEvent::InitialSession, _session});
}

QCoro::Task<> AuthClient::persist() {
    if (!_persister)
        co_return;
    std::optional<QByteArray> data;
    if (_session)
        data = QJsonDocument(_session->toJson()).toJson(QJsonDocument::Compact);
    co_await SessionPersister::store(_persister, std::move(data));
}

QCoro::Task<> AuthClient::setSession(std::optional<Session> session, AuthChangeEvent event) {
    if (session)
        registerSecrets(*session);
    _session = std::move(session);
    updateTicker();
    emitEvent(event);
    co_await persist();
}

QCoro::Task<AuthResponse> AuthClient::adoptAuthResponse(QJsonObject json, AuthChangeEvent event) {
    AuthResponse response;
    if (auto session = Session::fromTokenResponse(json)) {
        response.session = session;
        if (!session->user.id.isEmpty())
            response.user = session->user;
        co_await setSession(std::move(session), event);
        co_return response;
    }
    // No session: the answer is the user itself (or holds it under "user").
    response.user = User::fromJson(json);
    if (!response.user)
        response.user = User::fromJson(json.value(QLatin1String("user")).toObject());
    co_return response;
}

QCoro::Task<AuthResponse> AuthClient::signUp(QString email, QString password, QJsonObject data,
                                             QString emailRedirectTo) {
    QPointer<AuthClient> self(this);
    const Endpoint endpoint = endpointOf(_config);
    if (_session) {
        co_await setSession(std::nullopt, AuthChangeEvent::SignedOut);
        if (!self)
            throw disposed();
    }
    QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
    if (!data.isEmpty())
        body.insert(QStringLiteral("data"), data);
    QList<QPair<QString, QString>> query;
    if (!emailRedirectTo.isEmpty())
        query.append({QStringLiteral("redirect_to"), emailRedirectTo});
    AuthCall call{"POST", QStringLiteral("/signup"), body, endpoint.anonKey, query};
    const QJsonObject json = co_await authRequest(endpoint, std::move(call));
    if (!self)
        throw disposed();
    co_return co_await adoptAuthResponse(json, AuthChangeEvent::SignedIn);
}

QCoro::Task<AuthResponse> AuthClient::signInWithPassword(QString email, QString password) {
    QPointer<AuthClient> self(this);
    const Endpoint endpoint = endpointOf(_config);
    AuthCall call{"POST",
                  QStringLiteral("/token"),
                  QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}},
                  endpoint.anonKey,
                  {{QStringLiteral("grant_type"), QStringLiteral("password")}}};
    const QJsonObject json = co_await authRequest(endpoint, std::move(call));
    if (!self)
        throw disposed();
    AuthResponse response = co_await adoptAuthResponse(json, AuthChangeEvent::SignedIn);
    if (!response.session)
        throw BackendError(Source::Auth, 200, QStringLiteral("invalid_response"),
                           QStringLiteral("The sign-in answer holds no session."));
    co_return response;
}

QCoro::Task<AuthResponse> AuthClient::signInWithRefreshToken(QString refreshToken) {
    QPointer<AuthClient> self(this);
    Log::addSecret(refreshToken);
    const Endpoint endpoint = endpointOf(_config);
    AuthCall call{"POST",
                  QStringLiteral("/token"),
                  QJsonObject{{QStringLiteral("refresh_token"), refreshToken}},
                  endpoint.anonKey,
                  {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")}}};
    const QJsonObject json = co_await authRequest(endpoint, std::move(call));
    if (!self)
        throw disposed();
    AuthResponse response = co_await adoptAuthResponse(json, AuthChangeEvent::SignedIn);
    if (!response.session)
        throw BackendError(Source::Auth, 200, QStringLiteral("invalid_response"),
                           QStringLiteral("The sign-in answer holds no session."));
    co_return response;
}

QCoro::Task<> AuthClient::signOut(SignOutScope scope) {
    QPointer<AuthClient> self(this);
    if (_session) {
        const Endpoint endpoint = endpointOf(_config);
        const QString token = _session->accessToken;
        AuthCall call{
            "POST", QStringLiteral("/logout"), std::nullopt, token, {{QStringLiteral("scope"), scopeName(scope)}}};
        std::optional<BackendError> failure;
        try {
            co_await authRequest(endpoint, std::move(call));
        } catch (const BackendError &e) {
            // 401, 403, 404: the service has forgotten this session already (or its token expired).
            if (e.status() != 401 && e.status() != 403 && e.status() != 404)
                failure = e;
        }
        if (!self)
            co_return;
        if (failure) {
            // Ending the other sessions changes nothing here, so its failure is the caller's to hear.
            if (scope == SignOutScope::Others)
                throw *failure;
            // This device signs out all the same; the refresh token then expires at the service.
            Log::line(u"⚠️", u"[SUPABASE]",
                      QStringLiteral("Sign-out at the service failed, the session ends on this device: ") +
                          failure->message());
        }
    }
    if (scope == SignOutScope::Others)
        co_return;
    co_await setSession(std::nullopt, AuthChangeEvent::SignedOut);
}

QCoro::Task<User> AuthClient::getUser() {
    if (!_session)
        throw notLoggedIn();
    const Endpoint endpoint = endpointOf(_config);
    const QString token = co_await bearerToken();
    AuthCall call{"GET", QStringLiteral("/user"), std::nullopt, token, {}};
    const QJsonObject json = co_await authRequest(endpoint, std::move(call));
    auto user = User::fromJson(json);
    if (!user)
        throw BackendError(Source::Auth, 200, QStringLiteral("invalid_response"),
                           QStringLiteral("No user in the answer."));
    co_return *user;
}

QCoro::Task<User> AuthClient::updateUser(UserAttributes attributes) {
    QPointer<AuthClient> self(this);
    if (!_session)
        throw notLoggedIn();
    const Endpoint endpoint = endpointOf(_config);
    QJsonObject body;
    if (attributes.email)
        body.insert(QStringLiteral("email"), *attributes.email);
    if (attributes.password)
        body.insert(QStringLiteral("password"), *attributes.password);
    if (attributes.data)
        body.insert(QStringLiteral("data"), *attributes.data);
    const QString token = co_await bearerToken();
    if (!self)
        throw disposed();
    if (!_session)
        throw notLoggedIn();
    AuthCall call{"PUT", QStringLiteral("/user"), body, token, {}};
    const QJsonObject json = co_await authRequest(endpoint, std::move(call));
    auto user = User::fromJson(json);
    if (!user)
        throw BackendError(Source::Auth, 200, QStringLiteral("invalid_response"),
                           QStringLiteral("No user in the answer."));
    if (self && self->_session && self->_session->user.id == user->id) {
        Session updated = *self->_session;
        updated.user = *user;
        co_await self->setSession(std::move(updated), AuthChangeEvent::UserUpdated);
    }
    co_return *user;
}

QCoro::Task<Session> AuthClient::refreshSession() {
    if (!_session)
        throw notLoggedIn();
    if (!_refreshFlight || _refreshFlight->hasLanded) {
        _refreshFlight = std::make_shared<Flight<Session>>();
        runRefresh(QPointer<AuthClient>(this), _refreshFlight, _session->refreshToken); // lands the flight
    }
    co_return co_await awaitFlight(_refreshFlight);
}

QCoro::Task<Session> AuthClient::runRefresh(QPointer<AuthClient> self, std::shared_ptr<Flight<Session>> flight,
                                            QString refreshToken) {
    const Endpoint endpoint = endpointOf(self->_config);
    std::optional<Session> renewed;
    std::exception_ptr failure;
    bool refused = false;
    AuthCall call{"POST",
                  QStringLiteral("/token"),
                  QJsonObject{{QStringLiteral("refresh_token"), refreshToken}},
                  endpoint.anonKey,
                  {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")}}};
    try {
        const QJsonObject json = co_await authRequest(endpoint, std::move(call));
        renewed = Session::fromTokenResponse(json);
        if (!renewed)
            throw BackendError(Source::Auth, 200, QStringLiteral("invalid_response"),
                               QStringLiteral("The refresh answer holds no session."));
    } catch (const BackendError &e) {
        refused = isRefusal(e);
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }

    // Only the session that was renewed is touched: a sign-out or a new sign-in meanwhile wins.
    const bool stillHeld = self && self->_session && self->_session->refreshToken == refreshToken;
    if (renewed) {
        if (stillHeld) {
            if (renewed->user.id.isEmpty())
                renewed->user = self->_session->user;
            co_await self->setSession(renewed, AuthChangeEvent::TokenRefreshed);
        }
        flight->land(*renewed);
        co_return *renewed;
    }
    if (refused && stillHeld) {
        Log::line(u"⚠️", u"[SUPABASE]", QStringLiteral("Refresh token refused, session ended"));
        co_await self->setSession(std::nullopt, AuthChangeEvent::SignedOut);
    }
    flight->fail(failure);
    std::rethrow_exception(failure);
}

QCoro::Task<> AuthClient::resetPasswordForEmail(QString email, QString redirectTo) {
    const Endpoint endpoint = endpointOf(_config);
    QList<QPair<QString, QString>> query;
    if (!redirectTo.isEmpty())
        query.append({QStringLiteral("redirect_to"), redirectTo});
    AuthCall call{"POST", QStringLiteral("/recover"), QJsonObject{{QStringLiteral("email"), email}}, endpoint.anonKey,
                  query};
    co_await authRequest(endpoint, std::move(call));
}

QCoro::Task<AuthResponse> AuthClient::verifyOtp(OtpType type, QString email, QString token) {
    QPointer<AuthClient> self(this);
    const Endpoint endpoint = endpointOf(_config);
    AuthCall call{"POST",
                  QStringLiteral("/verify"),
                  QJsonObject{{QStringLiteral("type"), otpTypeName(type)},
                              {QStringLiteral("email"), email},
                              {QStringLiteral("token"), token}},
                  endpoint.anonKey,
                  {}};
    const QJsonObject json = co_await authRequest(endpoint, std::move(call));
    if (!self)
        throw disposed();
    const AuthChangeEvent event =
        type == OtpType::Recovery ? AuthChangeEvent::PasswordRecovery : AuthChangeEvent::SignedIn;
    co_return co_await adoptAuthResponse(json, event);
}

QCoro::Task<AuthResponse> AuthClient::verifyTokenHash(OtpType type, QString tokenHash) {
    QPointer<AuthClient> self(this);
    const Endpoint endpoint = endpointOf(_config);
    AuthCall call{"POST",
                  QStringLiteral("/verify"),
                  QJsonObject{{QStringLiteral("type"), otpTypeName(type)}, {QStringLiteral("token_hash"), tokenHash}},
                  endpoint.anonKey,
                  {}};
    const QJsonObject json = co_await authRequest(endpoint, std::move(call));
    if (!self)
        throw disposed();
    const AuthChangeEvent event =
        type == OtpType::Recovery ? AuthChangeEvent::PasswordRecovery : AuthChangeEvent::SignedIn;
    co_return co_await adoptAuthResponse(json, event);
}

QCoro::Task<AuthResponse> AuthClient::getSessionFromUrl(QUrl link) {
    QPointer<AuthClient> self(this);
    const Endpoint endpoint = endpointOf(_config);
    // Implicit-flow links carry their values in the fragment, others in the query; both are form
    // encoded, where "+" stands for a blank.
    const auto formItems = [](QString encoded) {
        return QUrlQuery(encoded.replace(u'+', QStringLiteral("%20"))).queryItems(QUrl::FullyDecoded);
    };
    QHash<QString, QString> params;
    for (const QString &part : {link.query(QUrl::FullyEncoded), link.fragment(QUrl::FullyEncoded)})
        for (const auto &[key, value] : formItems(part))
            params.insert(key, value);
    const auto value = [&](const char *key) {
        return params.value(QLatin1String(key));
    };

    if (!value("error_description").isEmpty() || !value("error").isEmpty()) {
        const QString code = value("error_code").isEmpty() ? value("error") : value("error_code");
        const QString message = value("error_description").isEmpty() ? value("error") : value("error_description");
        throw BackendError(Source::Auth, 0, code, message);
    }
    const QString type = value("type");
    const AuthChangeEvent event =
        type == QLatin1String("recovery") ? AuthChangeEvent::PasswordRecovery : AuthChangeEvent::SignedIn;

    if (!value("access_token").isEmpty() && !value("refresh_token").isEmpty()) {
        QJsonObject tokens{{QStringLiteral("access_token"), value("access_token")},
                           {QStringLiteral("refresh_token"), value("refresh_token")},
                           {QStringLiteral("token_type"),
                            value("token_type").isEmpty() ? QStringLiteral("bearer") : value("token_type")},
                           {QStringLiteral("expires_in"), value("expires_in").toLongLong()}};
        if (!value("expires_at").isEmpty())
            tokens.insert(QStringLiteral("expires_at"), value("expires_at").toLongLong());
        // The link's tokens are only trusted once the service names their user.
        AuthCall call{"GET", QStringLiteral("/user"), std::nullopt, value("access_token"), {}};
        const QJsonObject user = co_await authRequest(endpoint, std::move(call));
        if (!self)
            throw disposed();
        tokens.insert(QStringLiteral("user"), user);
        co_return co_await adoptAuthResponse(tokens, event);
    }
    if (!value("token_hash").isEmpty()) {
        static const QHash<QString, OtpType> types{
            {QStringLiteral("recovery"), OtpType::Recovery}, {QStringLiteral("signup"), OtpType::Signup},
            {QStringLiteral("invite"), OtpType::Invite},     {QStringLiteral("magiclink"), OtpType::MagicLink},
            {QStringLiteral("email"), OtpType::Email},       {QStringLiteral("email_change"), OtpType::EmailChange}};
        const OtpType otpType = types.value(type, OtpType::Email);
        const QString tokenHash = value("token_hash");
        co_return co_await verifyTokenHash(otpType, tokenHash);
    }
    throw BackendError(Source::Auth, 0, QStringLiteral("invalid_link"), QStringLiteral("The link holds no session."));
}

QCoro::Task<QString> AuthClient::bearerToken() {
    QPointer<AuthClient> self(this);
    const QString anonKey = _config.anonKey;
    if (_session && needsRefresh()) {
        try {
            co_await refreshSession();
        } catch (const BackendError &) {
            // Without an answer the old token is still the best bearer; a refusal signed out.
        }
        if (!self)
            co_return anonKey;
    }
    // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return.
    const QString token = _session ? _session->accessToken : anonKey;
    co_return token;
}

bool AuthClient::needsRefresh() const {
    if (!_session)
        return false;
    qint64 margin = _config.options.refreshMargin.count();
    if (_session->expiresIn > 0)
        margin = std::min(margin, _session->expiresIn / 2);
    return _session->secondsLeft() <= margin;
}

void AuthClient::updateTicker() {
    if (_session && _config.options.autoRefreshToken) {
        if (!_ticker.isActive())
            _ticker.start();
    } else {
        _ticker.stop();
    }
}

void AuthClient::onTick() {
    if (needsRefresh() && (!_refreshFlight || _refreshFlight->hasLanded) && Clock::nowMs() >= _nextRenewalMs)
        refreshInBackground();
}

QCoro::Task<> AuthClient::refreshInBackground() {
    QPointer<AuthClient> self(this);
    QString failure;
    try {
        co_await refreshSession();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        _failedRenewals = 0;
        _nextRenewalMs = 0;
        co_return;
    }
    Log::line(u"⚠️", u"[SUPABASE]", QStringLiteral("Token refresh failed: ") + failure);
    _failedRenewals = std::min(_failedRenewals + 1, 16);
    const qint64 wait = std::min<qint64>(qint64(_config.options.autoRefreshTick.count()) << _failedRenewals, 300000);
    _nextRenewalMs = Clock::nowMs() + wait;
}

} // namespace supabase
