// Change feeds between two users on the real back end: what reaches a subscriber is what its own
// policies let it select, filtered per subscription, in the service's payload shapes.

#include "realtime_support.h"

#include "test_support.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace supabase;
using realtime_test::ChangeLog;
using realtime_test::RealtimeBackend;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

class RealtimeFeeds : public RealtimeBackend {};

QString inRoom(const QString &room) {
    return QStringLiteral("room_id=eq.") + room;
}

} // namespace

TEST_F(RealtimeFeeds, AnotherUsersInsertReachesAFeedOnTheSameFilter) {
    auto ann = signUp();
    auto bob = signUp();
    const QString room = unique("room");
    ChangeLog heard;
    auto *channel = bob.client->channel("room-" + room);
    channel->onPostgresChanges(PostgresChangeEvent::Insert, "public", "rt_messages", inRoom(room), heard.callback());
    ASSERT_TRUE(subscribe(channel));

    const QJsonObject stored = insertMessage(*ann.client, {{"room_id", room}, {"body", "hello"}});

    ASSERT_TRUE(heard.waitFor(1));
    const PostgresChangePayload &p = heard.changes.first();
    EXPECT_EQ(p.eventType, "INSERT");
    EXPECT_EQ(p.schema, "public");
    EXPECT_EQ(p.table, "rt_messages");
    EXPECT_FALSE(p.commitTimestamp.isEmpty());
    EXPECT_EQ(p.newRecord, stored);
    EXPECT_EQ(p.newRecord.value("user_id").toString(), ann.id);
    EXPECT_TRUE(p.oldRecord.isEmpty());
}

TEST_F(RealtimeFeeds, ARowTheSubscriberMayNotSelectNeverReachesIt) {
    auto ann = signUp();
    auto bob = signUp();
    const QString room = unique("room");
    ChangeLog annHeard, bobHeard;
    auto *annChannel = ann.client->channel("room");
    annChannel->onPostgresChanges(PostgresChangeEvent::Insert, "public", "rt_messages", inRoom(room),
                                  annHeard.callback());
    auto *bobChannel = bob.client->channel("room");
    bobChannel->onPostgresChanges(PostgresChangeEvent::Insert, "public", "rt_messages", inRoom(room),
                                  bobHeard.callback());
    ASSERT_TRUE(subscribe(annChannel));
    ASSERT_TRUE(subscribe(bobChannel));

    // Addressed to Ann herself: only she may select it.
    insertMessage(*ann.client, {{"room_id", room}, {"body", "note to self"}, {"private_to", ann.id}});
    insertMessage(*ann.client, {{"room_id", room}, {"body", "for everyone"}});

    ASSERT_TRUE(annHeard.waitFor(2));
    ASSERT_TRUE(bobHeard.waitFor(1));
    testing_support::pump(300);
    EXPECT_EQ(annHeard.bodies(), QStringList({"note to self", "for everyone"}));
    EXPECT_EQ(bobHeard.bodies(), QStringList({"for everyone"}));
}

