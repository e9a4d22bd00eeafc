#pragma once

// The dashboard's reads in memory behind the scripted HTTP server: each table, view and procedure
// the workspace reads answers a settable value, and any path can be made to fail or never answer.

#include "social_scripted_backend.h"

#include <QHash>

namespace dashboard_testing {

using social_testing::json;
using social_testing::kUserId;
using social_testing::refusal;
using testing_support::FakeHttpServer;
using Reply = FakeHttpServer::Reply;
using Request = FakeHttpServer::Request;

inline Reply hang() {
    Reply reply;
    reply.never = true;
    return reply;
}

inline Reply counted(int total) {
    Reply reply = json(200, QJsonArray());
    reply.headers.append({"Content-Range", QByteArray("*/") + QByteArray::number(total)});
    return reply;
}

// Sign-in and the paths the dashboard does not read are the social page's back end's.
class DashboardBackend {
public:
    void serve() {
        social.serve();
        server.setHandler([this](const Request &r) { return answer(r); });
    }
    void signIn() { social.signIn(); }

    int count(const QString &path) const { return server.countRequests(path); }
    // Requests to the member's own data (everything but the shared reads).
    int personalRequests() const {
        int n = 0;
        for (const char *path :
             {"/rest/v1/rpc/get_user_streak", "/rest/v1/trading_journal_entries", "/rest/v1/rpc/get_user_quiz_stats",
              "/rest/v1/chat_messages", "/rest/v1/daily_summary"})
            n += count(path);
        return n;
    }

    Reply answer(const Request &r) {
        const QString path = r.path();
        if (down) {
            Reply gone;
            gone.drop = true; // no answer at all, as from a stopped back end
            return gone;
        }
        if (overrides.contains(path))
            return overrides.value(path);
        if (path == "/rest/v1/daily_market_overview")
            return json(200, overview);
        if (path == "/rest/v1/macro_news")
            return json(200, macroEvents);
        if (path == "/rest/v1/fear_greed_index")
            return json(200, fearGreed);
        if (path == "/rest/v1/news")
            return json(200, news);
        if (path == "/rest/v1/trader_analyses")
            return json(200, analyses);
        if (path == "/rest/v1/v_fedwatch_latest")
            return json(200, r.query("meeting_date").isEmpty() ? fedWatchAny : fedWatchAhead);
        if (path == "/rest/v1/rpc/get_total_users_count")
            return totalUsers ? json(200, *totalUsers) : refusal();
        if (path == "/rest/v1/users_auth")
            return json(200, accountRows);
        if (path == "/rest/v1/rpc/get_user_streak")
            return json(200, QJsonObject{{"current_streak", streak}});
        if (path == "/rest/v1/trading_journal_entries") {
            if (r.method == "HEAD")
                return counted(journalEntries);
            if (r.query("trade_status") != "eq.closed")
                return json(200, journalRows);
            QJsonArray closed;
            for (const QJsonValue &row : journalRows)
                if (row.toObject().value("trade_status") == "closed")
                    closed.append(row);
            return json(200, closed);
        }
        if (path == "/rest/v1/rpc/get_user_quiz_stats")
            return json(200, QJsonArray{QJsonObject{{"total_points", quizPoints}}});
        if (path == "/rest/v1/chat_messages")
            return counted(chatMessages);
        return social.answer(r);
    }

    social_testing::SocialBackend social;
    FakeHttpServer &server = social.server;
    QHash<QString, Reply> overrides;
    bool down = false;
    QJsonArray overview;
    QJsonArray macroEvents;
    QJsonArray fearGreed;
    QJsonArray news;
    QJsonArray analyses;
    QJsonArray fedWatchAhead;
    QJsonArray fedWatchAny;
    std::optional<QJsonValue> totalUsers = QJsonValue(42);
    QJsonArray accountRows;
    int streak = 12;
    int journalEntries = 17;
    QJsonArray journalRows;
    int quizPoints = 340;
    int chatMessages = 1234;
};

} // namespace dashboard_testing
