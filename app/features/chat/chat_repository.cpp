#include "features/chat/chat_repository.h"

#include "features/chat/chat_error.h"
#include "features/chat/room_reactions_feed.h"

#include "core/clock.h"
#include "core/detached.h"
#include "core/log.h"
#include "supabase/supabase_client.h"

#include <QJsonArray>

#include <algorithm>
#include <memory>

using supabase::BackendError;
using supabase::Order;
using supabase::PostgresChangeEvent;
using supabase::PostgresChangePayload;
using supabase::QueryResult;
using supabase::RealtimeChannel;
using supabase::SupabaseClient;

namespace {

const QString messagesView = QStringLiteral("chat_messages_v");
const QString messagesTable = QStringLiteral("chat_messages");
const QString reactionsTable = QStringLiteral("chat_message_reactions");

SupabaseClient &live(const QPointer<SupabaseClient> &client) {
    if (!client)
        throw BackendError::network(BackendError::Source::Database, QStringLiteral("the back-end client is gone"));
    return *client;
}

QString errorText(std::exception_ptr error) {
    return streamErrorMessage(error);
}

// The Polish sentence of a failed write, with the cause; keeps the back end's error for callers.
[[noreturn]] void raiseChatError(const QString &sentence, std::exception_ptr cause) {
    std::optional<BackendError> backend;
    try {
        std::rethrow_exception(cause);
    } catch (const BackendError &e) {
        backend = e;
    } catch (...) {
    }
    throw ChatError(sentence + errorText(cause), backend);
}

QList<ChatMessage> oldestFirst(const QList<QJsonObject> &rows) {
    QList<ChatMessage> messages;
    messages.reserve(rows.size());
    for (const QJsonObject &row : rows)
        messages.append(ChatMessage::fromMap(row));
    std::stable_sort(messages.begin(), messages.end(),
                     [](const ChatMessage &a, const ChatMessage &b) { return a.createdAt < b.createdAt; });
    return messages;
}

std::optional<QJsonObject> firstObject(const QJsonObject &payload, std::initializer_list<const char *> keys) {
    for (const char *key : keys) {
        const QJsonValue v = payload.value(QLatin1String(key));
        if (v.isObject())
            return v.toObject();
    }
    return std::nullopt;
}

QCoro::Task<ChatMessage> readFromView(QPointer<SupabaseClient> client, QString id) {
    const QueryResult result =
        co_await live(client).from(messagesView).select().eq(QStringLiteral("id"), id).single().execute();
    co_return ChatMessage::fromMap(result.row().value_or(QJsonObject{}));
}

// The message that `userId` stored under the send key, none when there is none.
QCoro::Task<std::optional<ChatMessage>> findStored(QPointer<SupabaseClient> client, QString userId, QString clientId) {
    const QueryResult found = co_await live(client)
                                  .from(messagesTable)
                                  .select(QStringLiteral("id"))
                                  .eq(QStringLiteral("user_id"), userId)
                                  .eq(QStringLiteral("client_id"), clientId)
                                  .maybeSingle()
                                  .execute();
    const auto row = found.row();
    if (!row)
        co_return std::nullopt;
    co_return co_await readFromView(client, row->value(QStringLiteral("id")).toString());
}

// The message an earlier try of this send stored, when the insert found its key taken.
QCoro::Task<ChatMessage> storedByEarlierTry(QPointer<SupabaseClient> client, QString userId, QString clientId) {
    const std::optional<ChatMessage> stored = co_await findStored(client, userId, clientId);
    if (!stored)
        throw BackendError::network(BackendError::Source::Database,
                                    QStringLiteral("the stored message could not be read back"));
    co_return *stored;
}

// The listeners' reading of one change; shared by the room's channel and by readChange.
QCoro::Task<std::optional<RealtimeMessage>> readChangeWith(QPointer<SupabaseClient> client, QString op,
                                                           QJsonObject payload, QString chatId) {
    RealtimeMessage event;
    event.raw = payload;
    event.raw.insert(QStringLiteral("eventType"), op);
    if (op == QLatin1String("INSERT") || op == QLatin1String("UPDATE")) {
        const auto row = op == QLatin1String("INSERT")
                             ? firstObject(payload, {"new", "newRecord", "record", "new_record"})
                             : firstObject(payload, {"new", "newRecord", "record"});
        if (!row)
            co_return std::nullopt;
        const QJsonValue id = row->value(QStringLiteral("id"));
        const QJsonValue room = row->value(QStringLiteral("chat_id"));
        if (!id.isString() || !room.isString() || room.toString() != chatId)
            co_return std::nullopt;
        try {
            event.newMessage = co_await readFromView(client, id.toString());
        } catch (...) {
            co_return std::nullopt;
        }
        co_return event;
    }
    if (op != QLatin1String("DELETE"))
        co_return std::nullopt;

    const auto old = firstObject(payload, {"old", "oldRecord", "old_record"});
    if (!old)
        co_return event;
    const QJsonValue room = old->value(QStringLiteral("chat_id"));
    if (!room.isUndefined() && !room.isNull() && room.toString() != chatId)
        co_return std::nullopt;
    // A deleted row is gone from the view, and a delete reaches every open room whatever its room: the
    // old row's key (all a delete carries under the row policies) is what the listeners remove by.
    const QJsonValue content = old->value(QStringLiteral("content"));
    const QJsonValue type = old->value(QStringLiteral("message_type"));
    const QJsonObject oldRow{
        {QStringLiteral("id"), old->value(QStringLiteral("id"))},
        {QStringLiteral("chat_id"), old->value(QStringLiteral("chat_id"))},
        {QStringLiteral("user_id"), old->value(QStringLiteral("user_id"))},
        {QStringLiteral("content"), content.isNull() || content.isUndefined() ? QJsonValue(QString()) : content},
        {QStringLiteral("created_at"), old->value(QStringLiteral("created_at"))},
        {QStringLiteral("image_url"), old->value(QStringLiteral("image_url"))},
        {QStringLiteral("message_type"),
         type.isNull() || type.isUndefined() ? QJsonValue(QStringLiteral("text")) : type},
    };
    try {
        event.oldMessage = ChatMessage::fromMap(oldRow);
    } catch (...) {
    }
    co_return event;
}

struct RealtimeState {
    QPointer<SupabaseClient> client;
    QString chatId;
    StreamController<RealtimeMessage> controller = StreamController<RealtimeMessage>::broadcastController();
    QPointer<RealtimeChannel> channel;
    bool open = true;
};

QCoro::Task<> deliverChange(std::weak_ptr<RealtimeState> weak, QPointer<SupabaseClient> client, QString op,
                            QJsonObject payload, QString chatId) {
    const auto event = co_await readChangeWith(client, op, payload, chatId);
    const auto state = weak.lock();
    if (event && state && state->open)
        state->controller.add(*event);
}

} // namespace

