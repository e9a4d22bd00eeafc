#include "supabase/realtime_channel.h"

#include "supabase/flight.h"
#include "supabase/realtime_client.h"

#include <QJsonArray>

namespace supabase {

namespace {

QString eventName(PostgresChangeEvent event) {
    switch (event) {
    case PostgresChangeEvent::All:
        return QStringLiteral("*");
    case PostgresChangeEvent::Insert:
        return QStringLiteral("INSERT");
    case PostgresChangeEvent::Update:
        return QStringLiteral("UPDATE");
    case PostgresChangeEvent::Delete:
        return QStringLiteral("DELETE");
    }
    return QStringLiteral("*");
}

bool eventMatches(PostgresChangeEvent event, const QString &type) {
    return event == PostgresChangeEvent::All || eventName(event) == type;
}

QList<QJsonObject> metasOf(const QJsonValue &entry) {
    QList<QJsonObject> metas;
    for (const QJsonValue &m : entry.toObject().value(QStringLiteral("metas")).toArray())
        metas.append(m.toObject());
    return metas;
}

QString refOf(const QJsonObject &meta) {
    return meta.value(QStringLiteral("phx_ref")).toString();
}

bool containsRef(const QList<QJsonObject> &metas, const QString &ref) {
    return std::any_of(metas.begin(), metas.end(), [&](const QJsonObject &m) { return refOf(m) == ref; });
}

RealtimeSendStatus sendStatusOf(const QJsonObject &reply) {
    const QString status = reply.value(QStringLiteral("status")).toString();
    if (status == QLatin1String("ok"))
        return RealtimeSendStatus::Ok;
    if (status == QLatin1String("timeout"))
        return RealtimeSendStatus::TimedOut;
    return RealtimeSendStatus::Error;
}

} // namespace

QJsonObject PostgresChangePayload::toMap() const {
    return QJsonObject{{QStringLiteral("schema"), schema},
                       {QStringLiteral("table"), table},
                       {QStringLiteral("commit_timestamp"), commitTimestamp},
                       {QStringLiteral("eventType"), eventType},
                       {QStringLiteral("new"), newRecord},
                       {QStringLiteral("old"), oldRecord},
                       {QStringLiteral("errors"), errors}};
}

PostgresChangePayload PostgresChangePayload::fromData(const QJsonObject &data) {
    PostgresChangePayload p;
    p.schema = data.value(QStringLiteral("schema")).toString();
    p.table = data.value(QStringLiteral("table")).toString();
    p.commitTimestamp = data.value(QStringLiteral("commit_timestamp")).toString();
    p.eventType = data.value(QStringLiteral("type")).toString();
    p.newRecord = data.value(QStringLiteral("record")).toObject();
    p.oldRecord = data.value(QStringLiteral("old_record")).toObject();
    p.errors = data.value(QStringLiteral("errors"));
    return p;
}

QString realtimeSubscribeStatusName(RealtimeSubscribeStatus status) {
    switch (status) {
    case RealtimeSubscribeStatus::Subscribed:
        return QStringLiteral("SUBSCRIBED");
    case RealtimeSubscribeStatus::TimedOut:
        return QStringLiteral("TIMED_OUT");
    case RealtimeSubscribeStatus::Closed:
        return QStringLiteral("CLOSED");
    case RealtimeSubscribeStatus::ChannelError:
        return QStringLiteral("CHANNEL_ERROR");
    }
    return {};
}

RealtimeChannel::RealtimeChannel(RealtimeClient *client, QString name, RealtimeChannelConfig config)
    : QObject(client)
    , _client(client)
    , _name(std::move(name))
    , _topic(QStringLiteral("realtime:") + _name)
    , _config(std::move(config)) {
    _joinTimer.setSingleShot(true);
    _rejoinTimer.setSingleShot(true);
    connect(&_joinTimer, &QTimer::timeout, this, [this] {
        if (_state == State::Joining)
            failed(RealtimeSubscribeStatus::TimedOut, QStringLiteral("no answer to the join"));
    });
    connect(&_rejoinTimer, &QTimer::timeout, this, [this] {
        if (_wanted && _state != State::Joined)
            join();
    });
}

RealtimeChannel::~RealtimeChannel() {
    // Leaving is best effort here; removeChannel() waits for the answer.
    if (_client && _state == State::Joined)
        _client->send(message(QStringLiteral("phx_leave"), {}, _client->makeRef()));
    if (_client)
        _client->channelGone(this);
    // Waiters resume right here; they find nothing of this channel left to touch.
    _pending.clear();
    const auto awaiting = std::exchange(_awaiting, {});
    for (const auto &flight : awaiting)
        if (!flight->hasLanded)
            flight->land(QJsonObject{{QStringLiteral("status"), QStringLiteral("error")}});
}

RealtimeChannel &RealtimeChannel::onPostgresChanges(PostgresChangeEvent event, const QString &schema,
                                                    const QString &table, const QString &filter,
                                                    ChangeCallback callback) {
    _changes.push_back(
        ChangeBinding{event, schema.isEmpty() ? QStringLiteral("public") : schema, table, filter, std::move(callback)});
    return *this;
}

RealtimeChannel &RealtimeChannel::onBroadcast(const QString &event, BroadcastCallback callback) {
    _broadcasts.push_back(BroadcastBinding{event, std::move(callback)});
    return *this;
}

RealtimeChannel &RealtimeChannel::onPresenceSync(std::function<void()> callback) {
    _onSync.push_back(std::move(callback));
    return *this;
}

RealtimeChannel &RealtimeChannel::onPresenceJoin(PresenceCallback callback) {
    _onJoin.push_back(std::move(callback));
    return *this;
}

RealtimeChannel &RealtimeChannel::onPresenceLeave(PresenceCallback callback) {
    _onLeave.push_back(std::move(callback));
    return *this;
}

RealtimeChannel &RealtimeChannel::subscribe(StatusCallback callback) {
    if (callback)
        _statusCallback = std::move(callback);
    if (_wanted)
        return *this;
    _wanted = true;
    _rejoinAttempt = 0;
    join();
    return *this;
}

QJsonObject RealtimeChannel::message(const QString &event, const QJsonObject &payload, const QString &ref) const {
    return QJsonObject{{QStringLiteral("topic"), _topic},
                       {QStringLiteral("event"), event},
                       {QStringLiteral("payload"), payload},
                       {QStringLiteral("ref"), ref},
                       {QStringLiteral("join_ref"), _joinRef.isEmpty() ? QJsonValue() : QJsonValue(_joinRef)}};
}

void RealtimeChannel::join() {
    if (!_client || !_wanted)
        return;
    _rejoinTimer.stop();
    if (!_client->isConnected()) {
        // The client joins every wanted channel once its socket is open.
        if (_state != State::Joining)
            setState(State::Joining);
        _client->ensureConnected();
        return;
    }
    QJsonArray changes;
    for (const auto &b : _changes) {
        QJsonObject entry{{QStringLiteral("event"), eventName(b.event)}, {QStringLiteral("schema"), b.schema}};
        if (!b.table.isEmpty())
            entry.insert(QStringLiteral("table"), b.table);
        if (!b.filter.isEmpty())
            entry.insert(QStringLiteral("filter"), b.filter);
        changes.append(entry);
    }
    const QJsonObject config{{QStringLiteral("broadcast"), QJsonObject{{QStringLiteral("self"), _config.broadcastSelf},
                                                                       {QStringLiteral("ack"), _config.broadcastAck}}},
                             {QStringLiteral("presence"), QJsonObject{{QStringLiteral("key"), _config.presenceKey}}},
                             {QStringLiteral("postgres_changes"), changes},
                             {QStringLiteral("private"), false}};
    _joinRef = _client->makeRef();
    const QJsonObject payload{{QStringLiteral("config"), config},
                              {QStringLiteral("access_token"), _client->accessToken()}};
    setState(State::Joining);
    _client->send(message(QStringLiteral("phx_join"), payload, _joinRef));
    _joinTimer.start(_client->options().timeout);
}

void RealtimeChannel::connectionLost() {
    _joinTimer.stop();
    if (_wanted && (_state == State::Joined || _state == State::Joining))
        setState(State::Errored, RealtimeSubscribeStatus::ChannelError, QStringLiteral("connection lost"));
    else if (_state == State::Leaving)
        setState(State::Closed, RealtimeSubscribeStatus::Closed);
}

void RealtimeChannel::sendAccessToken(const QString &token) {
    if (_state == State::Joined && _client)
        _client->send(
            message(QStringLiteral("access_token"), {{QStringLiteral("access_token"), token}}, _client->makeRef()));
}

void RealtimeChannel::setState(State state, std::optional<RealtimeSubscribeStatus> status, const QString &error) {
    const bool changed = _state != state;
    _state = state;
    if (changed)
        Q_EMIT stateChanged(state);
    if (status && _statusCallback) {
        auto callback = _statusCallback; // it may unsubscribe or remove the channel
        callback(*status, error);
    }
}

void RealtimeChannel::joined(const QJsonObject &response) {
    const QJsonArray told = response.value(QStringLiteral("postgres_changes")).toArray();
    for (std::size_t i = 0; i < _changes.size(); ++i)
        _changes[i].serverId = qsizetype(i) < told.size()
                                   ? told.at(qsizetype(i)).toObject().value(QStringLiteral("id")).toInteger(-1)
                                   : -1;
    _rejoinAttempt = 0;
    QPointer<RealtimeChannel> self(this);
    setState(State::Joined, RealtimeSubscribeStatus::Subscribed);
    if (!self || _state != State::Joined)
        return;
    const bool presencePending = std::any_of(_pending.begin(), _pending.end(), [](const Push &p) {
        return p.message.value(QStringLiteral("event")).toString() == QLatin1String("presence");
    });
    if (_trackedMeta && !presencePending && _client)
        _client->send(message(QStringLiteral("presence"),
                              {{QStringLiteral("type"), QStringLiteral("presence")},
                               {QStringLiteral("event"), QStringLiteral("track")},
                               {QStringLiteral("payload"), *_trackedMeta}},
                              _client->makeRef()));
    sendPending();
}

void RealtimeChannel::failed(RealtimeSubscribeStatus status, const QString &error) {
    _joinTimer.stop();
    QPointer<RealtimeChannel> self(this);
    setState(State::Errored, status, error);
    if (self)
        scheduleRejoin();
}

void RealtimeChannel::scheduleRejoin() {
    if (!_wanted || !_client)
        return;
    _rejoinTimer.start(_client->backoff(_rejoinAttempt++));
}

void RealtimeChannel::sendPending() {
    auto pending = std::exchange(_pending, {});
    for (auto &p : pending) {
        p.message.insert(QStringLiteral("join_ref"), _joinRef);
        if (_client)
            _client->send(p.message);
    }
}

void RealtimeChannel::handle(const QString &event, const QJsonObject &payload, const QJsonValue &ref,
                             const QJsonValue &joinRef) {
    // Messages of an earlier join of this topic are stale.
    if (!joinRef.isNull() && !joinRef.isUndefined() && joinRef.toString() != _joinRef)
        return;
    const QString refText = ref.toString();
    if (event == QLatin1String("phx_reply")) {
        if (_state == State::Joining && refText == _joinRef) {
            _joinTimer.stop();
            const QJsonObject response = payload.value(QStringLiteral("response")).toObject();
            if (payload.value(QStringLiteral("status")).toString() == QLatin1String("ok"))
                joined(response);
            else
                failed(RealtimeSubscribeStatus::ChannelError, response.value(QStringLiteral("reason")).toString());
        } else if (auto flight = _awaiting.take(refText); flight && !flight->hasLanded) {
            flight->land(payload);
        }
        return;
    }
    if (event == QLatin1String("phx_close")) {
        if (_state == State::Leaving)
            return; // unsubscribe() ends it
        if (_wanted && _state == State::Joined)
            failed(RealtimeSubscribeStatus::ChannelError, QStringLiteral("closed by the server"));
        return;
    }
    if (event == QLatin1String("phx_error")) {
        if (_wanted)
            failed(RealtimeSubscribeStatus::ChannelError, QStringLiteral("channel error"));
        return;
    }
    if (_state != State::Joined)
        return;
    if (event == QLatin1String("system")) {
        if (payload.value(QStringLiteral("status")).toString() == QLatin1String("error") && _wanted)
            failed(RealtimeSubscribeStatus::ChannelError, payload.value(QStringLiteral("message")).toString());
    } else if (event == QLatin1String("postgres_changes")) {
        deliverChange(payload);
    } else if (event == QLatin1String("broadcast")) {
        deliverBroadcast(payload);
    } else if (event == QLatin1String("presence_state")) {
        presenceSync(payload);
    } else if (event == QLatin1String("presence_diff")) {
        presenceDiff(payload);
    }
}

void RealtimeChannel::deliverChange(const QJsonObject &payload) {
    const QJsonObject data = payload.value(QStringLiteral("data")).toObject();
    const QJsonArray ids = payload.value(QStringLiteral("ids")).toArray();
    const PostgresChangePayload change = PostgresChangePayload::fromData(data);
    QPointer<RealtimeChannel> self(this);
    const auto bindings = _changes; // a callback may add listeners or remove the channel
    for (const auto &b : bindings) {
        const bool matches = b.serverId >= 0
                                 ? std::any_of(ids.begin(), ids.end(),
                                               [&](const QJsonValue &id) { return id.toInteger() == b.serverId; })
                                 : eventMatches(b.event, change.eventType) && b.table == change.table;
        if (!matches || !b.callback)
            continue;
        b.callback(change);
        if (!self || _state != State::Joined)
            return;
    }
}

void RealtimeChannel::deliverBroadcast(const QJsonObject &payload) {
    const QString event = payload.value(QStringLiteral("event")).toString();
    QPointer<RealtimeChannel> self(this);
    const auto bindings = _broadcasts;
    for (const auto &b : bindings) {
        if ((b.event == event || b.event == QLatin1String("*")) && b.callback) {
            b.callback(payload);
            if (!self)
                return;
        }
    }
}

void RealtimeChannel::presenceSync(const QJsonObject &state) {
    PresenceState next;
    for (auto it = state.begin(); it != state.end(); ++it)
        next.insert(it.key(), metasOf(it.value()));
    const PresenceState previous = std::exchange(_presence, next);
    // The metas of one side whose refs the other side lacks.
    const auto missingFrom = [](const QList<QJsonObject> &metas, const QList<QJsonObject> &other) {
        QList<QJsonObject> out;
        for (const auto &m : metas)
            if (!containsRef(other, refOf(m)))
                out.append(m);
        return out;
    };
    std::vector<PresenceChange> joined, left;
    for (auto it = next.begin(); it != next.end(); ++it) {
        const QList<QJsonObject> before = previous.value(it.key());
        if (auto metas = missingFrom(it.value(), before); !metas.isEmpty())
            joined.push_back({it.key(), before, std::move(metas)});
    }
    for (auto it = previous.begin(); it != previous.end(); ++it) {
        const QList<QJsonObject> now = next.value(it.key());
        if (auto metas = missingFrom(it.value(), now); !metas.isEmpty())
            left.push_back({it.key(), now, std::move(metas)});
    }
    notifyPresence(joined, left);
}

void RealtimeChannel::presenceDiff(const QJsonObject &diff) {
    PresenceState next = _presence;
    const QJsonObject joins = diff.value(QStringLiteral("joins")).toObject();
    const QJsonObject leaves = diff.value(QStringLiteral("leaves")).toObject();
    std::vector<PresenceChange> joined, left;
    for (auto it = joins.begin(); it != joins.end(); ++it) {
        const QList<QJsonObject> metas = metasOf(it.value());
        joined.push_back({it.key(), next.value(it.key()), metas});
        next[it.key()].append(metas);
    }
    for (auto it = leaves.begin(); it != leaves.end(); ++it) {
        const QList<QJsonObject> metas = metasOf(it.value());
        QList<QJsonObject> &current = next[it.key()];
        current.erase(std::remove_if(current.begin(), current.end(),
                                     [&](const QJsonObject &m) { return containsRef(metas, refOf(m)); }),
                      current.end());
        left.push_back({it.key(), current, metas});
        if (current.isEmpty())
            next.remove(it.key());
    }
    _presence = next;
    notifyPresence(joined, left);
}

void RealtimeChannel::notifyPresence(const std::vector<PresenceChange> &joined,
                                     const std::vector<PresenceChange> &left) {
    // A callback may remove the channel: stop as soon as it is gone.
    QPointer<RealtimeChannel> self(this);
    for (const auto &c : joined)
        for (const auto &cb : std::vector(_onJoin)) {
            cb(c.key, c.current, c.changed);
            if (!self)
                return;
        }
    for (const auto &c : left)
        for (const auto &cb : std::vector(_onLeave)) {
            cb(c.key, c.current, c.changed);
            if (!self)
                return;
        }
    for (const auto &cb : std::vector(_onSync)) {
        cb();
        if (!self)
            return;
    }
}

QCoro::Task<RealtimeSendStatus> RealtimeChannel::pushAndWait(QString event, QJsonObject payload) {
    if (!_client)
        co_return RealtimeSendStatus::Error;
    auto flight = std::make_shared<Flight<QJsonObject>>();
    const QString ref = _client->makeRef();
    Push push{ref, message(event, payload, ref), flight};
    _awaiting.insert(ref, flight);
    const bool now = _state == State::Joined || event == QLatin1String("phx_leave");
    if (!now || !_client->send(push.message))
        _pending.push_back(push);
    QTimer::singleShot(_client->options().timeout, &flight->signal, [f = flight.get()] {
        if (!f->hasLanded)
            f->land(QJsonObject{{QStringLiteral("status"), QStringLiteral("timeout")}});
    });
    QPointer<RealtimeChannel> self(this);
    const QJsonObject reply = co_await awaitFlight(flight);
    if (self) {
        _awaiting.remove(ref);
        std::erase_if(_pending, [&](const Push &p) { return p.ref == ref; });
    }
    co_return sendStatusOf(reply);
}

QCoro::Task<RealtimeSendStatus> RealtimeChannel::sendBroadcast(const QString &event, const QJsonObject &payload) {
    QJsonObject body;
    body.insert(QStringLiteral("type"), QStringLiteral("broadcast"));
    body.insert(QStringLiteral("event"), event);
    body.insert(QStringLiteral("payload"), payload);
    if (_config.broadcastAck)
        co_return co_await pushAndWait(QStringLiteral("broadcast"), body);
    // The service answers a broadcast only when asked to acknowledge it.
    if (!_client)
        co_return RealtimeSendStatus::Error;
    const QString ref = _client->makeRef();
    const QJsonObject sent = message(QStringLiteral("broadcast"), body, ref);
    if (_state != State::Joined || !_client->send(sent))
        _pending.push_back(Push{ref, sent, {}});
    co_return RealtimeSendStatus::Ok;
}

// Payloads are built before co_await: GCC 12 miscompiles braced lists inside a coroutine's await.
QCoro::Task<RealtimeSendStatus> RealtimeChannel::track(const QJsonObject &meta) {
    _trackedMeta = meta;
    QJsonObject body;
    body.insert(QStringLiteral("type"), QStringLiteral("presence"));
    body.insert(QStringLiteral("event"), QStringLiteral("track"));
    body.insert(QStringLiteral("payload"), meta);
    co_return co_await pushAndWait(QStringLiteral("presence"), body);
}

QCoro::Task<RealtimeSendStatus> RealtimeChannel::untrack() {
    _trackedMeta.reset();
    QJsonObject body;
    body.insert(QStringLiteral("type"), QStringLiteral("presence"));
    body.insert(QStringLiteral("event"), QStringLiteral("untrack"));
    co_return co_await pushAndWait(QStringLiteral("presence"), body);
}

QCoro::Task<> RealtimeChannel::unsubscribe() {
    _wanted = false;
    _rejoinTimer.stop();
    _joinTimer.stop();
    QPointer<RealtimeChannel> self(this);
    if ((_state == State::Joined || _state == State::Joining) && _client && _client->isConnected()) {
        setState(State::Leaving);
        co_await pushAndWait(QStringLiteral("phx_leave"), QJsonObject());
        if (!self)
            co_return;
    }
    _pending.clear();
    _presence.clear();
    if (_state != State::Closed)
        setState(State::Closed, RealtimeSubscribeStatus::Closed);
}

} // namespace supabase
