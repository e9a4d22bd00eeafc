#pragma once

// A quiz back end in memory behind the scripted HTTP server: the questions (without their correct
// option and explanations), one member's stored answers, the judging of an answer, the review's
// questions, the reset procedure and the review's filtered, ordered pages, answered as
// the real back end does, with the knobs the tests need (refused writes, a reset's answer, a
// delayed page).

#include "fake_http_server.h"

#include "supabase/supabase_client.h"

#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <algorithm>
#include <functional>

namespace quiz_testing {

using testing_support::FakeHttpServer;

class ScriptedQuizBackend {
public:
    // Serves through `server` and makes the process-wide client speak to it; dispose() it after.
    void serveAsTheBackEnd(FakeHttpServer &server) {
        server.setHandler([this](const Request &r) { return answer(r); });
        supabase::ClientOptions options;
        options.persistSession = false;
        testing_support::runTask(
            supabase::SupabaseClient::initialize(server.url().toString(QUrl::StripTrailingSlash),
                                                 QStringLiteral("anon-key-of-the-scripted-back-end"), options));
    }

    using Reply = FakeHttpServer::Reply;
    using Request = FakeHttpServer::Request;

    // question i of `category` has the options "<id> A".."<id> D" and is right at i % 4.
    QStringList addQuestions(const QString &category, int count, bool english = true, bool explained = true) {
        QStringList ids;
        for (int i = 0; i < count; ++i) {
            const QString id = category + QStringLiteral("_%1").arg(i, 2, 10, QLatin1Char('0'));
            QJsonObject row{{"id", id},
                            {"category", category},
                            {"question", QStringLiteral("Pytanie %1").arg(id)},
                            {"options", options(id, {" A", " B", " C", " D"})},
                            {"correct_index", i % 4}};
            if (explained)
                row.insert("explanation", QStringLiteral("Wyjaśnienie %1").arg(id));
            if (english) {
                row.insert("question_en", QStringLiteral("Question %1").arg(id));
                row.insert("options_en", options(id, {" a", " b", " c", " d"}));
                if (explained)
                    row.insert("explanation_en", QStringLiteral("Explanation %1").arg(id));
            }
            questions.append(row);
            ids.append(id);
        }
        return ids;
    }

    // A stored answer; `minutesAgo` orders the review, newest first.
    void storeAnswer(const QString &member, const QString &questionId, const QString &category, int selected,
                     bool correct, int minutesAgo) {
        results.append(QJsonObject{{"member_id", member},
                                   {"user_id", member},
                                   {"question_id", questionId},
                                   {"category", category},
                                   {"correct", correct},
                                   {"selected_index", selected},
                                   {"points", correct ? 1 : 0},
                                   {"created_at", QStringLiteral("2026-01-01T00:00:00Z")},
                                   {"order", -minutesAgo}});
    }

    void removeQuestion(const QString &id) {
        questions.erase(std::remove_if(questions.begin(), questions.end(),
                                       [&](const QJsonObject &q) { return q.value("id").toString() == id; }),
                        questions.end());
    }

    // The stored-order correct option of a question, which only the back end knows.
    int correctIndexOf(const QString &id) const {
        for (const QJsonObject &q : questions)
            if (q.value("id").toString() == id)
                return q.value("correct_index").toInt();
        return -1;
    }
    // The answers the back end judged and stored, as stored.
    QList<QJsonObject> writes() const { return judged; }
    int answerCalls() const {
        return int(std::count_if(requestLog.cbegin(), requestLog.cend(),
                                 [](const Request &r) { return r.path() == "/rest/v1/rpc/answer_quiz_question"; }));
    }
    int resetCalls() const {
        return int(std::count_if(requestLog.cbegin(), requestLog.cend(), [](const Request &r) {
            return r.path() == "/rest/v1/rpc/reset_quiz_results_for_user";
        }));
    }
    QList<Request> pageRequests() const {
        QList<Request> out;
        for (const Request &r : requestLog)
            if (r.method == "GET" && r.path() == "/rest/v1/quiz_results" && !r.query("order").isEmpty())
                out.append(r);
        return out;
    }

