#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace supabase {

class RealtimeClient;
template <typename T> struct Flight;

enum class PostgresChangeEvent { All, Insert, Update, Delete };

// One change of a table as a channel delivers it.
struct PostgresChangePayload {
    QString schema;
    QString table;
    QString commitTimestamp;
    QString eventType;     // "INSERT", "UPDATE" or "DELETE"
    QJsonObject newRecord; // the row after an insert or update, as the subscriber may read it
    QJsonObject oldRecord; // update and delete: the old row's primary-key columns
    QJsonValue errors;

    // The map form other clients hand out: "schema", "table", "commit_timestamp", "eventType",
    // "new", "old", "errors".
    QJsonObject toMap() const;
    static PostgresChangePayload fromData(const QJsonObject &data);
};

enum class RealtimeSubscribeStatus { Subscribed, TimedOut, Closed, ChannelError };
QString realtimeSubscribeStatusName(RealtimeSubscribeStatus status);

// The answer to a message sent on a channel.
enum class RealtimeSendStatus { Ok, TimedOut, Error };

struct RealtimeChannelConfig {
    bool broadcastSelf = false; // receive one's own broadcasts
    bool broadcastAck = false;  // have the server confirm each broadcast
    QString presenceKey;        // the key this client is present under; empty: one the server picks
};

// A named channel on the client's one realtime connection: change feeds of tables, broadcast
// between clients and presence. Made by SupabaseClient::channel(name); listeners are added first,
// then subscribe() joins:
//
//     auto *channel = client.channel("public:chat_messages:" + roomId);
//     channel->onPostgresChanges(PostgresChangeEvent::Insert, "public", "chat_messages",
//                                "chat_id=eq." + roomId, [](const PostgresChangePayload &p) { ... })
//         .subscribe([](RealtimeSubscribeStatus s, const QString &error) { ... });
//     ...
//     co_await client.removeChannel(channel);
//
// A filter is "column=op.value" with op eq, neq, lt, lte, gt, gte, or in ("in.(a,b)"). The server
// sends a row only when the session's role and claims may select it; an update is also sent when
// the row leaves the filter; a delete carries the old row's key columns only. The status callback
// hears every change of the channel's state: Subscribed after each (re)join, ChannelError when the
// server refuses it or the connection drops, TimedOut when no answer came, Closed after
// unsubscribe(). A channel that errors or times out joins again by itself, with back-off, once the
// connection is back; presence that was tracked is tracked again. Callbacks run on the UI thread.
class RealtimeChannel final : public QObject {
    Q_OBJECT
public:
    enum class State { Closed, Joining, Joined, Leaving, Errored };

    using ChangeCallback = std::function<void(const PostgresChangePayload &)>;
    // The message as the service sends it: {"type": "broadcast", "event": ..., "payload": {...}}.
    using BroadcastCallback = std::function<void(const QJsonObject &message)>;
    using PresenceCallback =
        std::function<void(const QString &key, const QList<QJsonObject> &current, const QList<QJsonObject> &changed)>;
    using StatusCallback = std::function<void(RealtimeSubscribeStatus status, const QString &error)>;
    using PresenceState = QHash<QString, QList<QJsonObject>>;

    ~RealtimeChannel() override;

    RealtimeChannel &onPostgresChanges(PostgresChangeEvent event, const QString &schema, const QString &table,
                                       const QString &filter, ChangeCallback callback);
    // "*" hears every event.
    RealtimeChannel &onBroadcast(const QString &event, BroadcastCallback callback);
    RealtimeChannel &onPresenceSync(std::function<void()> callback);
    RealtimeChannel &onPresenceJoin(PresenceCallback callback);
    RealtimeChannel &onPresenceLeave(PresenceCallback callback);

    RealtimeChannel &subscribe(StatusCallback callback = {});
    // Leaves the channel (Closed follows); it can be subscribed again.
    QCoro::Task<> unsubscribe();

    // Waits until the channel has joined (or the time-out) before sending.
    QCoro::Task<RealtimeSendStatus> sendBroadcast(const QString &event, const QJsonObject &payload);
    // Present under the channel's key with `meta`; kept across re-joins until untrack().
    QCoro::Task<RealtimeSendStatus> track(const QJsonObject &meta);
    QCoro::Task<RealtimeSendStatus> untrack();
    // Who is present: key -> the metas of each of its connections (each with its "phx_ref").
    PresenceState presenceState() const { return _presence; }

    const QString &name() const { return _name; }
    const QString &topic() const { return _topic; }
    State state() const { return _state; }

Q_SIGNALS:
    void stateChanged(RealtimeChannel::State state);

private:
    friend class RealtimeClient;
    struct ChangeBinding {
        PostgresChangeEvent event;
        QString schema;
        QString table;
        QString filter;
        ChangeCallback callback;
        qint64 serverId = -1;
    };
    struct BroadcastBinding {
        QString event;
        BroadcastCallback callback;
    };
    struct Push {
        QString ref;
        QJsonObject message;
        std::shared_ptr<Flight<QJsonObject>> reply;
    };

    RealtimeChannel(RealtimeClient *client, QString name, RealtimeChannelConfig config);

    // From the client.
    void join();
    void connectionLost();
    void handle(const QString &event, const QJsonObject &payload, const QJsonValue &ref, const QJsonValue &joinRef);
    void sendAccessToken(const QString &token);

    void setState(State state, std::optional<RealtimeSubscribeStatus> status = std::nullopt, const QString &error = {});
    void joined(const QJsonObject &response);
    void failed(RealtimeSubscribeStatus status, const QString &error);
    void scheduleRejoin();
    void sendPending();
    QJsonObject message(const QString &event, const QJsonObject &payload, const QString &ref) const;
    QCoro::Task<RealtimeSendStatus> pushAndWait(QString event, QJsonObject payload);
    void deliverChange(const QJsonObject &payload);
    void deliverBroadcast(const QJsonObject &payload);
    // One key's joins or leaves: the key's metas beside the change, and the metas that changed.
    struct PresenceChange {
        QString key;
        QList<QJsonObject> current;
        QList<QJsonObject> changed;
    };
    void presenceSync(const QJsonObject &state);
    void presenceDiff(const QJsonObject &diff);
    void notifyPresence(const std::vector<PresenceChange> &joined, const std::vector<PresenceChange> &left);

    QPointer<RealtimeClient> _client;
    QString _name;
    QString _topic;
    RealtimeChannelConfig _config;
    State _state = State::Closed;
    bool _wanted = false; // subscribed and not since unsubscribed
    QString _joinRef;
    StatusCallback _statusCallback;
    std::vector<ChangeBinding> _changes;
    std::vector<BroadcastBinding> _broadcasts;
    std::vector<std::function<void()>> _onSync;
    std::vector<PresenceCallback> _onJoin;
    std::vector<PresenceCallback> _onLeave;
    PresenceState _presence;
    std::optional<QJsonObject> _trackedMeta;
    QHash<QString, std::shared_ptr<Flight<QJsonObject>>> _awaiting; // ref -> reply
    std::vector<Push> _pending;                                     // sent once joined
    int _rejoinAttempt = 0;
    QTimer _rejoinTimer;
    QTimer _joinTimer;
};

} // namespace supabase
