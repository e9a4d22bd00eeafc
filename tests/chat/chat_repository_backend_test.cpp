// The chat's data access against the local back end: two members in one room, what members may
// change of each other's messages, pages, the message view, views and reactions, and the rules the
// server holds whatever the client does.

#include "chat_live.h"

#include "features/chat/chat_error.h"
#include "features/chat/chat_repository.h"
#include "features/chat/room_reactions_feed.h"
#include "supabase/realtime_client.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using chat_testing::ChatLive;
using chat_testing::Member;
using supabase::BackendError;
using testing_support::pump;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

const QString kBroadcastRoom = QStringLiteral("02d99d88-3a28-44ca-8b6d-fde01ac906f0");

// Every event a room's stream delivers, in order.
struct Recorder {
    QList<RealtimeMessage> events;
    StreamSubscription subscription;

    explicit Recorder(Stream<RealtimeMessage> stream)
        : subscription(stream.listen([this](const RealtimeMessage &e) { events.append(e); })) {}

    const RealtimeMessage *find(const QString &op, const QString &id) const {
        for (const RealtimeMessage &e : events) {
            if (e.op() != op)
                continue;
            const auto &m = op == QLatin1String("DELETE") ? e.oldMessage : e.newMessage;
            const QString eventId = m ? m->id : e.raw.value("old").toObject().value("id").toString();
            if (eventId == id)
                return &e;
        }
        return nullptr;
    }
};

class ChatRepositoryLive : public ChatLive {
protected:
    // Posts into the room until every listener has heard something: their channels have joined.
    bool warmUp(const QString &roomId, std::initializer_list<Recorder *> recorders, const QString &userId) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            post(roomId, userId, QStringLiteral("warm-up"), QDateTime::currentDateTimeUtc().addDays(-1));
            if (waitUntil(
                    [&] {
                        return std::all_of(recorders.begin(), recorders.end(),
                                           [](Recorder *r) { return !r->events.isEmpty(); });
                    },
                    1000))
                return true;
        }
        return false;
    }
};

} // namespace

TEST_F(ChatRepositoryLive, TwoMembersInOneRoomSeeSendsEditsAndDeletes) {
    Member ola = member(QStringLiteral("Ola"));
    Member jan = member();
    const QString roomId = room();
    ChatRepository olaChat(*ola.client);
    ChatRepository janChat(*jan.client);
    Recorder olaSees(olaChat.realtimeChanges(roomId));
    Recorder janSees(janChat.realtimeChanges(roomId));
    // Another room's traffic never reaches this room's listeners.
    const QString otherRoom = room();
    ASSERT_TRUE(warmUp(roomId, {&olaSees, &janSees}, ola.id));

    const ChatMessage sent = runTask(olaChat.sendMessage(roomId, QStringLiteral("Cześć!"), ola.id));
    EXPECT_EQ(sent.body, QStringLiteral("Cześć!"));
    EXPECT_EQ(sent.senderDisplayName, ola.nickname);
    runTask(janChat.sendMessage(otherRoom, QStringLiteral("elsewhere"), jan.id));
    for (Recorder *r : {&olaSees, &janSees})
        ASSERT_TRUE(waitUntil([&] { return r->find("INSERT", sent.id); }, 10000));
    EXPECT_EQ(janSees.find("INSERT", sent.id)->newMessage->senderDisplayName, ola.nickname);

    ASSERT_TRUE(runTask(olaChat.editMessage(sent.id, QStringLiteral("Cześć wszystkim!"))));
    for (Recorder *r : {&olaSees, &janSees}) {
        ASSERT_TRUE(waitUntil([&] { return r->find("UPDATE", sent.id); }, 10000));
        const ChatMessage &edited = *r->find("UPDATE", sent.id)->newMessage;
        EXPECT_EQ(edited.body, QStringLiteral("Cześć wszystkim!"));
        EXPECT_TRUE(edited.isEdited);
        EXPECT_TRUE(edited.editedAt.has_value());
    }

    ASSERT_TRUE(runTask(olaChat.deleteMessage(sent.id)));
    for (Recorder *r : {&olaSees, &janSees})
        ASSERT_TRUE(waitUntil([&] { return r->find("DELETE", sent.id); }, 10000));
    for (Recorder *r : {&olaSees, &janSees})
        for (const RealtimeMessage &e : r->events)
            EXPECT_NE(e.newMessage ? e.newMessage->chatId : roomId, otherRoom);
}

