// Change feeds under attack, over raw sockets so that each channel can carry its own token: many
// distinct callers on one table, and what deleted rows tell subscribers who could not read them.

#include "realtime_support.h"

#include "backend_test_env.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QUuid>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using realtime_test::RealtimeBackend;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

QByteArray base64Url(const QByteArray &bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// A member's access token as the gateway signs them, for a member id of the test's choosing.
QString tokenFor(const QString &userId) {
    const auto env = orvanta::backend_test::BackendTestEnv::fromEnvironment();
    const QJsonObject claims{{"role", "authenticated"},
                             {"aud", "authenticated"},
                             {"sub", userId},
                             {"exp", QDateTime::currentSecsSinceEpoch() + 3600}};
    const QByteArray signedPart = base64Url(R"({"alg":"HS256","typ":"JWT"})") + '.' +
                                  base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    const QByteArray mac = QMessageAuthenticationCode::hash(
        signedPart, QByteArray::fromStdString(env ? env->jwtSecret : std::string()), QCryptographicHash::Sha256);
    return QString::fromLatin1(signedPart + '.' + base64Url(mac));
}

QString newUserId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// One realtime socket speaking the 1.0.0 serializer by hand.
class RawSocket {
public:
    RawSocket(const QString &url, const QString &apikey) {
        QObject::connect(&_socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
            const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
            const QString event = m.value("event").toString();
            const QString topic = m.value("topic").toString();
            if (event == "phx_reply")
                _replies[topic] = m.value("payload").toObject().value("status").toString();
            else if (event == "postgres_changes")
                _changes[topic].append(m.value("payload").toObject().value("data").toObject());
        });
        QString ws = url;
        ws.replace(QLatin1String("http"), QLatin1String("ws"));
        _socket.open(QUrl(ws + "/realtime/v1/websocket?vsn=1.0.0&apikey=" + apikey));
    }

    bool waitOpen() {
        return waitUntil([&] { return _socket.state() == QAbstractSocket::ConnectedState; }, 10000);
    }

    // Joins `topic` with the bindings, as the token's caller (none: the connection's key).
    void join(const QString &topic, const QJsonArray &bindings, const QString &token = {}) {
        QJsonObject payload{{"config", QJsonObject{{"postgres_changes", bindings}}}};
        if (!token.isEmpty())
            payload["access_token"] = token;
        const QString ref = QString::number(++_ref);
        send(QJsonObject{{"topic", QString("realtime:" + topic)},
                         {"event", "phx_join"},
                         {"ref", ref},
                         {"join_ref", ref},
                         {"payload", payload}});
    }

    QString replyOf(const QString &topic) const { return _replies.value("realtime:" + topic); }
    qsizetype replies() const { return _replies.size(); }
    QList<QJsonObject> changesOf(const QString &topic) const { return _changes.value("realtime:" + topic); }
    qsizetype changeCount() const {
        qsizetype n = 0;
        for (const auto &list : _changes)
            n += list.size();
        return n;
    }

private:
    void send(const QJsonObject &m) { _socket.sendTextMessage(QJsonDocument(m).toJson(QJsonDocument::Compact)); }

    QWebSocket _socket;
    int _ref = 0;
    QHash<QString, QString> _replies;
    QHash<QString, QList<QJsonObject>> _changes;
};

QJsonObject binding(const QString &event, const QString &table, const QString &filter = {}) {
    QJsonObject b{{"event", event}, {"schema", "public"}, {"table", table}};
    if (!filter.isEmpty())
        b["filter"] = filter;
    return b;
}

class RealtimeAttacks : public RealtimeBackend {
protected:
    void SetUp() override {
        RealtimeBackend::SetUp();
        if (IsSkipped())
            return;
        if (!orvanta::backend_test::BackendTestEnv::fromEnvironment())
            GTEST_SKIP() << "the back end's JWT secret is not at hand";
        service = makeServiceClient();
    }

    std::unique_ptr<RawSocket> openSocket(const QString &apikey) {
        auto s = std::make_unique<RawSocket>(env.url, apikey);
        EXPECT_TRUE(s->waitOpen());
        return s;
    }

    qint64 insertAs(const QString &userId, const QString &room, const QString &body, const QString &privateTo = {},
                    const QString &table = QStringLiteral("rt_messages")) {
        QJsonObject row{{"room_id", room}, {"body", body}, {"user_id", userId}};
        if (!privateTo.isEmpty())
            row["private_to"] = privateTo;
        return insertMessage(*service, row, table).value("id").toInteger();
    }

    void remove(qint64 id, const QString &table) { runTask(service->from(table).remove().eq("id", id).execute()); }

    // Made-up callers become accounts, since a token of nobody is refused.
    void makeUsers(const QStringList &ids) {
        runTask(service->rpc("rt_test_users", {{"p_ids", QJsonArray::fromStringList(ids)}}).execute());
    }

    std::unique_ptr<supabase::SupabaseClient> service;
};

} // namespace

