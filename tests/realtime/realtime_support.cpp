#include "realtime_support.h"

#include "test_support.h"

#include <QJsonArray>

namespace realtime_test {

using namespace supabase;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

const QString kPassword = QStringLiteral("correct horse 42");

// The tables arrive through a schema change after the gateway started; wait until it knows them.
bool tablesReady(SupabaseClient &service) {
    static bool ready = false;
    if (ready)
        return true;
    ready = waitUntil(
        [&] {
            try {
                for (const char *table : {"rt_messages", "rt_messages_shapes", "rt_messages_probes"})
                    runTask(service.from(QString::fromLatin1(table)).select("id").limit(1).execute());
                return true;
            } catch (const BackendError &) {
                return false;
            }
        },
        15000);
    return ready;
}

} // namespace

void RealtimeBackend::SetUp() {
    LiveBackend::SetUp();
    if (IsSkipped())
        return;
    auto service = makeServiceClient();
    ASSERT_TRUE(tablesReady(*service)) << "the rt_messages tables never appeared: did realtime_schema_setup run?";
}

User RealtimeBackend::signUp() {
    User u;
    u.client = makeClient();
    quickTimings(*u.client);
    // Made by the service and signed in: the public sign-up's per-address limit is for the tests of
    // sign-up itself, which share this back end.
    const QString email = createConfirmedUser(kPassword);
    u.id = runTask(u.client->auth().signInWithPassword(email, kPassword)).user->id;
    return u;
}

void RealtimeBackend::quickTimings(SupabaseClient &client) {
    RealtimeOptions options;
    options.heartbeatInterval = std::chrono::milliseconds(1000);
    options.timeout = std::chrono::milliseconds(5000);
    options.reconnectBackoff = {std::chrono::milliseconds(100), std::chrono::milliseconds(300)};
    client.realtime().setOptions(options);
}

bool RealtimeBackend::subscribe(RealtimeChannel *channel, QString *error) {
    std::optional<RealtimeSubscribeStatus> first;
    QString why;
    channel->subscribe([&first, &why](RealtimeSubscribeStatus status, const QString &e) {
        if (!first) {
            first = status;
            why = e;
        }
    });
    waitUntil([&] { return first.has_value(); }, 10000);
    channel->subscribe([](RealtimeSubscribeStatus, const QString &) {}); // the locals above go away
    if (error)
        *error = why;
    return first == RealtimeSubscribeStatus::Subscribed;
}

QJsonObject RealtimeBackend::insertMessage(SupabaseClient &client, const QJsonObject &row, const QString &table) {
    return runTask(client.from(table).insert(row).select().single().execute()).row().value_or(QJsonObject());
}

bool ChangeLog::waitFor(qsizetype count, int limitMs) {
    return waitUntil([&] { return changes.size() >= count; }, limitMs);
}

QStringList ChangeLog::bodies() const {
    QStringList out;
    for (const auto &c : changes)
        out.append(c.newRecord.value("body").toString());
    return out;
}

} // namespace realtime_test