TEST_F(RealtimeFeeds, FilteredFeedsCarryOnlyTheRowsTheirFilterNames) {
    auto ann = signUp();
    auto bob = signUp();
    const QString a = unique("a"), b = unique("b"), c = unique("c"), end = unique("end");
    struct Case {
        QString filter;
        QStringList bodies; // of this test's rows, in order
    };
    const QList<Case> cases = {
        {"room_id=eq." + a, {"a1"}},
        {"room_id=neq." + a, {"b5", "c9"}},
        {"room_id=in.(" + a + "," + c + ")", {"a1", "c9"}},
        {"priority=lt.5", {"a1"}},
        {"priority=lte.5", {"a1", "b5"}},
        {"priority=gt.5", {"c9"}},
        {"priority=gte.5", {"b5", "c9"}},
    };
    // All on one connection, and the last row closes them: once its own feed has it, every feed
    // has had everything sent before it.
    std::vector<std::unique_ptr<ChangeLog>> logs;
    for (const Case &k : cases) {
        logs.push_back(std::make_unique<ChangeLog>());
        auto *channel = bob.client->channel(unique("filter"));
        channel->onPostgresChanges(PostgresChangeEvent::Insert, "public", "rt_messages", k.filter,
                                   logs.back()->callback());
        ASSERT_TRUE(subscribe(channel)) << k.filter.toStdString();
    }
    ChangeLog closing;
    auto *last = bob.client->channel("closing");
    last->onPostgresChanges(PostgresChangeEvent::Insert, "public", "rt_messages", inRoom(end), closing.callback());
    ASSERT_TRUE(subscribe(last));

    insertMessage(*ann.client, {{"room_id", a}, {"body", "a1"}, {"priority", 1}});
    insertMessage(*ann.client, {{"room_id", b}, {"body", "b5"}, {"priority", 5}});
    insertMessage(*ann.client, {{"room_id", c}, {"body", "c9"}, {"priority", 9}});
    insertMessage(*ann.client, {{"room_id", end}, {"body", "end"}, {"priority", -100}});
    ASSERT_TRUE(closing.waitFor(1));

    const QStringList mine = {"a1", "b5", "c9"};
    for (qsizetype i = 0; i < cases.size(); ++i) {
        QStringList got;
        for (const QString &body : logs[std::size_t(i)]->bodies())
            if (mine.contains(body)) // other tests write to the same table
                got.append(body);
        EXPECT_EQ(got, cases[i].bodies) << cases[i].filter.toStdString();
    }
}

TEST_F(RealtimeFeeds, UpdatesAndDeletesArriveInTheServicesShapes) {
    auto ann = signUp();
    auto bob = signUp();
    const QString room = unique("room");
    const QString elsewhere = unique("elsewhere");
    // Its own table: another test's delete would reach this listener too.
    const QString table = QStringLiteral("rt_messages_shapes");
    ChangeLog heard;
    auto *channel = bob.client->channel("room");
    channel->onPostgresChanges(PostgresChangeEvent::All, "public", table, inRoom(room), heard.callback());
    ASSERT_TRUE(subscribe(channel));

    // Each change is heard before the next is made: the feed reads a changed row back, so a burst
    // on one row would show its latest state in every event, and this test is about the shapes.
    const QJsonObject first = insertMessage(*ann.client, {{"room_id", room}, {"body", "v1"}}, table);
    ASSERT_TRUE(heard.waitFor(1));
    const QJsonObject second = insertMessage(*ann.client, {{"room_id", room}, {"body", "moves"}}, table);
    ASSERT_TRUE(heard.waitFor(2));
    const qint64 id = first.value("id").toInteger();
    const qint64 movedId = second.value("id").toInteger();
    runTask(ann.client->from(table).update({{"body", "v2"}}).eq("id", id).execute());
    ASSERT_TRUE(heard.waitFor(3));
    // Leaving the filter is told too, so that a list of the room can drop the row.
    runTask(ann.client->from(table).update({{"room_id", elsewhere}}).eq("id", movedId).execute());
    ASSERT_TRUE(heard.waitFor(4));
    runTask(ann.client->from(table).remove().eq("id", id).execute());

    ASSERT_TRUE(heard.waitFor(5));
    struct Expected {
        const char *type;
        qint64 id;
        QString body; // of the new row; empty: no new row
        QString room;
        bool oldIsKeyOnly;
    };
    const Expected expected[] = {
        {"INSERT", id, "v1", room, false}, {"INSERT", movedId, "moves", room, false},
        {"UPDATE", id, "v2", room, true},  {"UPDATE", movedId, "moves", elsewhere, true},
        {"DELETE", id, "", "", true},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto &e = expected[i];
        const PostgresChangePayload &p = heard.changes.at(qsizetype(i));
        SCOPED_TRACE(std::string(e.type) + " " + std::to_string(e.id));
        EXPECT_EQ(p.eventType, e.type);
        if (e.body.isEmpty()) {
            EXPECT_TRUE(p.newRecord.isEmpty());
        } else {
            EXPECT_EQ(p.newRecord.value("id").toInteger(), e.id);
            EXPECT_EQ(p.newRecord.value("body").toString(), e.body);
            EXPECT_EQ(p.newRecord.value("room_id").toString(), e.room);
        }
        if (e.oldIsKeyOnly)
            EXPECT_EQ(p.oldRecord, (QJsonObject{{"id", e.id}})); // row security hides the rest
        else
            EXPECT_TRUE(p.oldRecord.isEmpty());
    }
    EXPECT_EQ(heard.changes.size(), 5);
}

