#pragma once

#include "features/chat/chat_message.h"
#include "features/chat/chat_room.h"
#include "features/chat/reaction_count.h"
#include "features/chat/realtime_message.h"

#include "core/stream.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

namespace supabase {
class SupabaseClient;
}

// The chat's data access: rooms, pages of a room's messages (oldest first), the room's live
// changes, sending, editing and deleting, view marking and reactions. Holds only the client; any
// number of instances may exist and they share nothing.
//
// Failures: page reads and reaction counts throw BackendError (a row of the wrong shape too), so
// that a failed read is told from an empty room; sends and the room list throw ChatError; edits,
// deletes and reaction toggles answer false; live streams carry errors; the realtime listeners
// drop what they cannot read.
class ChatRepository final {
public:
    static constexpr int initialPageSize = 100;
    static constexpr int pageSize = 50;

    explicit ChatRepository(supabase::SupabaseClient &client);

    QCoro::Task<QList<ChatRoom>> fetchRoomsByLanguage(QString language);

    QCoro::Task<QList<ChatMessage>> fetchInitial(QString chatId);
    // Strictly before `before`.
    QCoro::Task<QList<ChatMessage>> fetchOlder(QDateTime before, QString chatId);
    // The newest page, strictly after `afterCreatedAt` when given.
    QCoro::Task<QList<ChatMessage>> fetchNewest(QString chatId, std::optional<QDateTime> afterCreatedAt = {});
    // The page that starts at `from` (inclusive: messages of the same instant on either side of a
    // page edge are all read), the oldest first: a gap wider than a page is read through page by
    // page, and the caller merges the overlap by id.
    QCoro::Task<QList<ChatMessage>> fetchFrom(QString chatId, QDateTime from, int limit = pageSize);

    // The room's whole message list, again after every change of its messages.
    Stream<QList<ChatMessage>> streamMessages(const QString &chatId);
    // A broadcast stream of the room's inserts, updates and deletes, each with its message re-read
    // from the view; events go out as their re-reads finish. The channel goes when the last
    // listener cancels.
    Stream<RealtimeMessage> realtimeChanges(const QString &chatId);
    // What the room's listeners make of one change payload ("eventType" and the rows under
    // "new"/"old" or the other clients' names for them): the event to emit, or none to drop it.
    QCoro::Task<std::optional<RealtimeMessage>> readChange(QString op, QJsonObject payload, QString chatId);

    // A send with a `clientId` (a key the device made for it) is stored once per sender: the same
    // key again stores nothing and answers the message stored the first time.
    QCoro::Task<ChatMessage> sendMessage(QString chatId, QString content, QString userId,
                                         std::optional<QString> replyToMessageId = {},
                                         std::optional<QString> clientId = {});
    QCoro::Task<ChatMessage> sendImageMessage(QString content, QString chatId, QString imageUrl, QString messageType,
                                              std::optional<QString> replyToMessageId, QString userId,
                                              std::optional<QString> clientId = {});
    // The message the user stored under `clientId`, none when the server has none; throws
    // ChatError when the server cannot be asked.
    QCoro::Task<std::optional<ChatMessage>> findSent(QString userId, QString clientId);
    // True only when the back end changed a row: another member's message, or one already gone,
    // answers false.
    QCoro::Task<bool> editMessage(QString messageId, QString newText);
    QCoro::Task<bool> deleteMessage(QString messageId);

    // The number of views newly recorded for the signed-in user; 0 on failure.
    QCoro::Task<int> markMessagesViewed(QStringList messageIds);

    // Throws BackendError when the counts cannot be read.
    QCoro::Task<QList<ReactionCount>> getReactionCounts(QString messageId);
    Stream<QList<ReactionCount>> watchReactions(const QString &messageId);
    // First the getReactionCounts list (none when it cannot be read), then every list of
    // watchReactions.
    Stream<QList<ReactionCount>> watchReactionsWithInitial(const QString &messageId);
    // The same lists for a message that a room shows, through the room's one feed of reactions
    // (RoomReactionsFeed), which all of the room's shown messages share.
    Stream<QList<ReactionCount>> watchRoomReactions(const QString &roomId, const QString &messageId);
    // Adds the signed-in user's reaction, or removes it when present.
    QCoro::Task<bool> toggleReaction(QString messageId, QString emoji);

private:
    QCoro::Task<QList<ChatMessage>> readPage(QString chatId, std::optional<QDateTime> before,
                                             std::optional<QDateTime> after, int limit, bool oldestOfRange = false,
                                             bool fromAfter = false);
    // Inserts the row once per sender and key: the stored row's id, none when the key was stored.
    QCoro::Task<std::optional<QString>> insertOnce(QJsonObject row, std::optional<QString> clientId);

    QPointer<supabase::SupabaseClient> _client;
};
