// The room's rules without a back end: the fixed rooms and who may post, the display list of the
// message list, the badge bands, initials and links of the bubble and the tile, and the room's
// background pattern.

#include "features/chat/chat_display_list.h"
#include "features/chat/chat_message_parts.h"
#include "features/chat/chat_room_page.h"
#include "features/chat/social_constants.h"

#include "l10n/s.h"
#include "services/url_launcher.h"
#include "ui/orvanta_theme.h"

#include "chat_env.h"
#include "test_support.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using testing_support::runTask;

namespace {

const QString anna = QStringLiteral("a");
const QString piotr = QStringLiteral("p");

ChatMessage at(const QString &id, const QString &sender, const QDateTime &time, const QString &replyTo = {}) {
    ChatMessage m;
    m.id = id;
    m.chatId = QStringLiteral("room");
    m.senderUserId = sender;
    m.body = id;
    m.createdAt = time;
    if (!replyTo.isNull())
        m.replyToMessageId = replyTo;
    return m;
}

QDateTime utc(int day, int hour, int minute, int second = 0) {
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second), Qt::UTC);
}

ChatMessage event(const QString &id, const QDateTime &time) {
    ChatMessage m = at(id, anna, time);
    m.messageType = QStringLiteral("event");
    m.metadata = QJsonObject{{"title", "Live"}};
    return m;
}

// The rows, oldest first, as "label:<text>", "<id>" or "[<id>,<id>]".
QStringList shape(const QList<ChatDisplayItem> &items) {
    QStringList rows;
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        switch (it->kind) {
        case ChatDisplayItem::Kind::DayLabel:
            rows.append(QStringLiteral("label:") + it->label);
            break;
        case ChatDisplayItem::Kind::Single:
            rows.append(it->first().id);
            break;
        case ChatDisplayItem::Kind::Group: {
            QStringList ids;
            for (const ChatMessage &m : it->messages)
                ids.append(m.id);
            rows.append(QStringLiteral("[") + ids.join(QLatin1Char(',')) + QStringLiteral("]"));
            break;
        }
        }
    }
    return rows;
}

// The user's zone as a fixed offset, so that midnight does not depend on the machine.
ChatDisplayList::ToLocal zone(int offsetSeconds) {
    return [offsetSeconds](const QDateTime &t) {
        const QDateTime shifted = t.toOffsetFromUtc(offsetSeconds);
        return QDateTime(shifted.date(), shifted.time(), Qt::LocalTime);
    };
}

QStringList build(const QList<ChatMessage> &messages, QDate today = QDate(2026, 3, 10), int offset = 0,
                  const S &s = S::forLanguage(u"en")) {
    return shape(ChatDisplayList::build(messages, s, today, zone(offset)));
}

} // namespace