// A thousand distinct callers on one table: the per-caller reads of one row must neither wedge the
// connection they share nor the feed, and the next change must still reach everybody.
TEST_F(RealtimeAttacks, AThousandDistinctCallersOnOneTableAllReceiveEveryInsert) {
    constexpr int kSockets = 10;
    constexpr int kChannelsEach = 100; // the gateway's limit per connection
    const QString room = unique("crowd");
    QStringList callers;
    for (int i = 0; i < kSockets * kChannelsEach; ++i)
        callers.append(newUserId());
    makeUsers(callers);
    std::vector<std::unique_ptr<RawSocket>> sockets;
    for (int s = 0; s < kSockets; ++s) {
        sockets.push_back(openSocket(env.anonKey));
        for (int c = 0; c < kChannelsEach; ++c)
            sockets.back()->join(QString("crowd-%1").arg(c), {binding("INSERT", "rt_messages", "room_id=eq." + room)},
                                 tokenFor(callers[s * kChannelsEach + c]));
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto &s : sockets)
                if (s->replies() < kChannelsEach)
                    return false;
            return true;
        },
        60000));
    for (const auto &s : sockets)
        for (int c = 0; c < kChannelsEach; ++c)
            ASSERT_EQ(s->replyOf(QString("crowd-%1").arg(c)), "ok");

    auto delivered = [&] {
        qsizetype n = 0;
        for (const auto &s : sockets)
            n += s->changeCount();
        return n;
    };
    // A row of some kilobytes, so that a thousand copies of it outgrow the socket buffers.
    const QString body = QString("x").repeated(4000);
    const QString writer = newUserId();
    insertAs(writer, room, body);
    EXPECT_TRUE(waitUntil([&] { return delivered() >= kSockets * kChannelsEach; }, 60000))
        << delivered() << " of " << kSockets * kChannelsEach << " delivered";
    insertAs(writer, room, "and again");
    EXPECT_TRUE(waitUntil([&] { return delivered() >= 2 * kSockets * kChannelsEach; }, 60000))
        << delivered() << " of " << 2 * kSockets * kChannelsEach << " delivered";
    ASSERT_FALSE(sockets.front()->changesOf("crowd-0").isEmpty());
    EXPECT_EQ(sockets.front()->changesOf("crowd-0").first().value("record").toObject().value("body").toString(), body);
}

// A delete cannot be read back under the subscriber's policies, so what it carries and whom it
// reaches must tell nothing that a select would not: a caller without SELECT on the table gets no
// event, whatever it subscribed to, and every delete binding of the table gets every delete, its
// key alone, whatever its filter, so that subscribing with guesses of a hidden column learns
// nothing.
TEST_F(RealtimeAttacks, DeletesTellSubscribersNothingTheyCouldNotSelect) {
    const QString ann = newUserId();
    const QString bob = newUserId();
    makeUsers({ann, bob});
    const QString room = unique("room");
    // Its own table: every delete of a table reaches each of these probes, another test's too.
    const QString table = QStringLiteral("rt_messages_probes");
    const qint64 secret = insertAs(ann, room, "the secret", ann, table);
    const qint64 other = insertAs(ann, room, "another", {}, table);
    const qint64 closing = insertAs(ann, room, "closing", {}, table);

    auto anon = openSocket(env.anonKey);
    anon->join("everything", {binding("DELETE", "*")});
    auto member = openSocket(env.anonKey);
    const QString bobToken = tokenFor(bob);
    struct Probe {
        QString topic;
        QString filter;
    };
    const QList<Probe> probes = {
        {"right-guess", "body=eq.the secret"},       {"wrong-guess", "body=eq.a wrong guess"},
        {"right-owner", "private_to=eq." + ann},     {"wrong-owner", "private_to=eq." + bob},
        {"by-key", QString("id=eq.%1").arg(secret)}, {"other-key", QString("id=eq.%1").arg(other)},
    };
    for (const Probe &p : probes)
        member->join(p.topic, {binding("DELETE", table, p.filter)}, bobToken);
    member->join("closing", {binding("DELETE", table, QString("id=eq.%1").arg(closing))}, bobToken);
    // The closing channel shares the anonymous channel's socket too, so that its delete comes
    // after anything the first delete sent there.
    anon->join("closing", {binding("DELETE", table, QString("id=eq.%1").arg(closing))}, bobToken);
    ASSERT_TRUE(waitUntil([&] { return anon->replies() == 2 && member->replies() == probes.size() + 1; }, 15000));
    ASSERT_EQ(anon->replyOf("everything"), "ok");

    remove(secret, table);
    remove(closing, table);
    ASSERT_TRUE(waitUntil([&] { return !member->changesOf("closing").isEmpty(); }, 15000));
    ASSERT_TRUE(waitUntil([&] { return !anon->changesOf("closing").isEmpty(); }, 15000));
    // Within one change the topics of a socket are served in no promised order, so the closing
    // delete's copies to the probes may still follow its own: wait until every probe has both.
    for (const Probe &p : probes)
        EXPECT_TRUE(waitUntil([&] { return member->changesOf(p.topic).size() >= 2; }, 5000)) << p.topic.toStdString();

    // Every table's deletes reach "everything", those of tables anon may select (the chat's, from
    // other tests) too: none of this table's may.
    for (const QJsonObject &data : anon->changesOf("everything"))
        EXPECT_NE(data.value("table").toString(), table) << "anon may not select the table";
    EXPECT_EQ(member->changesOf("right-guess").size(), member->changesOf("wrong-guess").size());
    EXPECT_EQ(member->changesOf("right-owner").size(), member->changesOf("wrong-owner").size());
    // No filter is tested on a delete, the key's neither: each probe has both deletes, keys alone.
    for (const Probe &p : probes) {
        EXPECT_EQ(member->changesOf(p.topic).size(), 2) << p.topic.toStdString();
        for (const QJsonObject &data : member->changesOf(p.topic)) {
            const QJsonObject old = data.value("old_record").toObject();
            EXPECT_EQ(old.keys(), QStringList({"id"})) << p.topic.toStdString();
            const qint64 id = old.value("id").toInteger();
            EXPECT_TRUE(id == secret || id == closing) << p.topic.toStdString();
            EXPECT_FALSE(data.contains("record")) << p.topic.toStdString();
        }
    }
}
