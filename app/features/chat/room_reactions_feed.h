#pragma once

#include "features/chat/reaction_count.h"

#include "core/stream.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>

namespace supabase {
class RealtimeChannel;
class SupabaseClient;
struct PostgresChangePayload;
} // namespace supabase

// The live reactions of one chat room: one realtime feed of the room's reaction changes serves
// every shown message of the room, instead of a feed per message. A message's rows are read when it
// is first watched (the messages watched in one turn of the event loop in one read, whether or not
// the feed has joined yet) and again after each (re)join of the feed, so that nothing missed
// meanwhile is lost; changes in between come from
// the feed itself, a delete by its row's key alone. Each list is the message's rows in key order,
// grouped as ReactionCount::fromReactionRows groups them. The feed lasts while anything watches.
class RoomReactionsFeed final : public std::enable_shared_from_this<RoomReactionsFeed> {
public:
    // At most this many messages in one read.
    static constexpr int readBatch = 100;

    // The room's feed over `client`, made on first use and shared while it is held.
    static std::shared_ptr<RoomReactionsFeed> of(supabase::SupabaseClient &client, const QString &roomId);
    ~RoomReactionsFeed();
    RoomReactionsFeed(const RoomReactionsFeed &) = delete;
    RoomReactionsFeed &operator=(const RoomReactionsFeed &) = delete;

    // The reactions of one message: the list once its rows are read, then one at each change. The
    // stream holds the feed.
    Stream<QList<ReactionCount>> watch(const QString &messageId);

    const QString &roomId() const { return _roomId; }
    QSet<QString> watchedMessages() const;
    // The room feeds open in this process.
    static int openCount();

private:
    struct Watcher;

    RoomReactionsFeed(supabase::SupabaseClient &client, QString roomId);
    void open();
    void close();
    void add(const std::shared_ptr<Watcher> &watcher);
    void remove(const Watcher *watcher);
    void changed(const supabase::PostgresChangePayload &change);
    void failed(std::exception_ptr error);
    void scheduleRead(const QSet<QString> &messageIds);
    QCoro::Task<> readPending();
    void publish(const QString &messageId);

    QPointer<supabase::SupabaseClient> _client;
    QString _roomId;
    QPointer<supabase::RealtimeChannel> _channel;
    QHash<QString, QList<std::shared_ptr<Watcher>>> _watchers;
    QHash<QString, QMap<QString, QJsonObject>> _rows; // message id -> its rows by key, once read
    QHash<QString, QString> _messageOfRow;            // row key -> message id, for deletes
    QSet<QString> _toRead;
    QSet<QString> _reading;
    QSet<QString> _changedWhileReading;
    bool _readScheduled = false;
    bool _readRunning = false;
};