ChatRepository::ChatRepository(SupabaseClient &client) : _client(&client) {}

QCoro::Task<QList<ChatRoom>> ChatRepository::fetchRoomsByLanguage(QString language) {
    const QPointer<SupabaseClient> client = _client;
    try {
        const QueryResult result = co_await live(client)
                                       .from(QStringLiteral("chats"))
                                       .select()
                                       .eq(QStringLiteral("is_archived"), false)
                                       .eq(QStringLiteral("language"), language)
                                       .order(QStringLiteral("type"), Order::Desc)
                                       .order(QStringLiteral("created_at"), Order::Desc)
                                       .execute();
        QList<ChatRoom> rooms;
        for (const QJsonObject &row : result.rows())
            rooms.append(ChatRoom::fromMap(row));
        co_return rooms;
    } catch (...) {
        raiseChatError(QStringLiteral("Błąd pobierania pokoi: "), std::current_exception());
    }
}

QCoro::Task<QList<ChatMessage>> ChatRepository::readPage(QString chatId, std::optional<QDateTime> before,
                                                         std::optional<QDateTime> after, int limit, bool oldestOfRange,
                                                         bool fromAfter) {
    const QPointer<SupabaseClient> client = _client;
    std::exception_ptr failure;
    try {
        auto query = live(client).from(messagesView).select().eq(QStringLiteral("chat_id"), chatId);
        if (before)
            query.lt(QStringLiteral("created_at"), *before);
        if (after && fromAfter)
            query.gte(QStringLiteral("created_at"), *after);
        else if (after)
            query.gt(QStringLiteral("created_at"), *after);
        const QueryResult result =
            co_await query.order(QStringLiteral("created_at"), oldestOfRange ? Order::Asc : Order::Desc)
                .limit(limit)
                .execute();
        co_return oldestFirst(result.rows());
    } catch (...) {
        failure = std::current_exception();
    }
    Log::print(QStringLiteral("⚠️ [CHAT_ROOM] Message page read failed: ") + errorText(failure));
    throw BackendError::of(failure, BackendError::Source::Database);
}

