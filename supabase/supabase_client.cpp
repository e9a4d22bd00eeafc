#include "supabase/supabase_client.h"

#include "supabase/flight.h"
#include "supabase/session_storage.h"

#include "core/log.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <stdexcept>
#include <utility>
#include <vector>

namespace supabase {

namespace {

QPointer<SupabaseClient> &processClient() {
    static QPointer<SupabaseClient> client;
    return client;
}

std::shared_ptr<Flight<bool>> &pendingInitialize() {
    static std::shared_ptr<Flight<bool>> flight;
    return flight;
}

struct ReadyCallback {
    QPointer<QObject> context;
    std::function<void()> callback;
};

std::vector<ReadyCallback> &readyCallbacks() {
    static std::vector<ReadyCallback> callbacks;
    return callbacks;
}

QUrl checkedUrl(const QString &text) {
    QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) ||
        url.host().isEmpty())
        throw std::invalid_argument("Invalid back-end URL: " + text.toStdString());
    url = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    // Paths are appended to this one: "https://x.supabase.co/" must not give "//rest/v1".
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path);
    return url;
}

} // namespace

SupabaseClient::SupabaseClient(QUrl url, QString anonKey, ClientOptions options)
    : _url(std::move(url)), _anonKey(std::move(anonKey)), _network(std::make_unique<QNetworkAccessManager>()) {
    Log::addSecret(_anonKey);
    // A redirect is followed only within the back end's own origin.
    _network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);

    std::shared_ptr<SessionStorage> storage = options.sessionStorage;
    if (!storage && options.persistSession)
        storage = defaultSessionStorage(_url);
    if (!options.persistSession)
        storage.reset();
    _auth = std::make_unique<AuthClient>(
        AuthClient::Config{_url, _anonKey, QPointer<QNetworkAccessManager>(_network.get()), storage, options});
    _realtime = std::make_unique<RealtimeClient>(_url, _anonKey, _auth.get());
}

SupabaseClient::~SupabaseClient() {
    _closing = true;
    _realtime.reset();
    // Auth goes first: its coroutines that the aborts below resume then find it gone and stop.
    _auth.reset();
    abortRequests();
}

void SupabaseClient::abortRequests() {
    if (!_network)
        return;
    const auto replies = _network->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies)
        if (reply->isRunning()) {
            // Told apart from a transfer that ran out of time, which the reply reports the same way.
            reply->setProperty("orvanta_aborted", true);
            reply->abort();
        }
}

QCoro::Task<std::unique_ptr<SupabaseClient>> SupabaseClient::create(QString url, QString anonKey,
                                                                    ClientOptions options) {
    QUrl checked = checkedUrl(url);
    if (anonKey.trimmed().isEmpty())
        throw std::invalid_argument("The back-end public key is empty.");
    std::unique_ptr<SupabaseClient> client(
        new SupabaseClient(std::move(checked), anonKey.trimmed(), std::move(options)));
    co_await client->auth().restoreSession();
    co_return client;
}

QCoro::Task<> SupabaseClient::initialize(QString url, QString anonKey, ClientOptions options) {
    if (processClient())
        co_return;
    if (auto running = pendingInitialize(); running && !running->hasLanded) {
        co_await awaitFlight(running);
        co_return;
    }
    auto flight = std::make_shared<Flight<bool>>();
    pendingInitialize() = flight;
    std::unique_ptr<SupabaseClient> client;
    std::exception_ptr failure;
    try {
        client = co_await create(std::move(url), std::move(anonKey), std::move(options));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        flight->fail(failure);
        std::rethrow_exception(failure);
    }
    if (!processClient()) {
        // Owned by the application object, so it goes before Qt does at exit.
        client->setParent(QCoreApplication::instance());
        processClient() = client.release();
    }
    flight->land(true);
    for (ReadyCallback &ready : std::exchange(readyCallbacks(), {}))
        if (ready.context)
            ready.callback();
}

void SupabaseClient::whenInitialized(QObject *context, std::function<void()> callback) {
    if (isInitialized()) {
        callback();
        return;
    }
    readyCallbacks().push_back({QPointer<QObject>(context), std::move(callback)});
}

bool SupabaseClient::isInitialized() {
    return !processClient().isNull();
}

SupabaseClient &SupabaseClient::instance() {
    if (!processClient())
        throw std::logic_error("Supabase client is not initialized. Call SupabaseClient::initialize() first.");
    return *processClient();
}

void SupabaseClient::dispose() {
    if (SupabaseClient *client = processClient().data()) {
        processClient() = nullptr;
        delete client;
    }
}

QueryBuilder SupabaseClient::from(const QString &table) {
    QUrl rest = _url;
    rest.setPath(rest.path() + QStringLiteral("/rest/v1"));
    return QueryBuilder(rest, table, this);
}

QueryBuilder SupabaseClient::rpc(const QString &function, const QJsonObject &params) {
    QUrl rest = _url;
    rest.setPath(rest.path() + QStringLiteral("/rest/v1"));
    QueryBuilder builder(rest, QStringLiteral("rpc/") + function, this);
    // A procedure call is a POST of its named arguments; insert() sets exactly that.
    builder.insert(params);
    return builder;
}

} // namespace supabase
