// The signal tables' feeds: members hear the signals, their updates and the second trader's; a
// guest hears only the marker's table (an open signal's id and time).

#include "realtime_support.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace supabase;
using realtime_test::ChangeLog;
using realtime_test::RealtimeBackend;
using testing_support::runTask;

namespace {

const QStringList kTables = {"signals", "signals_updates", "brastow_signals", "brastow_signals_updates",
                             "active_signal_marks"};

class SignalFeeds : public RealtimeBackend {
protected:
    // One channel per table, each with its own log.
    void listen(SupabaseClient &client, QList<ChangeLog> &logs, QStringList *errors) {
        logs.resize(kTables.size());
        for (qsizetype t = 0; t < kTables.size(); ++t) {
            auto *channel = client.channel(unique("signal-feed"));
            channel->onPostgresChanges(PostgresChangeEvent::All, "public", kTables.at(t), QString(),
                                       logs[t].callback());
            QString error;
            if (!subscribe(channel, &error) && errors)
                errors->append(kTables.at(t) + ": " + error);
        }
    }
    QString write(SupabaseClient &service, const QString &table, const QJsonObject &row) {
        return runTask(service.from(table).insert(row).select("id").single().execute())
            .row()
            .value_or(QJsonObject())
            .value("id")
            .toString();
    }
};

// The keys of the rows a log heard that belong to `ids`, each with its table's name.
QStringList heard(const QList<ChangeLog> &logs, const QStringList &ids) {
    QStringList out;
    for (qsizetype t = 0; t < logs.size(); ++t)
        for (const auto &change : logs.at(t).changes) {
            const QJsonObject row = change.newRecord.isEmpty() ? change.oldRecord : change.newRecord;
            const QString id = row.value("id").toString();
            if (ids.contains(id))
                out.append(kTables.at(t) + " " + id);
        }
    return out;
}

} // namespace

TEST_F(SignalFeeds, AGuestHearsOnlyTheMarkOfAnOpenSignal) {
    auto member = signUp();
    auto guest = makeClient();
    quickTimings(*guest);
    auto service = makeServiceClient();

    QList<ChangeLog> memberHeard, guestHeard;
    QStringList memberErrors;
    listen(*member.client, memberHeard, &memberErrors);
    ASSERT_TRUE(memberErrors.isEmpty()) << memberErrors.join("; ").toStdString();
    listen(*guest, guestHeard, nullptr); // a refused join and a silent one are both fine

    const QString signal =
        write(*service, "signals", {{"symbol", "EURUSD"}, {"entry", "1.0900"}, {"is_active", true}});
    const QString update = write(*service, "signals_updates", {{"signal_id", signal}, {"message", "SL na BE"}});
    const QString second =
        write(*service, "brastow_signals", {{"symbol", "GBPUSD"}, {"entry", "1.2700"}, {"is_active", true}});
    const QString secondUpdate =
        write(*service, "brastow_signals_updates", {{"signal_id", second}, {"message", "TP1"}});
    // Written last: once the guest has this mark, it has had everything before it.
    const QString last = write(*service, "signals", {{"symbol", "USDJPY"}, {"entry", "150.00"}, {"is_active", true}});
    const QStringList ours = {signal, update, second, secondUpdate, last};

    ASSERT_TRUE(testing_support::waitUntil([&] { return heard(memberHeard, ours).size() >= 7; }, 15000))
        << heard(memberHeard, ours).join(", ").toStdString();
    ASSERT_TRUE(testing_support::waitUntil([&] { return heard(guestHeard, {last}).size() >= 1; }, 15000))
        << "the guest's marker feed";
    testing_support::pump(300);

    EXPECT_EQ(heard(guestHeard, ours),
              QStringList({"active_signal_marks " + signal, "active_signal_marks " + last}));
    QStringList expectedMember = {"signals " + signal,
                                  "signals " + last,
                                  "signals_updates " + update,
                                  "brastow_signals " + second,
                                  "brastow_signals_updates " + secondUpdate,
                                  "active_signal_marks " + signal,
                                  "active_signal_marks " + last};
    EXPECT_EQ(heard(memberHeard, ours), expectedMember);
    for (const auto &change : guestHeard.last().changes)
        EXPECT_EQ(change.newRecord.keys(), QStringList({"created_at", "id"}));
}