TEST_F(ChatRepositoryLive, AnotherMembersMessageStaysAsItIs) {
    Member ola = member();
    Member jan = member();
    const QString roomId = room();
    ChatRepository olaChat(*ola.client);
    ChatRepository janChat(*jan.client);
    const ChatMessage sent = runTask(olaChat.sendMessage(roomId, QStringLiteral("mine"), ola.id));

    EXPECT_FALSE(runTask(janChat.editMessage(sent.id, QStringLiteral("hijacked"))));
    EXPECT_FALSE(runTask(janChat.deleteMessage(sent.id)));
    const auto rows = serviceRows("chat_messages", "id", sent.id);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().value("content").toString(), QStringLiteral("mine"));
    EXPECT_FALSE(rows.first().value("is_edited").toBool());

    // Only the text and its edit mark may change, even of one's own message.
    try {
        runTask(ola.client->from("chat_messages").update({{"chat_id", kBroadcastRoom}}).eq("id", sent.id).execute());
        ADD_FAILURE() << "moving a message to another room must be refused";
    } catch (const BackendError &e) {
        EXPECT_EQ(e.code(), QStringLiteral("42501"));
    }
    EXPECT_TRUE(runTask(olaChat.deleteMessage(sent.id)));
    EXPECT_FALSE(runTask(olaChat.deleteMessage(sent.id))) << "a message already gone";
    EXPECT_FALSE(runTask(olaChat.editMessage(sent.id, QStringLiteral("again"))));
}

TEST_F(ChatRepositoryLive, PagesComeOldestFirstAndTheViewNamesSendersAndReplies) {
    Member ola = member(QStringLiteral("Ola"));
    setProfile(ola.id, {{"country_code", "pl"}});
    runTask(
        service->from("users_auth").update({{"avatar_url", "https://cdn.example/ola.png"}}).eq("id", ola.id).execute());
    Member jan = member(QStringLiteral("Jan"));
    const QString roomId = room();
    const QDateTime t0 = QDateTime::currentDateTimeUtc().addSecs(-300);
    const QString first = post(roomId, ola.id, "first", t0);
    const QString second = post(roomId, jan.id, "second", t0.addSecs(60), {{"reply_to_message_id", first}});
    const QString third =
        post(roomId, ola.id, "third", t0.addSecs(120), {{"image_url", "https://x/c.png"}, {"message_type", "mixed"}});

    ChatRepository chat(*jan.client);
    const QList<ChatMessage> all = runTask(chat.fetchInitial(roomId));
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ((QStringList{all[0].id, all[1].id, all[2].id}), (QStringList{first, second, third}));
    const ChatMessage &reply = all[1];
    EXPECT_EQ(reply.senderDisplayName, jan.nickname);
    EXPECT_EQ(reply.replyToMessageId, first);
    EXPECT_EQ(reply.replyToBody, QStringLiteral("first"));
    EXPECT_EQ(reply.replyToUserId, ola.id);
    EXPECT_EQ(reply.replyToSenderDisplayName, ola.nickname);
    EXPECT_EQ(reply.replyToSenderCountryCode, QStringLiteral("PL"));
    EXPECT_EQ(all[0].senderAvatarUrl, QStringLiteral("https://cdn.example/ola.png"));
    EXPECT_EQ(all[0].senderCountryCode, QStringLiteral("PL"));
    EXPECT_TRUE(all[2].hasImage());

    const auto older = runTask(chat.fetchOlder(all[1].createdAt, roomId));
    ASSERT_EQ(older.size(), 1) << "strictly before";
    EXPECT_EQ(older[0].id, first);
    const auto newer = runTask(chat.fetchNewest(roomId, all[0].createdAt));
    ASSERT_EQ(newer.size(), 2);
    EXPECT_EQ(newer[0].id, second);
    EXPECT_EQ(runTask(chat.fetchNewest(roomId)).size(), 3);
}

TEST_F(ChatRepositoryLive, ViewsAreCountedOncePerMember) {
    Member ola = member();
    Member jan = member();
    const QString roomId = room();
    const QString a = post(roomId, ola.id, "a", QDateTime::currentDateTimeUtc());
    const QString b = post(roomId, ola.id, "b", QDateTime::currentDateTimeUtc());
    ChatRepository janChat(*jan.client);
    EXPECT_EQ(runTask(janChat.markMessagesViewed({a, b, QStringLiteral("temp_1714557600000")})), 2);
    EXPECT_EQ(runTask(janChat.markMessagesViewed({a, b})), 0);
    EXPECT_EQ(runTask(ChatRepository(*ola.client).markMessagesViewed({a})), 1);
    EXPECT_EQ(runTask(janChat.fetchInitial(roomId)).first().viewsCount, 2);

    // Views are marked for the caller only, whatever the argument says.
    try {
        runTask(jan.client->rpc("mark_messages_viewed", {{"p_message_ids", QJsonArray{b}}, {"p_user_id", ola.id}})
                    .execute());
        ADD_FAILURE() << "marking views for another member must be refused";
    } catch (const BackendError &e) {
        EXPECT_EQ(e.code(), QStringLiteral("42501"));
    }
    // And the count itself is not the members' to write.
    EXPECT_THROW(runTask(jan.client->from("chat_messages").update({{"views_count", 1000}}).eq("id", a).execute()),
                 BackendError);
}

