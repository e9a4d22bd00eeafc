// The trading rooms against the local back end: who may read, post, edit, delete and react there,
// and a feed on the process-wide client that shows an administrator's post from another client
// through its channel, before any refresh.

#include "../chat/chat_live.h"

#include "features/analyses/feeds/brastow_analyses_chat.h"

#include "providers/auth_provider.h"
#include "services/trading_rooms.h"
#include "toolkit/provider.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

using chat_testing::ChatLive;
using chat_testing::Member;
using supabase::BackendError;
using supabase::SupabaseClient;
using testing_support::pump;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// Prepares an administrator without a nickname and two ordinary members, and records every post
// that insertAs makes so that TearDown can remove it.
class TradingRoomsLive : public ChatLive {
protected:
    void SetUp() override {
        ChatLive::SetUp();
        // A skip raised in the base SetUp only returns from that function. Without this check the
        // lines below would go on without a back end.
        if (IsSkipped())
            return;
        // No nickname: administrators post in the trading rooms without a community profile.
        boss = member(QString());
        // The administrator flag is written through the service client after the account exists,
        // not by the account itself.
        runTask(service->from("users_auth").update({{"is_admin", true}}).eq("id", boss.id).execute());
        ann = member();
        bob = member();
        tradingRoom = TradingRooms::brastow().english;
    }
    // The trading room is a fixed one that outlives the test, so posts left in it would show up in
    // later runs. Deleting a post the test has already removed matches no row and does no harm.
    void TearDown() override {
        for (const QString &id : std::as_const(posted))
            runTask(service->from("chat_messages").remove().eq("id", id).execute());
    }

    // The signed-in client and the user id are separate arguments so that a test can post in
    // another's name. When the insert is refused, the BackendError leaves through runTask before
    // the id is recorded.
    QString insertAs(SupabaseClient &client, const QString &userId, const QString &chatId, const QString &content) {
        const auto result =
            runTask(client.from("chat_messages")
                        .insert(QJsonObject{{"chat_id", chatId}, {"user_id", userId}, {"content", content}})
                        .select("id")
                        .single()
                        .execute());
        const QString id = result.row().value_or(QJsonObject()).value("id").toString();
        posted.append(id);
        return id;
    }
    // Turns the outcome into text, so that refusals and successes are compared in the same way.
    // Exceptions of other types pass through and fail the test.
    static QString code(const std::function<void()> &write) {
        try {
            write();
        } catch (const BackendError &e) {
            return e.code();
        }
        return QStringLiteral("no error");
    }
    // Row-level security does not report a forbidden update or delete as an error; the rows are
    // simply out of reach. The refusal therefore has to be read from the number of rows returned:
    // 0 for nothing touched, 1 for the post.
    int changed(SupabaseClient &client, const QString &id, bool remove) {
        auto query = client.from("chat_messages");
        if (remove)
            query.remove();
        else
            query.update({{"content", "changed"}, {"is_edited", true}});
        return int(runTask(query.eq("id", id).select("id").execute()).rows().size());
    }

    Member boss, ann, bob;
    QString tradingRoom;
    QStringList posted;
};

} // namespace

TEST_F(TradingRoomsLive, OnlyAnAdministratorPostsEditsAndDeletesAndOnlyAsThemselves) {
    // The PostgreSQL code for insufficient privilege, which an insert against a row-level security
    // policy raises.
    const QString refused = QStringLiteral("42501");
    EXPECT_EQ(code([&] { insertAs(*ann.client, ann.id, tradingRoom, "member post"); }), refused)
        << "a member with a nickname still may not post in a trading room";
    // The client belongs to an administrator, yet the row names ann: the right to post does not
    // extend to posting as someone else.
    EXPECT_EQ(code([&] { insertAs(*boss.client, ann.id, tradingRoom, "in another's name"); }), refused);
    const QString post = insertAs(*boss.client, boss.id, tradingRoom, "analysis of the day");
    ASSERT_FALSE(post.isEmpty());
    // Another administrator's post: a member changes nothing, an administrator may.
    EXPECT_EQ(changed(*ann.client, post, false), 0);
    EXPECT_EQ(changed(*ann.client, post, true), 0);
    Member second = member(QString());
    runTask(service->from("users_auth").update({{"is_admin", true}}).eq("id", second.id).execute());
    // The edit has to come first, because the delete that follows removes the row it works on.
    EXPECT_EQ(changed(*second.client, post, false), 1);
    EXPECT_EQ(changed(*second.client, post, true), 1);
    // The other rooms keep their own rules: a member still writes in a group room.
    EXPECT_EQ(code([&] { insertAs(*ann.client, ann.id, room(), "hello group"); }), "no error");
}

