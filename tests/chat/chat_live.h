#pragma once

// Fresh members and rooms on the local back end for the chat's tests.

#include "live_backend.h"

#include "supabase/http_transport.h"
#include "supabase/supabase_client.h"

#include "test_support.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

#include <memory>

namespace chat_testing {

inline constexpr auto kPassword = "correct horse 42";

struct Member {
    std::unique_ptr<supabase::SupabaseClient> client;
    QString id;
    QString email;
    QString nickname;
};

class ChatLive : public testing_support::LiveBackend {
protected:
    void SetUp() override {
        LiveBackend::SetUp();
        if (IsSkipped())
            return;
        service = makeServiceClient();
    }

    // A signed-in member of their own client; with a nickname made unique from the prefix unless
    // the prefix is null.
    Member member(const QString &nicknamePrefix = QStringLiteral("nick")) {
        Member m;
        const QString email = createUser();
        m.client = makeClient();
        const auto response = testing_support::runTask(m.client->auth().signInWithPassword(email, kPassword));
        m.id = response.user ? response.user->id : QString();
        EXPECT_FALSE(m.id.isEmpty());
        if (!nicknamePrefix.isNull()) {
            m.nickname = unique(nicknamePrefix);
            setProfile(m.id, {{"nickname", m.nickname}});
        }
        return m;
    }

    QString createUser() { return createConfirmedUser(QString::fromLatin1(kPassword)); }

    void setProfile(const QString &userId, QJsonObject values) {
        values.insert("user_id", userId);
        testing_support::runTask(service->from("user_profiles").upsert(values).execute());
    }

    // A room of its own, so that tests never see each other's messages.
    QString room(const QString &type = QStringLiteral("group")) {
        const auto result = testing_support::runTask(service->from("chats")
                                                         .insert(QJsonObject{{"name", unique("room")}, {"type", type}})
                                                         .select("id")
                                                         .single()
                                                         .execute());
        return result.row().value_or(QJsonObject{}).value("id").toString();
    }

    // A message written by the service, at a chosen time.
    QString post(const QString &roomId, const QString &userId, const QString &content, const QDateTime &at,
                 const QJsonObject &extra = {}) {
        QJsonObject row = extra;
        row.insert("chat_id", roomId);
        row.insert("user_id", userId);
        row.insert("content", content);
        row.insert("created_at", at.toUTC().toString(Qt::ISODateWithMs));
        const auto result =
            testing_support::runTask(service->from("chat_messages").insert(row).select("id").single().execute());
        return result.row().value_or(QJsonObject{}).value("id").toString();
    }

    QList<QJsonObject> serviceRows(const QString &table, const QString &column, const QString &value) {
        return testing_support::runTask(service->from(table).select().eq(column, value).execute()).rows();
    }

    std::unique_ptr<supabase::SupabaseClient> service;
};

} // namespace chat_testing
