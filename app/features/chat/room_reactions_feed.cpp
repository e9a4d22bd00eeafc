#include "features/chat/room_reactions_feed.h"

#include "core/detached.h"
#include "core/log.h"
#include "supabase/backend_error.h"
#include "supabase/realtime_channel.h"
#include "supabase/realtime_client.h"
#include "supabase/supabase_client.h"

#include <QCoreApplication>
#include <QTimer>

using supabase::BackendError;
using supabase::PostgresChangeEvent;
using supabase::PostgresChangePayload;
using supabase::RealtimeSubscribeStatus;
using supabase::SupabaseClient;

namespace {

const QString reactionsTable = QStringLiteral("chat_message_reactions");

QString registryKey(const SupabaseClient &client, const QString &roomId) {
    return QString::number(quintptr(&client), 16) + u':' + roomId;
}

QHash<QString, std::weak_ptr<RoomReactionsFeed>> &registry() {
    static QHash<QString, std::weak_ptr<RoomReactionsFeed>> feeds;
    return feeds;
}

} // namespace

struct RoomReactionsFeed::Watcher {
    QString messageId;
    StreamController<QList<ReactionCount>> out;
};

std::shared_ptr<RoomReactionsFeed> RoomReactionsFeed::of(SupabaseClient &client, const QString &roomId) {
    const QString key = registryKey(client, roomId);
    if (auto feed = registry().value(key).lock())
        return feed;
    std::shared_ptr<RoomReactionsFeed> feed(new RoomReactionsFeed(client, roomId));
    registry().insert(key, feed);
    feed->open();
    return feed;
}

int RoomReactionsFeed::openCount() {
    int open = 0;
    for (const auto &feed : std::as_const(registry()))
        open += feed.expired() ? 0 : 1;
    return open;
}

RoomReactionsFeed::RoomReactionsFeed(SupabaseClient &client, QString roomId)
    : _client(&client), _roomId(std::move(roomId)) {}

RoomReactionsFeed::~RoomReactionsFeed() {
    close();
    for (auto it = registry().begin(); it != registry().end();) {
        if (it->expired())
            it = registry().erase(it);
        else
            ++it;
    }
}

QSet<QString> RoomReactionsFeed::watchedMessages() const {
    QSet<QString> ids;
    for (auto it = _watchers.cbegin(); it != _watchers.cend(); ++it)
        ids.insert(it.key());
    return ids;
}

// --- the feed -------------------------------------------------------------------------------------

void RoomReactionsFeed::open() {
    if (!_client)
        return;
    const std::weak_ptr<RoomReactionsFeed> weak = weak_from_this();
    _channel = _client->channel(QStringLiteral("room-reactions:") + _roomId);
    _channel
        ->onPostgresChanges(PostgresChangeEvent::All, QStringLiteral("public"), reactionsTable,
                            QStringLiteral("chat_id=eq.") + _roomId,
                            [weak](const PostgresChangePayload &change) {
                                if (const auto feed = weak.lock())
                                    feed->changed(change);
                            })
        .subscribe([weak](RealtimeSubscribeStatus status, const QString &error) {
            const auto feed = weak.lock();
            if (!feed)
                return;
            if (status == RealtimeSubscribeStatus::Subscribed) {
                // Whatever changed while the feed was away is read again.
                feed->scheduleRead(feed->watchedMessages());
            } else if (status == RealtimeSubscribeStatus::ChannelError || status == RealtimeSubscribeStatus::TimedOut) {
                feed->failed(std::make_exception_ptr(
                    BackendError(BackendError::Source::Database, 0, QStringLiteral("realtime_error"),
                                 supabase::realtimeSubscribeStatusName(status) +
                                     (error.isEmpty() ? QString() : QStringLiteral(": ") + error))));
            }
        });
}

void RoomReactionsFeed::close() {
    if (_client && _channel)
        runDetached(_client->realtime().removeChannel(_channel));
    _channel = nullptr;
}

void RoomReactionsFeed::changed(const PostgresChangePayload &change) {
    // A delete carries its row's key alone: the message is the one the row was read under.
    const bool deleted = change.eventType == QLatin1String("DELETE");
    const QJsonObject &row = deleted ? change.oldRecord : change.newRecord;
    const QString key = row.value(QStringLiteral("id")).toString();
    if (key.isEmpty())
        return;
    const QString messageId = deleted ? _messageOfRow.value(key) : row.value(QStringLiteral("message_id")).toString();
    if (messageId.isEmpty() || !_watchers.contains(messageId))
        return;
    if (_reading.contains(messageId))
        _changedWhileReading.insert(messageId);
    if (!_rows.contains(messageId))
        return; // its first read is on the way
    if (deleted) {
        _rows[messageId].remove(key);
        _messageOfRow.remove(key);
    } else {
        _rows[messageId].insert(key, row);
        _messageOfRow.insert(key, messageId);
    }
    publish(messageId);
}

void RoomReactionsFeed::failed(std::exception_ptr error) {
    for (const auto &watchers : std::as_const(_watchers))
        for (const auto &watcher : watchers)
            watcher->out.addError(error);
}

