// The chat's records and the community profile: what their readers accept, what they refuse, and
// that the cached forms read back to the same records.

#include "core/iso_date_time.h"
#include "features/chat/chat_message.h"
#include "features/chat/chat_room.h"
#include "features/chat/reaction_count.h"
#include "features/chat/realtime_message.h"
#include "features/social/user_profile.h"

#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

QJsonObject parse(const char *json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

const char *const base = R"("id": "m1", "chat_id": "room", "created_at": "2024-05-01T10:00:00.123456Z")";

QJsonObject messageRow(const char *extra) {
    return parse((std::string("{") + base + (*extra ? ", " : "") + extra + "}").c_str());
}

} // namespace

TEST(IsoDateTime, ReadsTheBackEndsFormsAndKeepsTheZonelessChoice) {
    struct Case {
        const char *text;
        ZonelessTime zoneless;
        const char *utc; // the instant in UTC, or nullptr for no parse
        Qt::TimeSpec spec;
    };
    const Case cases[] = {
        {"2024-05-01T10:00:00Z", ZonelessTime::Local, "2024-05-01T10:00:00.000", Qt::UTC},
        {"2024-05-01 10:00:00.123456+00:00", ZonelessTime::Local, "2024-05-01T10:00:00.123", Qt::UTC},
        {"2024-05-01T12:30:00+02:30", ZonelessTime::Local, "2024-05-01T10:00:00.000", Qt::UTC},
        {"2024-05-01T08:00:00-0200", ZonelessTime::Local, "2024-05-01T10:00:00.000", Qt::UTC},
        {"2024-05-01T10:00:00", ZonelessTime::Utc, "2024-05-01T10:00:00.000", Qt::UTC},
        {"2024-05-01", ZonelessTime::Utc, "2024-05-01T00:00:00.000", Qt::UTC},
        {"2024-05-01T10:00:00.5", ZonelessTime::Local, nullptr, Qt::LocalTime},
        {"yesterday", ZonelessTime::Local, nullptr, Qt::UTC},
        {"2024-13-01T10:00:00Z", ZonelessTime::Local, nullptr, Qt::UTC},
        {"", ZonelessTime::Local, nullptr, Qt::UTC},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parseIsoDateTime(QString::fromUtf8(c.text), c.zoneless);
        if (c.spec == Qt::LocalTime) {
            // a local wall-clock time: its fields as written, whatever this machine's zone
            ASSERT_TRUE(parsed.has_value());
            EXPECT_EQ(parsed->timeSpec(), Qt::LocalTime);
            EXPECT_EQ(parsed->time(), QTime(10, 0, 0, 500));
            continue;
        }
        if (!c.utc) {
            EXPECT_FALSE(parsed.has_value());
            continue;
        }
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->timeSpec(), c.spec);
        EXPECT_EQ(parsed->toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")), QString::fromUtf8(c.utc));
    }
    EXPECT_EQ(formatIsoDateTime(QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0, 7), Qt::UTC)),
              QStringLiteral("2024-05-01T10:00:00.007Z"));
    EXPECT_EQ(formatIsoDateTime(QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::LocalTime)),
              QStringLiteral("2024-05-01T10:00:00.000"));
}