    Reply answer(const Request &r) {
        requestLog.append(r);
        const QString path = r.path();
        if (path == "/rest/v1/questions")
            return readQuestions(r);
        if (path == "/rest/v1/quiz_results" && r.method == "GET")
            return readResults(r);
        if (path == "/rest/v1/quiz_results" && r.method != "GET")
            return FakeHttpServer::json(401, R"({"code":"42501","message":"permission denied for table quiz_results"})");
        if (path == "/rest/v1/rpc/answer_quiz_question") {
            if (refuseWrites)
                return FakeHttpServer::json(403, R"({"code":"42501","message":"answers are stored for the signed-in member only"})");
            return judge(QJsonDocument::fromJson(r.body).object());
        }
        if (path == "/rest/v1/rpc/my_answered_questions") {
            const QJsonArray ids = QJsonDocument::fromJson(r.body).object().value("p_question_ids").toArray();
            QJsonArray out;
            for (const QJsonObject &q : questions)
                if (ids.contains(q.value("id")) && std::any_of(results.cbegin(), results.cend(), [&](const QJsonObject &a) {
                        return a.value("question_id") == q.value("id");
                    }))
                    out.append(q);
            return FakeHttpServer::jsonValue(200, out);
        }
        if (path == "/rest/v1/rpc/reset_quiz_results_for_user") {
            const QJsonObject args = QJsonDocument::fromJson(r.body).object();
            if (resetAnswer.isObject() && resetAnswer.toObject().value("success").toBool()) {
                const QString category = args.value("p_category").toString();
                results.erase(std::remove_if(
                                  results.begin(), results.end(),
                                  [&](const QJsonObject &row) { return row.value("category").toString() == category; }),
                              results.end());
            }
            return resetAnswer.isNull() ? FakeHttpServer::json(200, "null")
                                        : FakeHttpServer::jsonValue(200, resetAnswer);
        }
        return FakeHttpServer::json(404, R"({"message":"no such path"})");
    }

    QList<QJsonObject> questions;
    QList<QJsonObject> results;
    QList<QJsonObject> judged;
    QList<Request> requestLog;
    bool refuseWrites = false;
    bool refuseResultReads = false;
    bool refuseQuestionReads = false;
    QJsonValue resetAnswer = QJsonObject{{"success", true}, {"deleted_count", 1}};
    // How long the answer to a review page waits, by its request.
    std::function<int(const Request &)> pageDelay;

private:
    static QJsonArray options(const QString &id, const QStringList &suffixes) {
        QJsonArray out;
        for (const QString &suffix : suffixes)
            out.append(QString(id + suffix));
        return out;
    }

    static bool matches(const QJsonObject &row, const QUrlQuery &query) {
        for (const auto &[key, condition] : query.queryItems(QUrl::FullyDecoded)) {
            if (key == "select" || key == "order" || key == "offset" || key == "limit" || key == "on_conflict")
                continue;
            const QJsonValue value = row.value(key);
            if (condition == "not.is.null") {
                if (value.isNull() || value.isUndefined())
                    return false;
            } else if (condition.startsWith("eq.")) {
                const QString wanted = condition.mid(3);
                const QString have =
                    value.isBool() ? (value.toBool() ? "true" : "false") : value.toVariant().toString();
                if (have != wanted)
                    return false;
            } else if (condition.startsWith("in.(")) {
                QStringList list = condition.mid(4, condition.size() - 5).split(u',');
                for (QString &item : list)
                    item.remove(u'"');
                if (!list.contains(value.toString()))
                    return false;
            }
        }
        return true;
    }

    static QJsonArray page(const QList<QJsonObject> &rows, const QUrlQuery &query) {
        const int offset = query.queryItemValue("offset").toInt();
        const int limit = query.hasQueryItem("limit") ? query.queryItemValue("limit").toInt() : int(rows.size());
        QJsonArray out;
        for (int i = offset; i < std::min<int>(int(rows.size()), offset + limit); ++i)
            out.append(rows.at(i));
        return out;
    }

