#pragma once

// The social page's back end in memory behind the scripted HTTP server: a member's sign-in, the
// terms flag, mutes, the ranking, the user count, the online count, rooms and friends, each with
// the knobs the tests need (a refusal, a late answer).

#include "fake_http_server.h"

#include "supabase/supabase_client.h"

#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace social_testing {

using testing_support::FakeHttpServer;
using Reply = FakeHttpServer::Reply;
using Request = FakeHttpServer::Request;

inline const QString kUserId = QStringLiteral("5e55a000-0000-4000-8000-000000000025");

// Scalars too: a procedure answers a bare true, number or null.
inline Reply json(int status, const QJsonValue &body) {
    if (body.isObject() || body.isArray())
        return FakeHttpServer::jsonValue(status, body);
    const QByteArray wrapped = QJsonDocument(QJsonArray{body}).toJson(QJsonDocument::Compact);
    return FakeHttpServer::json(status, wrapped.mid(1, wrapped.size() - 2));
}

inline Reply refusal(int status = 500) {
    return json(status, QJsonObject{{"code", "XX000"}, {"message", "scripted failure"}});
}

class SocialBackend {
public:
    // Serves through the server and points the process-wide client at it; dispose() it after.
    void serve() {
        server.setHandler([this](const Request &r) { return answer(r); });
        supabase::ClientOptions options;
        options.persistSession = false;
        testing_support::runTask(supabase::SupabaseClient::initialize(
            server.url().toString(QUrl::StripTrailingSlash), QStringLiteral("anon-key-of-the-scripted-back-end"),
            options));
    }

    void signIn() {
        testing_support::runTask(supabase::SupabaseClient::instance().auth().signInWithPassword(
            QStringLiteral("ann@example.com"), QStringLiteral("pw")));
    }

    int count(const QString &path) const { return server.countRequests(path); }
    QList<QJsonObject> bodiesOf(const QString &path) const {
        QList<QJsonObject> bodies;
        for (const Request &r : server.requests())
            if (r.path() == path)
                bodies.append(QJsonDocument::fromJson(r.body).object());
        return bodies;
    }

    Reply answer(const Request &r) {
        const QString path = r.path();
        if (down && path.startsWith(QLatin1String("/rest/v1/"))) {
            Reply gone;
            gone.drop = true; // no answer at all, as from a stopped back end
            return gone;
        }
        if (path == "/auth/v1/token")
            return json(200, QJsonObject{{"access_token", "access-token-of-the-test"},
                                         {"refresh_token", "refresh-token-of-the-test"},
                                         {"token_type", "bearer"},
                                         {"expires_in", 3600},
                                         {"user", QJsonObject{{"id", kUserId}, {"email", "ann@example.com"}}}});
        if (path.startsWith(QLatin1String("/auth/v1/")))
            return json(200, QJsonObject{});
        if (path == "/rest/v1/rpc/get_chat_terms_accepted") {
            if (termsCheckFails)
                return refusal();
            return json(200, termsAnswer);
        }
        if (path == "/rest/v1/rpc/set_chat_terms_accepted") {
            Reply reply = termsSaveFails ? refusal() : json(200, QJsonValue());
            reply.delayMs = termsSaveDelayMs;
            if (!termsSaveFails)
                termsAnswer = true;
            return reply;
        }
        if (path == "/rest/v1/rpc/get_top_streak_users")
            return json(200, ranking);
        if (path == "/rest/v1/rpc/get_total_users_count")
            return totalUsers ? json(200, *totalUsers) : refusal();
        if (path == "/rest/v1/users_auth")
            return json(200, accountRows);
        if (path == "/rest/v1/chat_channel_mute")
            return muteReadFails ? refusal() : json(200, muteRows);
        if (path == "/rest/v1/rpc/upsert_chat_channel_mute") {
            Reply reply = muteWriteFails ? refusal() : json(200, QJsonValue());
            reply.delayMs = muteWriteDelayMs;
            return reply;
        }
        if (path == "/rest/v1/rpc/get_online_count")
            return onlineFails ? refusal() : json(200, online);
        if (path == "/rest/v1/chats")
            return roomsFail ? refusal() : json(200, QJsonArray());
        if (path == "/rest/v1/social_friend_invites")
            return friendsFail ? refusal() : json(200, invites);
        if (path == "/rest/v1/social_friends_v")
            return friendsFail ? refusal() : json(200, friends);
        return json(200, QJsonArray());
    }

    FakeHttpServer server;
    bool down = false; // the data paths get no answer
    QJsonValue termsAnswer = false;
    bool termsCheckFails = false;
    bool termsSaveFails = false;
    int termsSaveDelayMs = 0;
    QJsonArray ranking;
    std::optional<QJsonValue> totalUsers = QJsonValue(0);
    QJsonArray accountRows;
    QJsonArray muteRows;
    bool muteReadFails = false;
    bool muteWriteFails = false;
    int muteWriteDelayMs = 0;
    QJsonValue online = 0;
    bool onlineFails = false;
    bool roomsFail = false;
    bool friendsFail = false;
    QJsonArray invites;
    QJsonArray friends;
};

} // namespace social_testing