// --- watching -------------------------------------------------------------------------------------

Stream<QList<ReactionCount>> RoomReactionsFeed::watch(const QString &messageId) {
    auto watcher = std::make_shared<Watcher>();
    watcher->messageId = messageId;
    const std::shared_ptr<RoomReactionsFeed> self = shared_from_this();
    // Before its listener the hook owns the watcher; afterwards the feed and the cancel hook do.
    watcher->out.setOnListen([self, watcher] { self->add(watcher); });
    const std::weak_ptr<Watcher> weak = watcher;
    watcher->out.setOnCancel([self, weak] {
        if (const auto w = weak.lock())
            self->remove(w.get());
    });
    return watcher->out.stream();
}

void RoomReactionsFeed::add(const std::shared_ptr<Watcher> &watcher) {
    QList<std::shared_ptr<Watcher>> &watchers = _watchers[watcher->messageId];
    watchers.append(watcher);
    if (_rows.contains(watcher->messageId))
        watcher->out.add(ReactionCount::fromReactionRows(_rows.value(watcher->messageId).values()));
    else if (watchers.size() == 1)
        scheduleRead({watcher->messageId});
}

void RoomReactionsFeed::remove(const Watcher *watcher) {
    const auto it = _watchers.find(watcher->messageId);
    if (it == _watchers.end())
        return;
    it->removeIf([watcher](const std::shared_ptr<Watcher> &w) { return w.get() == watcher; });
    if (!it->isEmpty())
        return;
    // Nobody shows the message any more: its rows go.
    const QString messageId = it.key();
    _watchers.erase(it);
    for (const QString &key : _rows.value(messageId).keys())
        _messageOfRow.remove(key);
    _rows.remove(messageId);
    _toRead.remove(messageId);
}

// --- reading --------------------------------------------------------------------------------------

void RoomReactionsFeed::scheduleRead(const QSet<QString> &messageIds) {
    _toRead.unite(messageIds);
    // Read before the feed has joined too, so that the lists show even without live changes; each
    // (re)join reads them again.
    if (_readScheduled || _readRunning || _toRead.isEmpty())
        return;
    _readScheduled = true;
    const std::weak_ptr<RoomReactionsFeed> weak = weak_from_this();
    // The messages shown in this turn of the event loop go in one read.
    QTimer::singleShot(0, QCoreApplication::instance(), [weak] {
        if (const auto feed = weak.lock()) {
            feed->_readScheduled = false;
            runDetached(feed->readPending());
        }
    });
}

QCoro::Task<> RoomReactionsFeed::readPending() {
    const std::shared_ptr<RoomReactionsFeed> self = shared_from_this();
    _readRunning = true;
    while (!_toRead.isEmpty() && _client) {
        QStringList batch;
        for (auto it = _toRead.begin(); it != _toRead.end() && batch.size() < readBatch;) {
            if (_watchers.contains(*it))
                batch.append(*it);
            it = _toRead.erase(it);
        }
        if (batch.isEmpty())
            continue;
        _reading = QSet<QString>(batch.cbegin(), batch.cend());
        _changedWhileReading.clear();
        try {
            const supabase::QueryResult result = co_await _client->from(reactionsTable)
                                                     .select(QStringLiteral("id,message_id,user_id,emoji,chat_id"))
                                                     .inList(QStringLiteral("message_id"), batch)
                                                     .order(QStringLiteral("id"))
                                                     .execute();
            QHash<QString, QMap<QString, QJsonObject>> read;
            for (const QJsonObject &row : result.rows())
                read[row.value(QStringLiteral("message_id")).toString()].insert(
                    row.value(QStringLiteral("id")).toString(), row);
            for (const QString &messageId : std::as_const(batch)) {
                if (!_watchers.contains(messageId))
                    continue;
                for (const QString &key : _rows.value(messageId).keys())
                    _messageOfRow.remove(key);
                const QMap<QString, QJsonObject> rows = read.value(messageId);
                for (auto it = rows.cbegin(); it != rows.cend(); ++it)
                    _messageOfRow.insert(it.key(), messageId);
                _rows.insert(messageId, rows);
                publish(messageId);
            }
        } catch (...) {
            Log::print(QStringLiteral("⚠️ [CHAT_ROOM] Reactions read failed: ") +
                       streamErrorMessage(std::current_exception()));
            const std::exception_ptr error = std::current_exception();
            for (const QString &messageId : std::as_const(batch))
                for (const auto &watcher : _watchers.value(messageId))
                    watcher->out.addError(error);
        }
        // A change that came during the read may be missing from what it answered.
        _toRead.unite(_changedWhileReading);
        _reading.clear();
        _changedWhileReading.clear();
    }
    _readRunning = false;
}

void RoomReactionsFeed::publish(const QString &messageId) {
    const QList<ReactionCount> counts = ReactionCount::fromReactionRows(_rows.value(messageId).values());
    for (const auto &watcher : _watchers.value(messageId))
        watcher->out.add(counts);
}
