// The router's fixed rooms against the seeded `chats` rows of the local back end.

#include "live_backend.h"

#include "notifications/notification_router.h"

#include "test_support.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using testing_support::runTask;

namespace {

class RouterRooms : public testing_support::LiveBackend {};

TEST_F(RouterRooms, EveryRoomIsARowInItsLanguageAndTheBroadcastRoomsAreAnnouncements) {
    auto client = makeClient();
    QHash<QString, QJsonObject> rows;
    for (const QJsonObject &row : runTask(client->from("chats").select("id,type,language").execute()).rows())
        rows.insert(row.value("id").toString(), row);

    const auto &rooms = NotificationRouter::chatRooms();
    ASSERT_EQ(rooms.size(), 15);
    QSet<QString> ids, keys;
    for (const auto &room : rooms) {
        ids.insert(room.id);
        keys.insert(room.channelKey);
        ASSERT_TRUE(rows.contains(room.id)) << room.channelKey.toStdString();
        const QJsonObject row = rows.value(room.id);
        const QString language = row.value("language").toString();
        if (room.channelKey == u"wyniki")
            EXPECT_TRUE(row.value("language").isNull());
        else
            EXPECT_EQ(language, room.channelKey.endsWith(u"_en") ? u"en" : u"pl") << room.channelKey.toStdString();
        EXPECT_EQ(row.value("type").toString() == u"announcements", NotificationRouter::isBroadcastChannel(room.channelKey))
            << room.channelKey.toStdString();
        EXPECT_EQ(row.value("type").toString() == u"trading_room", room.channelKey.contains(u"tradingroom"))
            << room.channelKey.toStdString();
    }
    EXPECT_EQ(ids.size(), 15);
    EXPECT_EQ(keys.size(), 15);
}

} // namespace