    // As the back end's column grants have it: a question without its correct option and
    // explanations, and a read that asks for those refused.
    Reply readQuestions(const Request &r) {
        if (refuseQuestionReads)
            return FakeHttpServer::json(503, R"({"code":"XX000","message":"scripted failure"})");
        const QUrlQuery query(r.url);
        const QString select = query.queryItemValue("select");
        if (select.isEmpty() || select.contains("*") || select.contains("correct_index") || select.contains("explanation"))
            return FakeHttpServer::json(401, R"({"code":"42501","message":"permission denied for table questions"})");
        QList<QJsonObject> rows;
        for (QJsonObject q : questions)
            if (matches(q, query)) {
                for (const char *hidden : {"correct_index", "explanation", "explanation_en"})
                    q.remove(hidden);
                rows.append(q);
            }
        if (r.method == "HEAD" || r.header("Prefer").contains("count=exact")) {
            Reply reply = FakeHttpServer::json(200, r.method == "HEAD" ? QByteArray() : QByteArray("[]"));
            reply.headers.append({"Content-Range", QByteArray("*/") + QByteArray::number(rows.size())});
            return reply;
        }
        return FakeHttpServer::jsonValue(200, page(rows, query));
    }

    Reply readResults(const Request &r) {
        if (refuseResultReads)
            return FakeHttpServer::json(503, R"({"code":"XX000","message":"scripted failure"})");
        const QUrlQuery query(r.url);
        QList<QJsonObject> rows;
        for (const QJsonObject &row : results)
            if (matches(row, query))
                rows.append(row);
        if (query.hasQueryItem("order"))
            std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject &a, const QJsonObject &b) {
                return a.value("order").toInt() > b.value("order").toInt();
            });
        Reply reply = FakeHttpServer::jsonValue(200, page(rows, query));
        if (pageDelay && query.hasQueryItem("order"))
            reply.delayMs = pageDelay(r);
        return reply;
    }

    // Judges and stores an answer once, as answer_quiz_question does.
    Reply judge(const QJsonObject &args) {
        const QJsonValue id = args.value("p_question_id");
        const int selected = args.value("p_selected_index").toInt();
        const auto question = std::find_if(questions.cbegin(), questions.cend(),
                                           [&](const QJsonObject &q) { return q.value("id") == id; });
        if (!id.isNull() && question == questions.cend())
            return FakeHttpServer::json(400, R"({"code":"22023","message":"no question"})");
        for (const QJsonObject &existing : results)
            if (!id.isNull() && existing.value("question_id") == id)
                return FakeHttpServer::jsonValue(200, judgement(existing, *question, false));
        const bool correct = !id.isNull() && question->value("correct_index").toInt() == selected;
        QJsonObject row{{"member_id", args.value("p_member_id")},
                        {"user_id", args.value("p_user_id")},
                        {"question_id", id},
                        {"category", id.isNull() ? QJsonValue() : question->value("category")},
                        {"correct", correct},
                        {"selected_index", selected},
                        {"points", correct ? 1 : 0},
                        {"created_at", QStringLiteral("2026-01-01T00:00:00Z")}};
        upsert(row);
        judged.append(row);
        return FakeHttpServer::jsonValue(200, judgement(row, id.isNull() ? QJsonObject() : *question, true));
    }
    static QJsonObject judgement(const QJsonObject &row, const QJsonObject &question, bool storedNow) {
        QJsonObject out{{"question_id", row.value("question_id")}, {"selected_index", row.value("selected_index")},
                        {"correct", row.value("correct")},         {"points", row.value("points")},
                        {"stored_now", storedNow}};
        for (const char *key : {"correct_index", "explanation", "explanation_en"})
            if (question.contains(key))
                out.insert(key, question.value(key));
        return out;
    }

    void upsert(QJsonObject row) {
        for (QJsonObject &existing : results)
            if (existing.value("member_id") == row.value("member_id") &&
                existing.value("question_id") == row.value("question_id") && !row.value("question_id").isNull()) {
                row.insert("order", existing.value("order"));
                existing = row;
                return;
            }
        row.insert("order", int(results.size()) + 1000);
        results.append(row);
    }
};

} // namespace quiz_testing
