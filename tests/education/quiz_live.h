#pragma once

// Fresh members, categories and questions on the local back end for the quiz's tests: every test
// works in a category of its own, so that parallel tests never see each other's questions.

#include "live_backend.h"

#include "supabase/supabase_client.h"

#include "test_support.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace quiz_testing {

inline constexpr auto kPassword = "correct horse 42";

struct Member {
    std::unique_ptr<supabase::SupabaseClient> client;
    QString userId;
    QString memberId;
};

class QuizLive : public testing_support::LiveBackend {
protected:
    void SetUp() override {
        LiveBackend::SetUp();
        if (IsSkipped())
            return;
        service = makeServiceClient();
    }

    // A signed-in member of his own client, with a nickname unless told otherwise.
    Member member(const QString &nicknamePrefix = QStringLiteral("quizzer")) {
        Member m;
        const QString email = createConfirmedUser(QString::fromLatin1(kPassword));
        m.client = makeClient();
        const auto session = testing_support::runTask(m.client->auth().signInWithPassword(email, kPassword));
        m.userId = session.user ? session.user->id : QString();
        const auto account = serviceRows("users_auth", "id", m.userId);
        m.memberId = account.isEmpty() ? QString() : account.first().value("member_id").toString();
        EXPECT_FALSE(m.memberId.isEmpty());
        if (!nicknamePrefix.isNull())
            testing_support::runTask(
                service->from("user_profiles")
                    .upsert(QJsonObject{{"user_id", m.userId}, {"nickname", unique(nicknamePrefix)}})
                    .execute());
        return m;
    }

    // `count` questions of a new category with three options each; question i is right at i % 3.
    QStringList questions(const QString &category, int count) {
        QJsonArray rows;
        QStringList ids;
        for (int i = 0; i < count; ++i) {
            const QString id = category + QStringLiteral("_q") + QString::number(i);
            ids.append(id);
            rows.append(QJsonObject{{"id", id},
                                    {"category", category},
                                    {"question", QStringLiteral("Pytanie %1").arg(i)},
                                    {"options", QJsonArray{"a", "b", "c"}},
                                    {"correct_index", i % 3},
                                    {"question_en", QStringLiteral("Question %1").arg(i)},
                                    {"options_en", QJsonArray{"A", "B", "C"}}});
        }
        testing_support::runTask(service->from("questions").insert(rows).execute());
        return ids;
    }

    // An answer stored by the service for the member, at a chosen time; the server still scores it.
    void storeAnswer(const Member &m, const QString &questionId, const QString &category, int selected,
                     const QDateTime &at) {
        testing_support::runTask(service->from("quiz_results")
                                     .insert(QJsonObject{{"member_id", m.memberId},
                                                         {"user_id", m.userId},
                                                         {"question_id", questionId},
                                                         {"category", category},
                                                         {"selected_index", selected},
                                                         {"created_at", at.toUTC().toString(Qt::ISODateWithMs)}})
                                     .execute());
    }

    // The member's answers to the first `count` questions, all right, stored by the service in one
    // insert; the i-th `spacing` seconds before `newest`. No category when `category` is null.
    void storeRightAnswers(const Member &m, const QStringList &ids, int count, const QString &category,
                           const QDateTime &newest, int spacing = 0) {
        QJsonArray rows;
        for (int i = 0; i < count; ++i)
            rows.append(QJsonObject{{"member_id", m.memberId},
                                    {"user_id", m.userId},
                                    {"question_id", ids[i]},
                                    {"category", category.isNull() ? QJsonValue() : QJsonValue(category)},
                                    {"selected_index", i % 3},
                                    {"created_at", newest.addSecs(-spacing * i).toUTC().toString(Qt::ISODateWithMs)}});
        testing_support::runTask(service->from("quiz_results").insert(rows).execute());
    }

    QList<QJsonObject> serviceRows(const QString &table, const QString &column, const QString &value) {
        return testing_support::runTask(service->from(table).select().eq(column, value).execute()).rows();
    }

    std::unique_ptr<supabase::SupabaseClient> service;
};

} // namespace quiz_testing