TEST_F(TradingRoomsLive, ReactionsAreOwnAndOncePerEmojiAndGuestsReadPostsWithTheirSenders) {
    // The administrator starts without a nickname, so a profile is stored for the sender name that
    // the guest reads below. The unique nickname begins with Brastow, which is all that check
    // relies on.
    runTask(service->from("user_profiles")
                .upsert(QJsonObject{{"user_id", boss.id}, {"nickname", unique("Brastow")}})
                .execute());
    const QString post = insertAs(*boss.client, boss.id, tradingRoom, "BTCUSD: waiting for the 65k breakout.");
    const auto react = [&](Member &who, const QString &userId, const QString &emoji) {
        runTask(who.client->from("chat_message_reactions")
                    .insert(QJsonObject{{"message_id", post}, {"user_id", userId}, {"emoji", emoji}})
                    .execute());
    };
    // The order matters: this first reaction must succeed for the same insert two lines below to
    // hit the unique constraint, which PostgreSQL reports as 23505.
    EXPECT_EQ(code([&] { react(ann, ann.id, "🔥"); }), "no error");
    EXPECT_EQ(code([&] { react(ann, bob.id, "🔥"); }), "42501") << "a reaction in another's name";
    EXPECT_EQ(code([&] { react(ann, ann.id, "🔥"); }), "23505") << "once per message, user and emoji";
    // Deleting another's reaction changes nothing.
    EXPECT_EQ(runTask(bob.client->from("chat_message_reactions").remove().eq("message_id", post).select("id").execute())
                  .rows()
                  .size(),
              0);

    auto guest = makeClient();
    const auto rows = runTask(guest->from("chat_messages_v").select().eq("id", post).execute()).rows();
    // An empty result has to end the test here, because the next line takes the first row.
    ASSERT_EQ(rows.size(), 1) << "guests read the trading rooms";
    EXPECT_TRUE(rows.first().value("sender_display_name").toString().startsWith("Brastow"));
    // The one row is ann's first reaction. It also confirms that the refused inserts stored
    // nothing and that bob's delete left it in place.
    EXPECT_EQ(runTask(guest->from("chat_message_reactions").select().eq("message_id", post).execute()).rows().size(),
              1);
    // But not the members' rooms, nor the accounts behind the names.
    const QString hidden = ChatLive::post(room(), ann.id, "members only", QDateTime::currentDateTimeUtc());
    EXPECT_TRUE(runTask(guest->from("chat_messages_v").select().eq("id", hidden).execute()).rows().isEmpty());
    // The back end may hide the accounts in either of two ways: by an error, which leaves this
    // true, or by an empty result. Only a returned row makes it false.
    bool accountsHidden = true;
    try {
        accountsHidden = runTask(guest->from("users_auth").select("id").limit(1).execute()).rows().isEmpty();
    } catch (const BackendError &) {
    }
    EXPECT_TRUE(accountsHidden);
    // The row names a real administrator, so the refusal rests on who is asking and not on the
    // user id in the row.
    EXPECT_EQ(code([&] {
                  runTask(guest->from("chat_messages")
                              .insert(QJsonObject{{"chat_id", tradingRoom}, {"user_id", boss.id}, {"content", "guest"}})
                              .execute());
              }),
              "42501");
}

TEST_F(TradingRoomsLive, AnAdministratorsPostReachesAnOpenFeedThroughItsChannel) {
    // The client is shared by the whole process and may already have been set up by an earlier
    // test. The session is not persisted, so the test account does not outlast the run.
    if (!SupabaseClient::isInitialized()) {
        supabase::ClientOptions options;
        options.persistSession = false;
        runTask(SupabaseClient::initialize(env.url, env.anonKey, options));
    }
    // The feed works on the shared client, so the sign-in comes before the feed is created. The
    // reader is a new account of its own, apart from the administrator who posts later.
    runTask(SupabaseClient::instance().auth().signInWithPassword(createUser(),
                                                                 QString::fromLatin1(chat_testing::kPassword)));
    AuthProvider auth;
    // Declared after auth and so destroyed before it: the feed inside the window never outlives
    // the provider it uses.
    QWidget window;
    window.resize(700, 700);
    // The English locale makes the feed choose the English room, the same one the fixture posts
    // to, as the chatId check below confirms.
    window.setLocale(QLocale(QLocale::English));
    (new ProviderScope(&window))->provideValue<AuthProvider>(&auth);
    auto *layout = new QVBoxLayout(&window);
    auto *feed = new BrastowAnalysesChat(&window);
    layout->addWidget(feed);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return !feed->isLoading(); }, 10000));
    EXPECT_EQ(feed->chatId(), tradingRoom);
    // The post must wait for the join, since a channel delivers only what happens after it has
    // subscribed.
    ASSERT_TRUE(
        waitUntil([&] { return feed->realtimeChannel()->state() == supabase::RealtimeChannel::State::Joined; }, 10000));
    // Only the channel can bring the post now.
    feed->refreshTimer()->stop();
    const QString id = insertAs(*boss.client, boss.id, tradingRoom, unique("live analysis"));
    EXPECT_TRUE(waitUntil(
        [&] {
            // Looks for the id and not the text, so that only the post just made can satisfy the
            // wait.
            return std::any_of(feed->messages().cbegin(), feed->messages().cend(),
                               [&](const ChatMessage &m) { return m.id == id; });
        },
        10000));
    // The channels are closed while the session still holds, and then the account is signed out,
    // so that the shared client carries neither into the next test.
    runTask(SupabaseClient::instance().removeAllChannels());
    runTask(SupabaseClient::instance().auth().signOut());
}