TEST_F(ChatRepositoryLive, ReactionsToggleAndCount) {
    Member ola = member();
    Member jan = member();
    const QString roomId = room();
    const QString id = post(roomId, ola.id, "react to me", QDateTime::currentDateTimeUtc());
    ChatRepository olaChat(*ola.client);
    ChatRepository janChat(*jan.client);

    QList<QList<ReactionCount>> seen;
    StreamSubscription watching =
        olaChat.watchReactionsWithInitial(id).listen([&](const QList<ReactionCount> &counts) { seen.append(counts); });
    ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty(); }));
    EXPECT_TRUE(seen.first().isEmpty()) << "the initial list comes first";

    ASSERT_TRUE(runTask(olaChat.toggleReaction(id, QStringLiteral("🔥"))));
    ASSERT_TRUE(runTask(janChat.toggleReaction(id, QStringLiteral("🔥"))));
    ASSERT_TRUE(runTask(janChat.toggleReaction(id, QStringLiteral("👍"))));
    const QList<ReactionCount> counts = runTask(janChat.getReactionCounts(id));
    ASSERT_EQ(counts.size(), 2);
    const auto fire = std::find_if(counts.begin(), counts.end(), [](const ReactionCount &c) { return c.emoji == "🔥"; });
    ASSERT_NE(fire, counts.end());
    EXPECT_EQ(fire->count, 2);
    EXPECT_TRUE(fire->hasUserReacted(ola.id) && fire->hasUserReacted(jan.id));
    EXPECT_TRUE(waitUntil(
        [&] {
            // the stream's rows come in key order, so the emojis may come in either order
            const auto &last = seen.last();
            return last.size() == 2 && std::any_of(last.begin(), last.end(), [](const ReactionCount &c) {
                       return c.emoji == "🔥" && c.count == 2;
                   });
        },
        10000));

    // A second toggle takes the reaction back: nothing is left behind.
    ASSERT_TRUE(runTask(janChat.toggleReaction(id, QStringLiteral("🔥"))));
    ASSERT_TRUE(runTask(janChat.toggleReaction(id, QStringLiteral("👍"))));
    ASSERT_TRUE(runTask(olaChat.toggleReaction(id, QStringLiteral("🔥"))));
    EXPECT_TRUE(serviceRows("chat_message_reactions", "message_id", id).isEmpty());
    EXPECT_TRUE(runTask(janChat.getReactionCounts(id)).isEmpty());
    EXPECT_TRUE(waitUntil([&] { return seen.last().isEmpty(); }, 10000));

    // A member cannot take back someone else's reaction.
    ASSERT_TRUE(runTask(olaChat.toggleReaction(id, QStringLiteral("🔥"))));
    runTask(jan.client->from("chat_message_reactions").remove().eq("message_id", id).execute());
    EXPECT_EQ(serviceRows("chat_message_reactions", "message_id", id).size(), 1);
}