TEST_F(RealtimeFeeds, ARowLargerThanANotificationArrivesWhole) {
    auto ann = signUp();
    auto bob = signUp();
    const QString room = unique("room");
    ChangeLog heard;
    auto *channel = bob.client->channel("room");
    channel->onPostgresChanges(PostgresChangeEvent::Insert, "public", "rt_messages", inRoom(room), heard.callback());
    ASSERT_TRUE(subscribe(channel));

    QString body;
    for (int i = 0; body.size() < 200000; ++i)
        body += QStringLiteral("line %1 zażółć gęślą jaźń\n").arg(i);
    insertMessage(*ann.client, {{"room_id", room}, {"body", body}});

    ASSERT_TRUE(heard.waitFor(1));
    EXPECT_EQ(heard.changes.first().newRecord.value("body").toString(), body);
}

// A screen may open a channel on a topic while the one it replaces, on the same topic, is still
// open: each is its own join, and the first one's leave ends only the first.
TEST_F(RealtimeFeeds, TwoJoinsOfOneTopicEachHearOnceAndALeaveEndsOnlyItsOwn) {
    auto ann = signUp();
    auto bob = signUp();
    const QString room = unique("room");
    ChangeLog older, newer;
    auto *first = bob.client->channel("calendar-" + room);
    first->onPostgresChanges(PostgresChangeEvent::Insert, "public", "rt_messages", inRoom(room), older.callback());
    ASSERT_TRUE(subscribe(first));
    auto *second = bob.client->channel("calendar-" + room);
    second->onPostgresChanges(PostgresChangeEvent::Insert, "public", "rt_messages", inRoom(room), newer.callback());
    ASSERT_TRUE(subscribe(second));
    ASSERT_EQ(first->topic(), second->topic());

    insertMessage(*ann.client, {{"room_id", room}, {"body", "both"}});
    ASSERT_TRUE(older.waitFor(1));
    ASSERT_TRUE(newer.waitFor(1));

    runTask(bob.client->removeChannel(first));
    insertMessage(*ann.client, {{"room_id", room}, {"body", "after the leave"}});
    insertMessage(*ann.client, {{"room_id", room}, {"body", "and one more"}});
    ASSERT_TRUE(newer.waitFor(3));
    EXPECT_EQ(newer.bodies(), (QStringList{"both", "after the leave", "and one more"}));
    EXPECT_EQ(older.bodies(), QStringList{"both"});
    EXPECT_EQ(second->state(), RealtimeChannel::State::Joined);
}

// A table made while the gateway runs has a change feed at once, as it has a REST interface.
TEST_F(RealtimeFeeds, ATableMadeWhileTheGatewayRunsHasAFeedAtOnce) {
    auto service = makeServiceClient();
    const QString table = "rt_new_" + unique("t").mid(2).toLower();
    runTask(service->rpc("rt_test_make_table", {{"p_name", table}}).execute());
    auto bob = signUp();
    ChangeLog heard;
    auto *channel = bob.client->channel("new-" + table);
    channel->onPostgresChanges(PostgresChangeEvent::Insert, "public", table, "label=eq.fresh", heard.callback());
    QString error;
    ASSERT_TRUE(subscribe(channel, &error)) << error.toStdString();

    runTask(bob.client->from(table).insert(QJsonObject{{"label", "fresh"}}).execute());
    ASSERT_TRUE(heard.waitFor(1));
    EXPECT_EQ(heard.changes.first().newRecord.value("label").toString(), "fresh");
}