QCoro::Task<QList<ChatMessage>> ChatRepository::fetchInitial(QString chatId) {
    return readPage(std::move(chatId), std::nullopt, std::nullopt, initialPageSize);
}

QCoro::Task<QList<ChatMessage>> ChatRepository::fetchOlder(QDateTime before, QString chatId) {
    return readPage(std::move(chatId), before, std::nullopt, pageSize);
}

QCoro::Task<QList<ChatMessage>> ChatRepository::fetchNewest(QString chatId, std::optional<QDateTime> after) {
    return readPage(std::move(chatId), std::nullopt, after, pageSize);
}

QCoro::Task<QList<ChatMessage>> ChatRepository::fetchFrom(QString chatId, QDateTime from, int limit) {
    return readPage(std::move(chatId), std::nullopt, from, limit, true, true);
}

Stream<QList<ChatMessage>> ChatRepository::streamMessages(const QString &chatId) {
    return live(_client)
        .from(messagesView)
        .stream({QStringLiteral("id")})
        .eq(QStringLiteral("chat_id"), chatId)
        .order(QStringLiteral("created_at"))
        .changesFrom(messagesTable)
        .stream()
        .map([](const QList<QJsonObject> &rows) {
            QList<ChatMessage> messages;
            for (const QJsonObject &row : rows)
                messages.append(ChatMessage::fromMap(row));
            return messages;
        });
}

Stream<RealtimeMessage> ChatRepository::realtimeChanges(const QString &chatId) {
    auto state = std::make_shared<RealtimeState>();
    state->client = _client;
    state->chatId = chatId;
    std::weak_ptr<RealtimeState> weak = state;
    const Stream<RealtimeMessage> stream = state->controller.stream();
    SupabaseClient &client = live(_client);
    state->channel = client.channel(QStringLiteral("public:chat_messages:") + chatId);
    const QString filter = QStringLiteral("chat_id=eq.") + chatId;
    const std::pair<PostgresChangeEvent, QString> listeners[] = {
        {PostgresChangeEvent::Insert, QStringLiteral("INSERT")},
        {PostgresChangeEvent::Update, QStringLiteral("UPDATE")},
        {PostgresChangeEvent::Delete, QStringLiteral("DELETE")},
    };
    for (const auto &[event, op] : listeners) {
        state->channel->onPostgresChanges(
            event, QStringLiteral("public"), messagesTable, filter, [weak, op](const PostgresChangePayload &payload) {
                const auto s = weak.lock();
                if (!s || !s->open)
                    return;
                runDetached(deliverChange(weak, s->client, op, payload.toMap(), s->chatId));
            });
    }
    state->channel->subscribe();
    // The listeners hold the state weakly; the cancel hook owns it until the last listener goes,
    // then lets it go with the channel.
    state->controller.setOnCancel([state] {
        if (!state->open)
            return;
        state->open = false;
        if (state->client && state->channel)
            runDetached(state->client->removeChannel(state->channel));
        state->controller.setOnCancel({});
    });
    return stream;
}

