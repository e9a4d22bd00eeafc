// Channels between clients: broadcast and presence, joins the gateway refuses, a connection that
// drops and comes back, and the access token following the session.

#include "realtime_support.h"
#include "tcp_proxy.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace supabase;
using realtime_test::ChangeLog;
using realtime_test::RealtimeBackend;
using testing_support::pump;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

class RealtimeChannels : public RealtimeBackend {
protected:
    std::unique_ptr<SupabaseClient> anonymousClient() {
        auto client = makeClient();
        quickTimings(*client);
        return client;
    }
};

} // namespace

TEST_F(RealtimeChannels, BroadcastAndPresencePassBetweenTwoClientsAndPresenceLeavesWithTheConnection) {
    auto ann = anonymousClient();
    auto bob = anonymousClient();
    const QString lobby = unique("lobby");
    QList<QJsonObject> annHeard, bobHeard;
    QStringList bobSawJoin, bobSawLeave;
    auto *annChannel = ann->channel(lobby, RealtimeChannelConfig{false, false, "ann"});
    annChannel->onBroadcast("wave", [&](const QJsonObject &m) { annHeard.append(m); });
    auto *bobChannel = bob->channel(lobby, RealtimeChannelConfig{false, false, "bob"});
    bobChannel->onBroadcast("wave", [&](const QJsonObject &m) { bobHeard.append(m); })
        .onPresenceJoin([&](const QString &key, const auto &, const auto &) { bobSawJoin.append(key); })
        .onPresenceLeave([&](const QString &key, const auto &, const auto &) { bobSawLeave.append(key); });
    ASSERT_TRUE(subscribe(annChannel));
    ASSERT_TRUE(subscribe(bobChannel));

    EXPECT_EQ(runTask(annChannel->track({{"status", "online"}})), RealtimeSendStatus::Ok);
    ASSERT_TRUE(waitUntil([&] { return bobChannel->presenceState().contains("ann"); }));
    const QList<QJsonObject> metas = bobChannel->presenceState().value("ann");
    ASSERT_EQ(metas.size(), 1);
    EXPECT_EQ(metas.first().value("status").toString(), "online");
    EXPECT_EQ(bobSawJoin, QStringList({"ann"}));

    EXPECT_EQ(runTask(annChannel->sendBroadcast("wave", {{"n", 1}})), RealtimeSendStatus::Ok);
    ASSERT_TRUE(waitUntil([&] { return !bobHeard.isEmpty(); }));
    EXPECT_EQ(bobHeard.first().value("event").toString(), "wave");
    EXPECT_EQ(bobHeard.first().value("payload").toObject().value("n").toInt(), 1);
    pump(200);
    EXPECT_TRUE(annHeard.isEmpty()) << "a sender hears itself only when it asks to";

    ann.reset(); // the connection goes, and Ann's presence with it
    ASSERT_TRUE(waitUntil([&] { return !bobChannel->presenceState().contains("ann"); }));
    EXPECT_EQ(bobSawLeave, QStringList({"ann"}));
}

TEST_F(RealtimeChannels, JoinsTheGatewayCannotServeAreRefusedWithTheReason) {
    struct Case {
        const char *name;
        QString table;
        QString filter;
        QString token; // empty: the session's
        QString reason;
    };
    const Case cases[] = {
        {"unknown table", "no_such_table", "", "", "unknown table"},
        {"table without a feed", "app_versions", "", "", "has no change feed"},
        {"operator the service lacks", "rt_messages", "room_id=like.a*", "", "operator"},
        {"unknown column", "rt_messages", "nope=eq.1", "", "unknown column"},
        {"value the column cannot take", "rt_messages", "priority=eq.many", "", "invalid filter"},
        {"token that is no token", "rt_messages", "", "not-a-token", ""},
    };
    auto user = signUp();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.token.isEmpty())
            user.client->realtime().setAccessToken(c.token);
        auto *channel = user.client->channel(unique("refused"));
        channel->onPostgresChanges(PostgresChangeEvent::All, "public", c.table, c.filter, {});
        QString error;
        EXPECT_FALSE(subscribe(channel, &error));
        EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
        runTask(user.client->removeChannel(channel));
    }
}

TEST_F(RealtimeChannels, AChannelJoinsAgainWhenTheConnectionComesBackAndHearsLaterChanges) {
    const QUrl upstream(env.url);
    testing_support::TcpProxy proxy(QHostAddress(upstream.host()), quint16(upstream.port()));
    ASSERT_TRUE(proxy.start());
    ClientOptions options;
    options.persistSession = false;
    auto bob =
        runTask(SupabaseClient::create(QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()), env.anonKey, options));
    quickTimings(*bob);
    runTask(bob->auth().signUp(freshEmail(), "correct horse 42"));
    auto ann = signUp();

    const QString room = unique("room");
    ChangeLog heard;
    QList<RealtimeSubscribeStatus> statuses;
    auto *channel = bob->channel("room");
    channel->onPostgresChanges(PostgresChangeEvent::Insert, "public", "rt_messages", "room_id=eq." + room,
                               heard.callback());
    channel->subscribe([&](RealtimeSubscribeStatus s, const QString &) { statuses.append(s); });
    ASSERT_TRUE(waitUntil([&] { return statuses.contains(RealtimeSubscribeStatus::Subscribed); }));

    const quint16 port = proxy.port();
    proxy.stop();
    ASSERT_TRUE(waitUntil([&] { return statuses.contains(RealtimeSubscribeStatus::ChannelError); }));
    EXPECT_FALSE(bob->realtime().isConnected());
    insertMessage(*ann.client, {{"room_id", room}, {"body", "while away"}});

    ASSERT_TRUE(proxy.start(port));
    ASSERT_TRUE(waitUntil([&] { return statuses.count(RealtimeSubscribeStatus::Subscribed) == 2; }, 15000));
    insertMessage(*ann.client, {{"room_id", room}, {"body", "after"}});
    ASSERT_TRUE(heard.waitFor(1));
    pump(200);
    // A feed does not replay what passed while it was away; table streams read the rows again.
    EXPECT_EQ(heard.bodies(), QStringList({"after"}));
}

TEST_F(RealtimeChannels, TheAccessTokenFollowsTheSession) {
    auto ann = signUp();
    auto bob = signUp();
    const QString email = runTask(bob.client->auth().getUser()).email;
    const QString room = unique("room");
    ChangeLog heard;
    auto *channel = bob.client->channel("room");
    channel->onPostgresChanges(PostgresChangeEvent::Insert, "public", "rt_messages", "room_id=eq." + room,
                               heard.callback());
    ASSERT_TRUE(subscribe(channel));
    const QJsonObject forBob{{"room_id", room}, {"private_to", bob.id}};

    QJsonObject first = forBob;
    first.insert("body", "signed in");
    insertMessage(*ann.client, first);
    ASSERT_TRUE(heard.waitFor(1));

    runTask(bob.client->auth().signOut());
    pump(300); // the new token reaches the gateway before the next row
    QJsonObject second = forBob;
    second.insert("body", "signed out");
    insertMessage(*ann.client, second);

    runTask(bob.client->auth().signInWithPassword(email, "correct horse 42"));
    pump(300);
    QJsonObject third = forBob;
    third.insert("body", "signed in again");
    insertMessage(*ann.client, third);

    ASSERT_TRUE(heard.waitFor(2));
    pump(200);
    EXPECT_EQ(heard.bodies(), QStringList({"signed in", "signed in again"}));
}
