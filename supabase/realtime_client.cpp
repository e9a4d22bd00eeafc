#include "supabase/realtime_client.h"

#include "supabase/auth_client.h"

#include <QJsonDocument>
#include <QUrlQuery>

namespace supabase {

RealtimeClient::RealtimeClient(QUrl baseUrl, QString apiKey, AuthClient *auth, QObject *parent)
    : QObject(parent), _baseUrl(std::move(baseUrl)), _apiKey(std::move(apiKey)), _auth(auth), _accessToken(_apiKey) {
    _reconnectTimer.setSingleShot(true);
    connect(&_reconnectTimer, &QTimer::timeout, this, &RealtimeClient::ensureConnected);
    connect(&_heartbeatTimer, &QTimer::timeout, this, &RealtimeClient::heartbeat);
    connect(&_socket, &QWebSocket::connected, this, &RealtimeClient::onConnected);
    // A connection attempt that fails never reaches "connected", so follow the state instead of
    // the disconnected signal.
    connect(&_socket, &QWebSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState)
            onDisconnected();
    });
    connect(&_socket, &QWebSocket::textMessageReceived, this, &RealtimeClient::onMessage);
    if (_auth) {
        connect(_auth, &AuthClient::sessionChanged, this, &RealtimeClient::followSession);
        followSession();
    }
}

RealtimeClient::~RealtimeClient() {
    _closing = true;
    _socket.disconnect(this);
    _reconnectTimer.stop();
    _heartbeatTimer.stop();
    for (const auto &channel : std::exchange(_channels, {}))
        delete channel.data();
    _socket.abort();
}

QUrl RealtimeClient::endpoint() const {
    QUrl url = _baseUrl;
    url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setPath(url.path() + QStringLiteral("/realtime/v1/websocket"));
    url.setQuery(QStringLiteral("vsn=1.0.0"));
    return url;
}

RealtimeChannel *RealtimeClient::channel(const QString &name, RealtimeChannelConfig config) {
    auto *channel = new RealtimeChannel(this, name, std::move(config));
    _channels.append(channel);
    return channel;
}

QList<RealtimeChannel *> RealtimeClient::channels() const {
    QList<RealtimeChannel *> out;
    for (const auto &c : _channels)
        if (c)
            out.append(c.data());
    return out;
}

QCoro::Task<> RealtimeClient::removeChannel(QPointer<RealtimeChannel> channel) {
    if (!channel)
        co_return;
    QPointer<RealtimeClient> self(this);
    co_await channel->unsubscribe();
    delete channel.data();
    if (!self)
        co_return;
    const bool anyLeft = std::any_of(_channels.begin(), _channels.end(), [](const auto &c) { return !c.isNull(); });
    if (!anyLeft) {
        _reconnectTimer.stop();
        _socket.close();
    }
}

QCoro::Task<> RealtimeClient::removeAllChannels() {
    QPointer<RealtimeClient> self(this);
    for (const auto &channel : channels()) {
        co_await removeChannel(channel);
        if (!self)
            co_return;
    }
}

void RealtimeClient::channelGone(RealtimeChannel *channel) {
    _channels.removeIf([channel](const QPointer<RealtimeChannel> &c) { return c.isNull() || c.data() == channel; });
}

QString RealtimeClient::makeRef() {
    return QString::number(++_nextRef);
}

bool RealtimeClient::send(const QJsonObject &message) {
    if (!isConnected())
        return false;
    _socket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    return true;
}

void RealtimeClient::ensureConnected() {
    if (_closing || _socket.state() != QAbstractSocket::UnconnectedState)
        return;
    const bool wanted = std::any_of(_channels.begin(), _channels.end(), [](const auto &c) { return c && c->_wanted; });
    if (!wanted)
        return;
    QUrl url = endpoint();
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("apikey"), _apiKey);
    url.setQuery(query);
    _socket.open(url);
}

void RealtimeClient::onConnected() {
    _reconnectAttempt = 0;
    _pendingHeartbeat.clear();
    _heartbeatTimer.start(_options.heartbeatInterval);
    Q_EMIT connectionChanged(true);
    const auto list = _channels;
    for (const auto &channel : list)
        if (channel && channel->_wanted)
            channel->join();
}

void RealtimeClient::onDisconnected() {
    const bool wasBeating = _heartbeatTimer.isActive();
    _heartbeatTimer.stop();
    _pendingHeartbeat.clear();
    if (wasBeating)
        Q_EMIT connectionChanged(false);
    QPointer<RealtimeClient> self(this);
    const auto list = _channels;
    for (const auto &channel : list) {
        if (channel)
            channel->connectionLost();
        if (!self)
            return;
    }
    if (_closing)
        return;
    const bool wanted = std::any_of(_channels.begin(), _channels.end(), [](const auto &c) { return c && c->_wanted; });
    if (wanted && !_reconnectTimer.isActive())
        _reconnectTimer.start(backoff(_reconnectAttempt++));
}

void RealtimeClient::heartbeat() {
    if (!_pendingHeartbeat.isEmpty()) {
        // The last one went unanswered: the connection is gone even if the socket says otherwise.
        _socket.abort();
        return;
    }
    _pendingHeartbeat = makeRef();
    send(QJsonObject{{QStringLiteral("topic"), QStringLiteral("phoenix")},
                     {QStringLiteral("event"), QStringLiteral("heartbeat")},
                     {QStringLiteral("payload"), QJsonObject()},
                     {QStringLiteral("ref"), _pendingHeartbeat}});
}

void RealtimeClient::onMessage(const QString &text) {
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString topic = message.value(QStringLiteral("topic")).toString();
    const QString event = message.value(QStringLiteral("event")).toString();
    const QJsonValue ref = message.value(QStringLiteral("ref"));
    if (topic == QLatin1String("phoenix")) {
        if (event == QLatin1String("phx_reply") && ref.toString() == _pendingHeartbeat)
            _pendingHeartbeat.clear();
        return;
    }
    const QJsonObject payload = message.value(QStringLiteral("payload")).toObject();
    const QJsonValue joinRef = message.value(QStringLiteral("join_ref"));
    QPointer<RealtimeClient> self(this);
    const auto list = _channels; // a handler may remove channels
    for (const auto &channel : list) {
        if (!channel || channel->topic() != topic)
            continue;
        channel->handle(event, payload, ref, joinRef);
        if (!self)
            return;
    }
}

void RealtimeClient::followSession() {
    const auto session = _auth ? _auth->currentSession() : std::nullopt;
    const QString token = session ? session->accessToken : _apiKey;
    if (token != _accessToken)
        setAccessToken(token);
}

void RealtimeClient::setAccessToken(const QString &token) {
    _accessToken = token.isEmpty() ? _apiKey : token;
    for (const auto &channel : channels())
        channel->sendAccessToken(_accessToken);
}

std::chrono::milliseconds RealtimeClient::backoff(int attempt) const {
    if (_options.reconnectBackoff.empty())
        return std::chrono::milliseconds(1000);
    const auto index = std::min<std::size_t>(std::size_t(std::max(attempt, 0)), _options.reconnectBackoff.size() - 1);
    return _options.reconnectBackoff[index];
}

} // namespace supabase