QCoro::Task<std::optional<RealtimeMessage>> ChatRepository::readChange(QString op, QJsonObject payload,
                                                                       QString chatId) {
    return readChangeWith(_client, std::move(op), std::move(payload), std::move(chatId));
}

QCoro::Task<std::optional<QString>> ChatRepository::insertOnce(QJsonObject row, std::optional<QString> clientId) {
    const QPointer<SupabaseClient> client = _client;
    if (!clientId) {
        const QueryResult inserted =
            co_await live(client).from(messagesTable).insert(row).select(QStringLiteral("id")).single().execute();
        co_return inserted.row().value_or(QJsonObject{}).value(QStringLiteral("id")).toString();
    }
    row.insert(QStringLiteral("client_id"), *clientId);
    // A key stored before (the answer of the first try was lost) inserts nothing.
    const QueryResult inserted = co_await live(client)
                                     .from(messagesTable)
                                     .upsert(row, QStringLiteral("user_id,client_id"), true)
                                     .select(QStringLiteral("id"))
                                     .execute();
    const QList<QJsonObject> rows = inserted.rows();
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return rows.first().value(QStringLiteral("id")).toString();
}

QCoro::Task<std::optional<ChatMessage>> ChatRepository::findSent(QString userId, QString clientId) {
    try {
        co_return co_await findStored(_client, userId, clientId);
    } catch (...) {
        raiseChatError(QStringLiteral("Błąd wysyłania wiadomości: "), std::current_exception());
    }
}

QCoro::Task<ChatMessage> ChatRepository::sendMessage(QString chatId, QString content, QString userId,
                                                     std::optional<QString> replyToMessageId,
                                                     std::optional<QString> clientId) {
    const QPointer<SupabaseClient> client = _client;
    try {
        QJsonObject row{{QStringLiteral("chat_id"), chatId},
                        {QStringLiteral("user_id"), userId},
                        {QStringLiteral("content"), content}};
        if (replyToMessageId)
            row.insert(QStringLiteral("reply_to_message_id"), *replyToMessageId);
        const std::optional<QString> newId = co_await insertOnce(row, clientId);
        // Stored by an earlier try of this send: that message is the answer.
        if (!newId)
            co_return co_await storedByEarlierTry(client, userId, *clientId);
        const QString id = *newId;
        std::optional<ChatMessage> message;
        try {
            message = co_await readFromView(client, id);
        } catch (...) {
        }
        if (message)
            co_return *message;
        // The view failed: the table's own row, as a plain text message.
        const QueryResult stored = co_await live(client)
                                       .from(messagesTable)
                                       .select(QStringLiteral("id, chat_id, user_id, content, created_at"))
                                       .eq(QStringLiteral("id"), id)
                                       .single()
                                       .execute();
        const QJsonObject r = stored.row().value_or(QJsonObject{});
        QJsonObject fallback{{QStringLiteral("id"), r.value(QStringLiteral("id"))},
                             {QStringLiteral("chat_id"), r.value(QStringLiteral("chat_id"))},
                             {QStringLiteral("user_id"), r.value(QStringLiteral("user_id"))},
                             {QStringLiteral("body"), r.value(QStringLiteral("content")).toString()},
                             {QStringLiteral("created_at"), r.value(QStringLiteral("created_at"))},
                             {QStringLiteral("message_type"), QStringLiteral("text")}};
        co_return ChatMessage::fromMap(fallback);
    } catch (...) {
        raiseChatError(QStringLiteral("Błąd wysyłania wiadomości: "), std::current_exception());
    }
}

