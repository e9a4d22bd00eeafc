// Table streams on the real back end: the first list, then the whole list again after each insert,
// update and delete, in the stream's order.

#include "realtime_support.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace supabase;
using realtime_test::RealtimeBackend;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

class TableStreams : public RealtimeBackend {
protected:
    struct Lists {
        QList<QList<QJsonObject>> lists;
        QStringList errors;
        QStringList lastBodies() const {
            QStringList out;
            if (!lists.isEmpty())
                for (const auto &row : lists.last())
                    out.append(row.value("body").toString());
            return out;
        }
        bool waitFor(const QStringList &bodies) {
            return waitUntil([&] { return !lists.isEmpty() && lastBodies() == bodies; }, 10000);
        }
    };

    StreamSubscription follow(const Stream<QList<QJsonObject>> &stream, Lists &into) {
        return stream.listen([&into](const QList<QJsonObject> &rows) { into.lists.append(rows); },
                             [&into](std::exception_ptr e) { into.errors.append(streamErrorMessage(e)); });
    }
};

} // namespace

TEST_F(TableStreams, GiveTheFirstListThenTheWholeListAfterEachChange) {
    auto ann = signUp();
    auto bob = signUp();
    const QString room = unique("room");
    const QJsonObject older = insertMessage(*ann.client, {{"room_id", room}, {"body", "first"}, {"priority", 2}});

    Lists seen;
    Stream<QList<QJsonObject>> stream =
        bob.client->from("rt_messages").stream({"id"}).eq("room_id", room).order("priority", Order::Desc);
    auto subscription = follow(stream, seen);
    ASSERT_TRUE(seen.waitFor({"first"}));

    struct Step {
        const char *what;
        std::function<void()> change;
        QStringList expected; // bodies, highest priority first
    };
    qint64 secondId = 0;
    const Step steps[] = {
        {"insert",
         [&] {
             secondId = insertMessage(*ann.client, {{"room_id", room}, {"body", "second"}, {"priority", 5}})
                            .value("id")
                            .toInteger();
         },
         {"second", "first"}},
        {"update that reorders",
         [&] {
             runTask(ann.client->from("rt_messages")
                         .update({{"priority", 9}, {"body", "first, edited"}})
                         .eq("id", older.value("id").toInteger())
                         .execute());
         },
         {"first, edited", "second"}},
        {"delete",
         [&] { runTask(ann.client->from("rt_messages").remove().eq("id", secondId).execute()); },
         {"first, edited"}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_TRUE(seen.waitFor(step.expected)) << seen.lastBodies().join(" | ").toStdString();
    }
    EXPECT_TRUE(seen.errors.isEmpty()) << seen.errors.join("; ").toStdString();
    for (const auto &list : seen.lists)
        for (const auto &row : list)
            EXPECT_EQ(row.value("room_id").toString(), room);

    subscription.cancel();
    EXPECT_TRUE(waitUntil([&] { return bob.client->realtime().channels().isEmpty(); }))
        << "cancelling removes the stream's channel";
}

// A delete carries the key alone and reaches every delete feed of the table: the list drops its
// own row by that key, and a row it does not hold gives no new list and no read.
TEST_F(TableStreams, ADeleteGoesByItsKeyAndOneOfAnotherListChangesNothing) {
    auto ann = signUp();
    auto bob = signUp();
    const QString room = unique("room");
    insertMessage(*ann.client, {{"room_id", room}, {"body", "kept"}});
    const qint64 gone = insertMessage(*ann.client, {{"room_id", room}, {"body", "goes"}}).value("id").toInteger();
    const qint64 other =
        insertMessage(*ann.client, {{"room_id", unique("elsewhere")}, {"body", "other"}}).value("id").toInteger();

    Lists seen;
    auto subscription =
        follow(bob.client->from("rt_messages").stream({"id"}).eq("room_id", room).order("id").stream(), seen);
    ASSERT_TRUE(seen.waitFor({"kept", "goes"}));
    const qsizetype before = seen.lists.size();

    runTask(ann.client->from("rt_messages").remove().eq("id", other).execute());
    runTask(ann.client->from("rt_messages").remove().eq("id", gone).execute());
    ASSERT_TRUE(seen.waitFor({"kept"}));
    EXPECT_EQ(seen.lists.size(), before + 1) << "the delete of another room's row gave a list too";
    EXPECT_TRUE(seen.errors.isEmpty()) << seen.errors.join("; ").toStdString();
}