TEST(ChatMessageRecord, ReadsTolerantlyWhereTheRowFormAllowsIt) {
    struct Case {
        const char *name;
        const char *extra;
        std::function<void(const ChatMessage &)> check;
    };
    const Case cases[] = {
        {"user_id and content stand in for sender and body", R"("user_id": "u1", "content": "hej")",
         [](const ChatMessage &m) {
             EXPECT_EQ(m.senderUserId, QStringLiteral("u1"));
             EXPECT_EQ(m.body, QStringLiteral("hej"));
         }},
        {"no body and no content", R"("sender_user_id": "u1")",
         [](const ChatMessage &m) {
             EXPECT_EQ(m.body, QString());
         }},
        {"a numeric body reads as its text", R"("sender_user_id": "u1", "body": 42)",
         [](const ChatMessage &m) {
             EXPECT_EQ(m.body, QStringLiteral("42"));
         }},
        {"defaults", R"("sender_user_id": "u1")",
         [](const ChatMessage &m) {
             EXPECT_EQ(m.messageType, QStringLiteral("text"));
             EXPECT_EQ(m.viewsCount, 0);
             EXPECT_FALSE(m.isEdited);
             EXPECT_FALSE(m.isPending);
             EXPECT_FALSE(m.metadata.has_value());
         }},
        {"blank display name is none, others are trimmed",
         R"("sender_user_id": "u1", "sender_display_name": "   ", "reply_to_sender_display_name": " Ola ")",
         [](const ChatMessage &m) {
             EXPECT_FALSE(m.senderDisplayName.has_value());
             // only the sender's own name is trimmed
             EXPECT_EQ(m.replyToSenderDisplayName, QStringLiteral(" Ola "));
         }},
        {"a padded name", R"("sender_user_id": "u1", "sender_display_name": "  Ola  ")",
         [](const ChatMessage &m) {
             EXPECT_EQ(m.senderDisplayName, QStringLiteral("Ola"));
         }},
        {"country codes: trimmed and upper-cased, two letters only",
         R"("sender_user_id": "u1", "sender_country_code": " pl ", "reply_to_sender_country_code": "POL")",
         [](const ChatMessage &m) {
             EXPECT_EQ(m.senderCountryCode, QStringLiteral("PL"));
             EXPECT_FALSE(m.replyToSenderCountryCode.has_value());
         }},
        {"empty and numeric country codes",
         R"("sender_user_id": "u1", "sender_country_code": "", "reply_to_sender_country_code": 616)",
         [](const ChatMessage &m) {
             EXPECT_FALSE(m.senderCountryCode.has_value());
             EXPECT_FALSE(m.replyToSenderCountryCode.has_value());
         }},
        {"a zone-less time is a local time", R"("sender_user_id": "u1", "edited_at": "2024-05-01T11:00:00")",
         [](const ChatMessage &m) {
             EXPECT_EQ(m.createdAt.timeSpec(), Qt::UTC);
             ASSERT_TRUE(m.editedAt.has_value());
             EXPECT_EQ(m.editedAt->timeSpec(), Qt::LocalTime);
             EXPECT_EQ(m.editedAt->time(), QTime(11, 0));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.check(ChatMessage::fromMap(messageRow(c.extra)));
    }
}

TEST(ChatMessageRecord, RefusesRowsOfTheWrongShape) {
    const char *const rows[] = {
        R"({"id": 7, "chat_id": "room", "sender_user_id": "u1", "created_at": "2024-05-01T10:00:00Z"})",
        R"({"id": "m1", "chat_id": "room", "sender_user_id": "u1"})",
        R"({"id": "m1", "chat_id": "room", "sender_user_id": "u1", "created_at": "soon"})",
        R"({"id": "m1", "chat_id": "room", "created_at": "2024-05-01T10:00:00Z"})",
        R"({"id": "m1", "chat_id": "room", "sender_user_id": "u1", "created_at": "2024-05-01T10:00:00Z", "is_edited": "true"})",
        R"({"id": "m1", "chat_id": "room", "sender_user_id": "u1", "created_at": "2024-05-01T10:00:00Z", "views_count": "3"})",
        R"({"id": "m1", "chat_id": "room", "sender_user_id": "u1", "created_at": "2024-05-01T10:00:00Z", "views_count": 2.5})",
        R"({"id": "m1", "chat_id": "room", "sender_user_id": "u1", "created_at": "2024-05-01T10:00:00Z", "metadata": [1]})",
        R"({"id": "m1", "chat_id": "room", "sender_user_id": "u1", "created_at": "2024-05-01T10:00:00Z", "image_url": 5})",
    };
    for (const char *row : rows) {
        SCOPED_TRACE(row);
        EXPECT_THROW(ChatMessage::fromMap(parse(row)), std::invalid_argument);
    }
}

TEST(ChatMessageRecord, DerivedQuestions) {
    ChatMessage m = ChatMessage::fromMap(messageRow(R"("sender_user_id": "u1", "message_type": "image")"));
    EXPECT_TRUE(m.isMine(QStringLiteral("u1")));
    EXPECT_FALSE(m.isMine(QStringLiteral("u2")));
    EXPECT_TRUE(m.isImageOnly());
    EXPECT_FALSE(m.hasImage());
    m.imageUrl = QString();
    EXPECT_FALSE(m.hasImage());
    m.imageUrl = QStringLiteral("https://x/1.png");
    EXPECT_TRUE(m.hasImage());
    m.body = QStringLiteral("caption");
    EXPECT_FALSE(m.isImageOnly());
    m.messageType = QStringLiteral("event");
    EXPECT_FALSE(m.isEventCard());
    m.metadata = QJsonObject{{"title", "Live"}};
    EXPECT_TRUE(m.isEventCard());
}

TEST(ChatMessageRecord, TheCachedFormReadsBackToTheSameRecord) {
    const ChatMessage bare = ChatMessage::fromMap(messageRow(R"("sender_user_id": "u1", "body": "hi")"));
    const QJsonObject bareMap = bare.toMap();
    for (const char *key : {"image_url", "sender_avatar_url", "sender_display_name"}) {
        EXPECT_TRUE(bareMap.contains(QLatin1String(key))) << key;
        EXPECT_TRUE(bareMap.value(QLatin1String(key)).isNull()) << key;
    }
    for (const char *key : {"metadata", "reply_to_message_id", "sender_country_code", "updated_at", "sender_streak"})
        EXPECT_FALSE(bareMap.contains(QLatin1String(key))) << key;
    EXPECT_EQ(ChatMessage::fromMap(bareMap), bare);

    const ChatMessage full = ChatMessage::fromMap(messageRow(R"(
        "sender_user_id": "u1", "body": "hi", "image_url": "https://x/1.png", "message_type": "mixed",
        "updated_at": "2024-05-01T10:05:00Z", "edited_at": "2024-05-01T12:06:00", "is_edited": true,
        "sender_avatar_url": "https://x/a.png", "sender_display_name": "Ola", "views_count": 4,
        "metadata": {"title": "Live", "duration_minutes": 60}, "reply_to_message_id": "m0",
        "reply_to_body": "q", "reply_to_user_id": "u2", "reply_to_sender_display_name": "Jan",
        "reply_to_image_url": "https://x/2.png", "reply_to_message_type": "image", "sender_streak": 7,
        "sender_level": 12, "sender_country_code": "pl", "reply_to_sender_country_code": "de",
        "is_translated": true, "original_content": "o", "original_language": "en", "source_message_id": "s1")"));
    const ChatMessage again = ChatMessage::fromMap(full.toMap());
    EXPECT_EQ(again, full);
    // equality compares instants; the kind of each time must survive too
    EXPECT_EQ(again.createdAt.timeSpec(), Qt::UTC);
    EXPECT_EQ(again.createdAt.time().msec(), 123);
    EXPECT_EQ(again.editedAt->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(again.editedAt->time(), QTime(12, 6));
    EXPECT_EQ(again.updatedAt->timeSpec(), Qt::UTC);
}

TEST(ChatRoomRecord, KeepsIdNameTypeAndChecksTheRest) {
    const QJsonObject good = parse(R"({"id": "r1", "name": "Room", "type": "public", "description": null,
        "is_archived": false, "created_at": "2024-01-01T00:00:00+00:00", "language": "pl", "linked_chat_id": null})");
    EXPECT_EQ(ChatRoom::fromMap(good), (ChatRoom{"r1", "Room", "public"}));
    const std::pair<const char *, QJsonValue> broken[] = {
        {"id", 1},
        {"created_at", QJsonValue(QJsonValue::Undefined)},
        {"created_at", "never"},
        {"is_archived", "no"},
        {"description", 3},
        {"language", true},
        {"linked_chat_id", 9},
        {"name", QJsonValue(QJsonValue::Undefined)},
    };
    for (const auto &[key, value] : broken) {
        SCOPED_TRACE(key);
        QJsonObject row = good;
        if (value.isUndefined())
            row.remove(QLatin1String(key));
        else
            row.insert(QLatin1String(key), value);
        EXPECT_THROW(ChatRoom::fromMap(row), std::invalid_argument);
    }
}

TEST(ReactionCountRecord, CountsFromTheViewAndFromRawRows) {
    EXPECT_EQ(ReactionCount::fromMap(
                  parse(R"({"message_id": "m", "emoji": "🔥", "reaction_count": 2, "user_ids": ["a", "b"]})")),
              (ReactionCount{"🔥", 2, {"a", "b"}}));
    EXPECT_EQ(ReactionCount::fromMap(parse(R"({"message_id": "m", "emoji": "🔥", "count": 3})")).count, 3);
    const ReactionCount none = ReactionCount::fromMap(parse(R"({"message_id": "m", "emoji": "🔥"})"));
    EXPECT_EQ(none.count, 0);
    EXPECT_TRUE(none.userIds.isEmpty());
    EXPECT_TRUE((ReactionCount{"👍", 1, {"a"}}).hasUserReacted("a"));
    EXPECT_THROW(ReactionCount::fromMap(parse(R"({"emoji": "🔥"})")), std::invalid_argument);
    EXPECT_THROW(ReactionCount::fromMap(parse(R"({"message_id": "m", "emoji": "🔥", "user_ids": [1]})")),
                 std::invalid_argument);

    const QList<QJsonObject> rows = {
        parse(R"({"emoji": "👍", "user_id": "a"})"), parse(R"({"emoji": "🔥", "user_id": "b"})"),
        parse(R"({"emoji": "", "user_id": "c"})"),  parse(R"({"emoji": "👍", "user_id": null})"),
        parse(R"({"emoji": "👍", "user_id": "b"})"), parse(R"({"emoji": "👍", "user_id": "b"})"),
    };
    EXPECT_EQ(ReactionCount::fromReactionRows(rows),
              (QList<ReactionCount>{{"👍", 3, {"a", "b", "b"}}, {"🔥", 1, {"b"}}}));
}

TEST(RealtimeMessageRecord, OpComesFromThePayload) {
    EXPECT_EQ((RealtimeMessage{parse(R"({"eventType": "DELETE"})"), {}, {}}).op(), QStringLiteral("DELETE"));
    EXPECT_EQ((RealtimeMessage{QJsonObject{}, {}, {}}).op(), QStringLiteral("unknown"));
}

TEST(CommunityProfileRecord, ReadsRowsAndWritesOnlyWhatIsSet) {
    const social::UserProfile p = social::UserProfile::fromMap(parse(R"({"user_id": "u1", "visibility": null,
        "instruments": ["Forex", null, ""], "sessions": null, "country_code": "  pl ", "updated_at": "not a time",
        "nickname": " Ola ", "member_id": "mem_1"})"));
    EXPECT_TRUE(p.visibility);
    EXPECT_EQ(p.instruments, QStringList{"Forex"});
    EXPECT_TRUE(p.sessions.isEmpty());
    EXPECT_EQ(p.countryCode, QStringLiteral("pl"));
    EXPECT_FALSE(p.updatedAt.has_value());
    EXPECT_EQ(p.nickname, QStringLiteral(" Ola ")) << "stored text is used as it is";

    EXPECT_FALSE(social::UserProfile::fromMap(parse(R"({"user_id": "u1", "country_code": "   "})")).countryCode);
    EXPECT_EQ(social::UserProfile::fromMap(parse(R"({"user_id": "u1", "updated_at": "2024-05-01T10:00:00Z"})"))
                  .updatedAt->toUTC(),
              QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC));
    for (const char *row : {R"({"nickname": "x"})", R"({"user_id": 5})", R"({"user_id": "u", "instruments": "Forex"})",
                            R"({"user_id": "u", "visibility": "yes"})", R"({"user_id": "u", "bio": 1})"}) {
        SCOPED_TRACE(row);
        EXPECT_THROW(social::UserProfile::fromMap(parse(row)), std::invalid_argument);
    }

    social::UserProfile wizard;
    wizard.userId = QStringLiteral("u1");
    wizard.nickname = QStringLiteral("Ola");
    EXPECT_EQ(wizard.toUpsert().keys(), (QStringList{"instruments", "nickname", "sessions", "user_id", "visibility"}));
    // the cache form reads back to the same profile
    const QJsonObject row = parse(R"({"user_id": "u1", "nickname": "Ola", "instruments": ["Forex"],
        "updated_at": "2024-05-01T10:00:00+00:00", "extra": 1})");
    const QJsonObject cached = social::UserProfile::cacheForm(row);
    EXPECT_EQ(cached.size(), 10);
    EXPECT_TRUE(cached.value("bio").isNull());
    EXPECT_EQ(social::UserProfile::fromMap(cached), social::UserProfile::fromMap(row));
}