QCoro::Task<ChatMessage> ChatRepository::sendImageMessage(QString content, QString chatId, QString imageUrl,
                                                          QString messageType, std::optional<QString> replyToMessageId,
                                                          QString userId, std::optional<QString> clientId) {
    const QPointer<SupabaseClient> client = _client;
    try {
        QJsonObject row{{QStringLiteral("chat_id"), chatId},
                        {QStringLiteral("user_id"), userId},
                        {QStringLiteral("content"), content},
                        {QStringLiteral("image_url"), imageUrl},
                        {QStringLiteral("message_type"), messageType}};
        if (replyToMessageId)
            row.insert(QStringLiteral("reply_to_message_id"), *replyToMessageId);
        const std::optional<QString> newId = co_await insertOnce(row, clientId);
        if (!newId)
            co_return co_await storedByEarlierTry(client, userId, *clientId);
        co_return co_await readFromView(client, *newId);
    } catch (...) {
        raiseChatError(QStringLiteral("Błąd wysyłania wiadomości ze zdjęciem: "), std::current_exception());
    }
}

QCoro::Task<bool> ChatRepository::editMessage(QString messageId, QString newText) {
    const QPointer<SupabaseClient> client = _client;
    try {
        const QJsonObject values{
            {QStringLiteral("content"), newText},
            {QStringLiteral("body"), newText},
            {QStringLiteral("edited_at"), Clock::now().toUTC().toString(Qt::ISODateWithMs)},
            {QStringLiteral("is_edited"), true},
        };
        // The row policies decide whose message may change; none changed is a refusal.
        const QueryResult result = co_await live(client)
                                       .from(messagesTable)
                                       .update(values)
                                       .eq(QStringLiteral("id"), messageId)
                                       .select(QStringLiteral("id"))
                                       .execute();
        co_return !result.rows().isEmpty();
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [CHAT_ROOM] Edit failed: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}

QCoro::Task<bool> ChatRepository::deleteMessage(QString messageId) {
    const QPointer<SupabaseClient> client = _client;
    try {
        const auto user = live(client).auth().currentUser();
        if (!user)
            co_return false;
        const QueryResult result = co_await live(client)
                                       .from(messagesTable)
                                       .remove()
                                       .eq(QStringLiteral("id"), messageId)
                                       .eq(QStringLiteral("user_id"), user->id)
                                       .select(QStringLiteral("id"))
                                       .execute();
        co_return !result.rows().isEmpty();
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [CHAT_ROOM] Delete failed: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}

QCoro::Task<int> ChatRepository::markMessagesViewed(QStringList messageIds) {
    const QPointer<SupabaseClient> client = _client;
    try {
        const auto user = live(client).auth().currentUser();
        if (!user || messageIds.isEmpty())
            co_return 0;
        Log::print(QStringLiteral("[CHAT_VIEWS] 👁️ Marking ") + QString::number(messageIds.size()) +
                   QStringLiteral(" messages as viewed"));
        // Built apart from the awaited expression: GCC 12 cannot keep literals of a braced list there.
        const QJsonObject params{{QStringLiteral("p_message_ids"), QJsonArray::fromStringList(messageIds)},
                                 {QStringLiteral("p_user_id"), user->id}};
        const QueryResult result = co_await live(client).rpc(QStringLiteral("mark_messages_viewed"), params).execute();
        const int inserted = result.data.isDouble() ? result.data.toInt() : 0;
        Log::print(QStringLiteral("[CHAT_VIEWS] 👁️ Inserted ") + QString::number(inserted) +
                   QStringLiteral(" new views"));
        co_return inserted;
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("[CHAT_VIEWS] ⚠️ Error marking messages viewed: ") + QString::fromUtf8(e.what()));
        co_return 0;
    }
}

QCoro::Task<QList<ReactionCount>> ChatRepository::getReactionCounts(QString messageId) {
    const QPointer<SupabaseClient> client = _client;
    try {
        const QueryResult result = co_await live(client)
                                       .from(QStringLiteral("chat_message_reaction_counts"))
                                       .select()
                                       .eq(QStringLiteral("message_id"), messageId)
                                       .execute();
        QList<ReactionCount> counts;
        for (const QJsonObject &row : result.rows())
            counts.append(ReactionCount::fromMap(row));
        co_return counts;
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [CHAT_ROOM] Reaction counts read failed: ") + QString::fromUtf8(e.what()));
        throw BackendError::of(std::current_exception(), BackendError::Source::Database);
    }
}

Stream<QList<ReactionCount>> ChatRepository::watchReactions(const QString &messageId) {
    return live(_client)
        .from(reactionsTable)
        .stream({QStringLiteral("id")})
        .eq(QStringLiteral("message_id"), messageId)
        .stream()
        .map([](const QList<QJsonObject> &rows) { return ReactionCount::fromReactionRows(rows); });
}

Stream<QList<ReactionCount>> ChatRepository::watchReactionsWithInitial(const QString &messageId) {
    struct State {
        StreamController<QList<ReactionCount>> out;
        StreamSubscription live;
        bool cancelled = false;
    };
    auto state = std::make_shared<State>();
    const QPointer<SupabaseClient> client = _client;
    auto start = [](std::shared_ptr<State> state, QPointer<SupabaseClient> client, QString id) -> QCoro::Task<> {
        if (!client)
            co_return;
        ChatRepository repository(*client);
        std::optional<QList<ReactionCount>> initial;
        try {
            initial = co_await repository.getReactionCounts(id);
        } catch (const BackendError &) {
            // No first list then: a failed read is not "no reactions"; the live lists follow.
        }
        if (state->cancelled || !client)
            co_return;
        if (initial)
            state->out.add(*initial);
        std::weak_ptr<State> weak = state;
        state->live = repository.watchReactions(id).listen(
            [weak](const QList<ReactionCount> &counts) {
                if (const auto s = weak.lock())
                    s->out.add(counts);
            },
            [weak](std::exception_ptr error) {
                if (const auto s = weak.lock())
                    s->out.addError(error);
            });
    };
    // Before the first listener the hook owns the state; afterwards the live listener's holder does.
    state->out.setOnListen([state, client, messageId, start] { runDetached(start(state, client, messageId)); });
    // Once listened to, the cancel hook owns the state (the hook goes when the one listener does).
    state->out.setOnCancel([state] {
        state->cancelled = true;
        state->live.cancel();
    });
    return state->out.stream();
}

Stream<QList<ReactionCount>> ChatRepository::watchRoomReactions(const QString &roomId, const QString &messageId) {
    return RoomReactionsFeed::of(live(_client), roomId)->watch(messageId);
}

QCoro::Task<bool> ChatRepository::toggleReaction(QString messageId, QString emoji) {
    const QPointer<SupabaseClient> client = _client;
    try {
        const auto user = live(client).auth().currentUser();
        if (!user)
            co_return false;
        const QueryResult existing = co_await live(client)
                                         .from(reactionsTable)
                                         .select(QStringLiteral("id"))
                                         .eq(QStringLiteral("message_id"), messageId)
                                         .eq(QStringLiteral("user_id"), user->id)
                                         .eq(QStringLiteral("emoji"), emoji)
                                         .limit(1)
                                         .execute();
        if (existing.rows().isEmpty()) {
            const QJsonObject row{{QStringLiteral("message_id"), messageId},
                                  {QStringLiteral("user_id"), user->id},
                                  {QStringLiteral("emoji"), emoji}};
            co_await live(client).from(reactionsTable).insert(row).execute();
        } else {
            co_await live(client)
                .from(reactionsTable)
                .remove()
                .eq(QStringLiteral("message_id"), messageId)
                .eq(QStringLiteral("user_id"), user->id)
                .eq(QStringLiteral("emoji"), emoji)
                .execute();
        }
        co_return true;
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [CHAT_ROOM] Reaction toggle failed: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}
