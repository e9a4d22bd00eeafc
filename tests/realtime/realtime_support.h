#pragma once

#include "live_backend.h"

#include "supabase/realtime_channel.h"
#include "supabase/supabase_client.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace realtime_test {

// A signed-in user with a client of its own.
struct User {
    std::unique_ptr<supabase::SupabaseClient> client;
    QString id;
};

// The local back end with the realtime tests' tables rt_messages and its copies (rooms of messages,
// some addressed to one reader: only the sender and that reader may select those). A test that
// listens for deletes uses a copy no other test writes to, since a delete reaches every delete
// listener of its table.
class RealtimeBackend : public testing_support::LiveBackend {
protected:
    void SetUp() override;

    User signUp();
    // Subscribes and waits for the first status: true when it is Subscribed.
    bool subscribe(supabase::RealtimeChannel *channel, QString *error = nullptr);
    // Inserts as the client's user and answers the stored row.
    QJsonObject insertMessage(supabase::SupabaseClient &client, const QJsonObject &row,
                              const QString &table = QStringLiteral("rt_messages"));
    // Short heartbeats, time-outs and back-off, so that losses show within a test.
    static void quickTimings(supabase::SupabaseClient &client);
};

// What a change listener heard, in order.
struct ChangeLog {
    QList<supabase::PostgresChangePayload> changes;
    supabase::RealtimeChannel::ChangeCallback callback() {
        return [this](const supabase::PostgresChangePayload &p) {
            changes.append(p);
        };
    }
    bool waitFor(qsizetype count, int limitMs = 10000);
    QStringList bodies() const;
};

} // namespace realtime_test
