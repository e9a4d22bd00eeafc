#pragma once

#include "supabase/realtime_channel.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <chrono>
#include <vector>

namespace supabase {

class AuthClient;

struct RealtimeOptions {
    std::chrono::milliseconds heartbeatInterval{25000};
    // How long a join or a sent message waits for the server's answer.
    std::chrono::milliseconds timeout{10000};
    // Waits before reconnecting and before joining again, one after another; the last repeats.
    std::vector<std::chrono::milliseconds> reconnectBackoff{
        std::chrono::milliseconds(1000), std::chrono::milliseconds(2000), std::chrono::milliseconds(5000),
        std::chrono::milliseconds(10000)};
};

// The client's one realtime connection, /realtime/v1/websocket with the public key, speaking the
// service's Phoenix channel protocol (serializer 1.0.0). Reached as SupabaseClient::realtime();
// most code only needs SupabaseClient::channel() and removeChannel().
//
// The socket opens when the first channel subscribes and closes when the last one is removed. It
// sends a heartbeat every interval; one left unanswered until the next counts as a dead
// connection. A connection that drops is opened again with back-off, and its channels join again.
// Channels join with the session's access token (the public key when signed out) and get every
// renewed token, since the client follows AuthClient::sessionChanged.
class RealtimeClient final : public QObject {
    Q_OBJECT
public:
    RealtimeClient(QUrl baseUrl, QString apiKey, AuthClient *auth, QObject *parent = nullptr);
    ~RealtimeClient() override;

    // A new channel (topic "realtime:" + name); subscribe() it after adding listeners.
    RealtimeChannel *channel(const QString &name, RealtimeChannelConfig config = {});
    // Leaves and deletes the channel.
    QCoro::Task<> removeChannel(QPointer<RealtimeChannel> channel);
    QCoro::Task<> removeAllChannels();
    QList<RealtimeChannel *> channels() const;

    void setOptions(RealtimeOptions options) { _options = std::move(options); }
    const RealtimeOptions &options() const { return _options; }
    bool isConnected() const { return _socket.state() == QAbstractSocket::ConnectedState; }
    // The token channels join with. Follows the session by itself; set it to override.
    void setAccessToken(const QString &token);
    const QString &accessToken() const { return _accessToken; }
    // The socket's address, without the key.
    QUrl endpoint() const;

Q_SIGNALS:
    void connectionChanged(bool connected);

private:
    friend class RealtimeChannel;

    QString makeRef();
    // Sends now when connected; otherwise the channel will send again once joined.
    bool send(const QJsonObject &message);
    void ensureConnected();
    void onConnected();
    void onDisconnected();
    void onMessage(const QString &text);
    void heartbeat();
    void followSession();
    void channelGone(RealtimeChannel *channel);
    std::chrono::milliseconds backoff(int attempt) const;

    QUrl _baseUrl;
    QString _apiKey;
    QPointer<AuthClient> _auth;
    RealtimeOptions _options;
    QString _accessToken;
    QWebSocket _socket;
    QTimer _heartbeatTimer;
    QTimer _reconnectTimer;
    QString _pendingHeartbeat;
    int _reconnectAttempt = 0;
    quint64 _nextRef = 0;
    bool _closing = false;
    QList<QPointer<RealtimeChannel>> _channels;
};

} // namespace supabase