TEST(ChatDisplayListTest, GroupsRunsWithinFiveMinutesAndSpan) {
    struct Case {
        const char *name;
        QList<ChatMessage> messages;
        QStringList expected;
    };
    const QList<Case> cases{
        {"span limit: 10:00, 10:04, 10:08",
         {at("1", anna, utc(10, 10, 0)), at("2", anna, utc(10, 10, 4)), at("3", anna, utc(10, 10, 8))},
         {"[1,2]", "3"}},
        {"exactly 300 s apart does not join",
         {at("1", anna, utc(10, 10, 0)), at("2", anna, utc(10, 10, 5))},
         {"1", "2"}},
        {"299 s joins", {at("1", anna, utc(10, 10, 0)), at("2", anna, utc(10, 10, 4, 59))}, {"[1,2]"}},
        {"another sender breaks the run",
         {at("1", anna, utc(10, 10, 0)), at("2", piotr, utc(10, 10, 1)), at("3", anna, utc(10, 10, 2))},
         {"1", "2", "3"}},
        {"a reply never joins, nor does the message after it",
         {at("1", anna, utc(10, 10, 0)), at("2", anna, utc(10, 10, 1), "1"), at("3", anna, utc(10, 10, 2)),
          at("4", anna, utc(10, 10, 3))},
         {"1", "2", "[3,4]"}},
        {"an empty reply target counts as none",
         {at("1", anna, utc(10, 10, 0)), at("2", anna, utc(10, 10, 1), QStringLiteral(""))},
         {"[1,2]"}},
        {"an event card stands alone",
         {at("1", anna, utc(10, 10, 0)), event("2", utc(10, 10, 1)), at("3", anna, utc(10, 10, 2))},
         {"1", "2", "3"}},
        {"input newest first is sorted", {at("2", anna, utc(10, 10, 1)), at("1", anna, utc(10, 10, 0))}, {"[1,2]"}},
        {"empty", {}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(build(c.messages), c.expected) << c.name;
}

TEST(ChatDisplayListTest, DayLabelsFollowTheUsersZoneAndTheAppsLanguage) {
    // 23:58 and 00:01 in a zone two hours ahead of UTC: two days, never one group.
    const QList<ChatMessage> midnight{at("1", anna, utc(8, 21, 58)), at("2", anna, utc(8, 22, 1))};
    EXPECT_EQ(build(midnight, QDate(2026, 3, 10), 7200),
              (QStringList{"label:8 Mar 2026", "1", "label:Yesterday", "2"}));
    // A later day that is today has no label between them.
    EXPECT_EQ(build(midnight, QDate(2026, 3, 9), 7200), (QStringList{"label:Yesterday", "1", "2"}));
    // The same instants in UTC fall on one day and group.
    EXPECT_EQ(build(midnight, QDate(2026, 3, 9), 0), (QStringList{"label:Yesterday", "[1,2]"}));
    // Today has no label; an older day is in the app's language.
    const QList<ChatMessage> days{at("1", anna, utc(2, 9, 0)), at("2", anna, utc(10, 9, 0))};
    EXPECT_EQ(build(days), (QStringList{"label:2 Mar 2026", "1", "2"}));
    EXPECT_EQ(build(days, QDate(2026, 3, 10), 0, S::forLanguage(u"pl")), (QStringList{"label:2 mar 2026", "1", "2"}));
    EXPECT_EQ(ChatDisplayList::formatDaySeparator(QDate(2026, 3, 9), QDate(2026, 3, 10), S::forLanguage(u"pl")),
              QStringLiteral("Wczoraj"));
    EXPECT_EQ(ChatDisplayList::formatDaySeparator(QDate(2025, 12, 31), QDate(2026, 3, 10), S::forLanguage(u"en")),
              QStringLiteral("31 Dec 2025"));
    // A local time stays as it is.
    const QDateTime local(QDate(2026, 3, 9), QTime(23, 30), Qt::LocalTime);
    EXPECT_EQ(ChatDisplayList::localTime(local, zone(7200)), local);
}

TEST(ChatDisplayListTest, JumpsFindGroupedMessagesAndQuotesHideNextToTheirTarget) {
    const QList<ChatDisplayItem> items =
        ChatDisplayList::build({at("1", anna, utc(2, 9, 0)), at("2", anna, utc(2, 9, 1)),
                                at("3", piotr, utc(10, 9, 0), "2"), at("4", piotr, utc(10, 9, 30), "1")},
                               S::forLanguage(u"en"), QDate(2026, 3, 10), zone(0));
    ASSERT_EQ(shape(items), (QStringList{"label:2 Mar 2026", "[1,2]", "3", "4"}));
    // Newest first: 4, 3, the group, the label.
    EXPECT_EQ(ChatDisplayList::indexOfMessage(items, "4"), 0);
    EXPECT_EQ(ChatDisplayList::indexOfMessage(items, "1"), 2);
    EXPECT_EQ(ChatDisplayList::indexOfMessage(items, "gone"), -1);
    EXPECT_EQ(ChatDisplayList::estimatedOffset(items, 3), 360);
    // 3 replies to the group right above it; 4 replies to a message further up.
    EXPECT_TRUE(ChatDisplayList::hidesReplyQuote(items, 1));
    EXPECT_FALSE(ChatDisplayList::hidesReplyQuote(items, 0));
    EXPECT_EQ(items.at(2).key(), QStringLiteral("group_1"));
}

class ChatAccountListsTest : public ::testing::Test {
protected:
    // The server told the signed-in b2 that it is a broadcaster, and named the badge holders.
    chat_testing::ChatRolesScope roles{{QStringLiteral("b2"), true, {QStringLiteral("t1"), QStringLiteral("t2")},
                                        QStringLiteral("t1")}};
};

TEST_F(ChatAccountListsTest, RoomHelpersAndCountryFlags) {
    struct Case {
        std::optional<QString> id;
        bool broadcast, free, results, flags;
    };
    const QList<Case> cases{
        {SocialConstants::broadcastRoomPl, true, false, false, false},
        {SocialConstants::broadcastRoomEn, true, false, false, false},
        {SocialConstants::freeRoomPl, false, true, false, true},
        {SocialConstants::freeRoomEn, false, true, false, true},
        {SocialConstants::resultsRoom, false, false, true, true},
        {QStringLiteral("00000000-0000-4000-8000-000000000000"), false, false, false, true},
        {std::nullopt, false, false, false, false},
    };
    for (const Case &c : cases) {
        const QString id = c.id.value_or(QString());
        EXPECT_EQ(SocialConstants::isBroadcastRoom(id), c.broadcast) << id.toStdString();
        EXPECT_EQ(SocialConstants::isFreeDiscussionRoom(id), c.free) << id.toStdString();
        EXPECT_EQ(SocialConstants::isResultsRoom(id), c.results) << id.toStdString();
        EXPECT_EQ(SocialConstants::showCountryFlags(c.id), c.flags) << id.toStdString();
    }
    const auto ids = [](QStringView language) {
        QStringList list;
        for (const ChatRoom &room : SocialConstants::roomsFor(language, false))
            list.append(room.id);
        return list;
    };
    EXPECT_EQ(ids(u"en"), (QStringList{SocialConstants::broadcastRoomEn, SocialConstants::freeRoomEn,
                                       SocialConstants::groupAnalysisRoomEn, SocialConstants::premiumRoomEn}));
    EXPECT_EQ(ids(u"pl"), ids(u"de"));
    EXPECT_EQ(SocialConstants::roomsFor(u"pl", true).front().name, QStringLiteral("📢 Kanał nadawczy"));
    EXPECT_EQ(SocialConstants::roomsFor(u"pl", false).front().name, QStringLiteral("📢 Broadcast channel"));
}

TEST_F(ChatAccountListsTest, WhoMayPost) {
    using Poster = SocialConstants::Poster;
    const Poster anon{};
    const Poster noAccountProfile{QStringLiteral("m1"), false};
    const Poster member{QStringLiteral("m1"), true};
    const Poster broadcaster{QStringLiteral("b2"), true};
    const Poster anotherAccount{QStringLiteral("b1"), true}; // the roles told are b2's alone
    struct Case {
        const char *name;
        Poster poster;
        bool broadcast, free, other;
    };
    const QList<Case> cases{
        {"anon", anon, false, false, false},
        {"member without account profile", noAccountProfile, false, false, true},
        {"member", member, false, true, true},
        {"the broadcaster", broadcaster, true, true, true},
        {"an account the roles were not told of", anotherAccount, false, true, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SocialConstants::canPost(SocialConstants::broadcastRoomEn, c.poster), c.broadcast) << c.name;
        EXPECT_EQ(SocialConstants::canPost(SocialConstants::freeRoomPl, c.poster), c.free) << c.name;
        EXPECT_EQ(SocialConstants::canPost(SocialConstants::resultsRoom, c.poster), c.other) << c.name;
        EXPECT_EQ(SocialConstants::canPost(SocialConstants::premiumRoomPl, c.poster), c.other) << c.name;
    }
    EXPECT_TRUE(SocialConstants::isOwner("t1"));
    EXPECT_TRUE(SocialConstants::isTrader("t2"));
    EXPECT_FALSE(SocialConstants::isOwner("t2"));
    EXPECT_FALSE(SocialConstants::isTrader(""));
}

TEST(ChatBadgeTest, BubbleAndTileBandsDiffer) {
    struct Level {
        int level;
        QColor colour;
    };
    for (const Level &c : QList<Level>{{1, OrvantaTheme::chatLevel0},
                                       {3, OrvantaTheme::chatLevel0},
                                       {4, OrvantaTheme::chatLevel4},
                                       {8, OrvantaTheme::chatLevel8},
                                       {12, OrvantaTheme::chatLevel12},
                                       {16, OrvantaTheme::chatLevel16},
                                       {20, OrvantaTheme::chatLevel20},
                                       {24, OrvantaTheme::chatLevel24},
                                       {99, OrvantaTheme::chatLevel24}})
        EXPECT_EQ(chat_parts::bubbleLevelColour(c.level), c.colour) << c.level;
    EXPECT_EQ(chat_parts::tileLevelColour(), QColor(0x00, 0xD4, 0x6E));
    EXPECT_EQ(chat_parts::bubbleLevelColour(24), QColor(0x9C, 0x27, 0xB0));

    struct Streak {
        int streak;
        QColor bubble, tile;
    };
    for (const Streak &c : QList<Streak>{{6, QColor(0xFF, 0xD5, 0x4F), QColor(0xFF, 0xD5, 0x4F)},
                                         {7, QColor(0xFF, 0xAB, 0x00), QColor(0xFF, 0xAB, 0x00)},
                                         {13, QColor(0xFF, 0xAB, 0x00), QColor(0xFF, 0xAB, 0x00)},
                                         {14, QColor(0xFF, 0x6B, 0x35), QColor(0xFF, 0x6B, 0x35)},
                                         {29, QColor(0xFF, 0x6B, 0x35), QColor(0xFF, 0x6B, 0x35)},
                                         {30, QColor(0xFF, 0x45, 0x00), QColor(0xFF, 0x44, 0x44)}}) {
        EXPECT_EQ(chat_parts::bubbleStreakColour(c.streak), c.bubble) << c.streak;
        EXPECT_EQ(chat_parts::tileStreakColour(c.streak), c.tile) << c.streak;
    }
}

TEST(ChatBubbleTextTest, Initials) {
    const QList<std::pair<QString, QString>> cases{
        {"", "?"},
        {"   ", "?"},
        {"anna", "A"},
        {"anna nowak", "AN"},
        {"anna  nowak", "AN"},
        {"  ewa   maria  kowalska ", "EM"},
        {"łukasz", "Ł"},
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(chat_parts::initials(name), expected) << name.toStdString();
}

TEST(ChatBubbleTextTest, LinksAndTheirTargets) {
    struct Case {
        QString text;
        QStringList links;   // as written
        QStringList targets; // where a tap goes
    };
    const QList<Case> cases{
        {"see https://orvanta.test/a?b=1.", {"https://orvanta.test/a?b=1"}, {"https://orvanta.test/a?b=1"}},
        {"http://x.test and www.y.test.", {"http://x.test", "www.y.test"}, {"http://x.test", "http://www.y.test"}},
        {"mail anna@demo.test.", {"anna@demo.test"}, {"mailto:anna@demo.test"}},
        {"no link here. ftp://z.test", {}, {}},
    };
    for (const Case &c : cases) {
        QStringList links, targets;
        for (const chat_parts::Link &l : chat_parts::findLinks(c.text)) {
            links.append(l.text);
            targets.append(l.target.toString());
        }
        EXPECT_EQ(links, c.links) << c.text.toStdString();
        EXPECT_EQ(targets, c.targets) << c.text.toStdString();
    }
    // Markup in a message stays text; the period stays outside the link.
    const QString html = chat_parts::linkedHtml("<b>hi</b> & www.x.test.", QColor(0, 0xCF, 0xFF));
    EXPECT_TRUE(html.startsWith("&lt;b&gt;hi&lt;/b&gt; &amp; <a href=\"http://www.x.test\""));
    EXPECT_TRUE(html.endsWith(">www.x.test</a>."));
    const QString sneaky = chat_parts::linkedHtml("https://x.test/\"onmouseover=\"x", QColor(0, 0xCF, 0xFF));
    EXPECT_FALSE(sneaky.contains("\"onmouseover"));
    // Only web and mail addresses open.
    EXPECT_FALSE(chat_parts::openLink(QUrl("file:///etc/passwd")));
    EXPECT_FALSE(chat_parts::openLink(QUrl("javascript:alert(1)")));
    // A web address opens as written: a plain http site may have no secure form.
    QStringList opened;
    UrlLauncher::setOpenerForTesting([&opened](const QUrl &url) {
        opened.append(url.toString());
        return true;
    });
    EXPECT_TRUE(chat_parts::openLink(QUrl("http://x.test/a?b=1")));
    EXPECT_TRUE(chat_parts::openLink(QUrl("https://y.test/")));
    EXPECT_FALSE(chat_parts::openLink(QUrl("http:///no-host")));
    UrlLauncher::setOpenerForTesting({});
    EXPECT_EQ(opened, QStringList({"http://x.test/a?b=1", "https://y.test/"}));
}

TEST(ChatRoomPatternTest, TwoPaintsAreEqual) {
    const QImage first = chatDoodlePattern(QSize(300, 240));
    // Another size in between, so that the second paint is painted again and not the kept copy.
    const QImage other = chatDoodlePattern(QSize(200, 100));
    const QImage second = chatDoodlePattern(QSize(300, 240));
    EXPECT_EQ(first, second);
    EXPECT_NE(first.constBits(), second.constBits());
    EXPECT_EQ(other.size(), QSize(200, 100));
    // Something was drawn.
    QImage blank(first.size(), first.format());
    blank.fill(Qt::transparent);
    EXPECT_NE(first, blank);
}