// The shown messages of a room share one feed of reactions: each message hears its own changes (a
// delete by its key alone), another room's reactions reach none of them, and the feed closes with
// the last message that watched it.
TEST_F(ChatRepositoryLive, TheMessagesOfARoomShareOneReactionsFeed) {
    Member ola = member();
    Member jan = member();
    const QString roomId = room();
    const QString otherRoom = room();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString a = post(roomId, ola.id, "a", now);
    const QString b = post(roomId, ola.id, "b", now);
    const QString c = post(roomId, ola.id, "c", now);
    const QString elsewhere = post(otherRoom, ola.id, "elsewhere", now);
    ChatRepository jans(*jan.client);
    ASSERT_TRUE(runTask(jans.toggleReaction(c, QStringLiteral("👀"))));
    const int channelsBefore = int(ola.client->realtime().channels().size());

    ChatRepository olaChat(*ola.client);
    QHash<QString, QList<QList<ReactionCount>>> seen;
    std::vector<StreamSubscription> watching;
    for (const QString &id : {a, b, c})
        watching.push_back(
            olaChat.watchRoomReactions(roomId, id).listen([&seen, id](const QList<ReactionCount> &counts) {
                seen[id].append(counts);
            }));
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 3; }, 10000));
    EXPECT_EQ(int(ola.client->realtime().channels().size()), channelsBefore + 1) << "one feed for the room";
    EXPECT_TRUE(seen[a].last().isEmpty());
    ASSERT_EQ(seen[c].last().size(), 1) << "a reaction made before comes with the first read";
    EXPECT_EQ(seen[c].last().first().emoji, QStringLiteral("👀"));

    ASSERT_TRUE(runTask(jans.toggleReaction(a, QStringLiteral("🔥"))));
    ASSERT_TRUE(runTask(jans.toggleReaction(b, QStringLiteral("👍"))));
    ASSERT_TRUE(runTask(jans.toggleReaction(elsewhere, QStringLiteral("🚀"))));
    const auto shows = [&](const QString &id, const QString &emoji, int count) {
        const auto &lists = seen[id];
        if (lists.isEmpty())
            return false;
        const auto &last = lists.last();
        const int n = int(std::count_if(last.begin(), last.end(), [&](const ReactionCount &r) {
            return r.emoji == emoji && r.count == count && r.hasUserReacted(jan.id);
        }));
        return n == 1 && last.size() == 1;
    };
    EXPECT_TRUE(waitUntil([&] { return shows(a, "🔥", 1) && shows(b, "👍", 1); }, 10000));
    // A delete carries only the row's key: it still reaches the one message it belongs to.
    ASSERT_TRUE(runTask(jans.toggleReaction(a, QStringLiteral("🔥"))));
    EXPECT_TRUE(waitUntil([&] { return seen[a].last().isEmpty(); }, 10000));
    pump(300);
    EXPECT_TRUE(shows(b, "👍", 1));
    EXPECT_TRUE(shows(c, "👀", 1));
    for (const QString &id : {a, b, c})
        for (const auto &list : seen[id])
            for (const ReactionCount &r : list)
                EXPECT_NE(r.emoji, QStringLiteral("🚀")) << "another room's reaction";

    // A second watcher of a shown message gets its list at once from the same feed.
    QList<QList<ReactionCount>> again;
    StreamSubscription second =
        olaChat.watchRoomReactions(roomId, b).listen([&](const QList<ReactionCount> &l) { again.append(l); });
    ASSERT_TRUE(waitUntil([&] { return !again.isEmpty(); }));
    EXPECT_EQ(again.last(), seen[b].last());
    EXPECT_EQ(int(ola.client->realtime().channels().size()), channelsBefore + 1);

    watching.clear();
    second.cancel();
    EXPECT_TRUE(waitUntil([&] { return int(ola.client->realtime().channels().size()) == channelsBefore; }, 5000))
        << "the feed goes with its last watcher";
    EXPECT_EQ(RoomReactionsFeed::openCount(), 0);
}

TEST_F(ChatRepositoryLive, TheServerHoldsTheRoomRules) {
    const QString roomId = room();
    const QString broadcast = room(QStringLiteral("announcements"));
    Member ola = member();
    post(roomId, ola.id, "members only", QDateTime::currentDateTimeUtc());
    post(broadcast, ola.id, "for everyone", QDateTime::currentDateTimeUtc());

    // Signed out, only the broadcast rooms can be read.
    auto anon = makeClient();
    ChatRepository anonChat(*anon);
    EXPECT_EQ(runTask(anonChat.fetchInitial(broadcast)).size(), 1);
    const auto hidden = runTask(anonChat.fetchInitial(roomId));
    EXPECT_TRUE(hidden.isEmpty());
    EXPECT_FALSE(runTask(anonChat.toggleReaction(roomId, QStringLiteral("🔥"))));

    // A member without a nickname cannot post: the refusal names the row policy.
    Member nameless = member(QString());
    try {
        runTask(ChatRepository(*nameless.client).sendMessage(roomId, QStringLiteral("hi"), nameless.id));
        ADD_FAILURE() << "a sender without a nickname must be refused";
    } catch (const ChatError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Błąd wysyłania wiadomości: ")));
        EXPECT_TRUE(e.message().contains(QStringLiteral("row-level security"), Qt::CaseInsensitive));
        ASSERT_TRUE(e.cause().has_value());
        EXPECT_EQ(e.cause()->code(), QStringLiteral("42501"));
    }
    // Nor can anyone post in another's name.
    EXPECT_THROW(runTask(ChatRepository(*ola.client).sendMessage(roomId, QStringLiteral("as Jan"), nameless.id)),
                 ChatError);

    const QList<ChatRoom> rooms = runTask(anonChat.fetchRoomsByLanguage(QStringLiteral("pl")));
    ASSERT_GE(rooms.size(), 4);
    EXPECT_EQ(rooms.first().type, QStringLiteral("trading_room")) << "ordered by type, descending";
    EXPECT_TRUE(std::any_of(rooms.begin(), rooms.end(), [](const ChatRoom &r) { return r.id == kBroadcastRoom; }));
}
