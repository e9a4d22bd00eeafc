#pragma once

#include "features/chat/chat_room.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <QCoroTask>

#include <optional>

namespace supabase {
class SupabaseClient;
}

// The chat's fixed rooms and its roles. The rooms are known by id, one of each kind per language
// plus the shared results room. The roles are the server's lists (the broadcasters, who alone post
// in the broadcast rooms, and the traders with the owner among them): the app holds what the
// server last told it of the signed-in caller's own roles and of the badge holders, and the server
// decides who may post by the same list.
class SocialConstants final {
public:
    static inline const QString broadcastRoomPl = QStringLiteral("02d99d88-3a28-44ca-8b6d-fde01ac906f0");
    static inline const QString broadcastRoomEn = QStringLiteral("e4f5a6b7-8901-23ab-cdef-444444444444");
    static inline const QString freeRoomPl = QStringLiteral("c3d4e5f6-7890-1abc-def2-345678901abc");
    static inline const QString freeRoomEn = QStringLiteral("e1f2a3b4-5678-90ab-cdef-111111111111");
    static inline const QString groupAnalysisRoomPl = QStringLiteral("70589ac0-4e73-4733-b502-284e23f35630");
    static inline const QString groupAnalysisRoomEn = QStringLiteral("e3f4a5b6-7890-12ab-cdef-333333333333");
    static inline const QString premiumRoomPl = QStringLiteral("146d4e7a-af92-415c-8043-befb2f4d848a");
    static inline const QString premiumRoomEn = QStringLiteral("e2f3a4b5-6789-01ab-cdef-222222222222");
    static inline const QString resultsRoom = QStringLiteral("a85acbca-b93d-48f8-9f43-d996ecb37f1f");

    // The four listed rooms of a language, in the home page's order: "en" gives the English
    // rooms, any other code the Polish ones. Names follow `polishNames`.
    static QList<ChatRoom> roomsFor(QStringView languageCode, bool polishNames);

    static bool isBroadcastRoom(QStringView chatId);
    static bool isFreeDiscussionRoom(QStringView chatId);
    static bool isResultsRoom(QStringView chatId);
    // False without a room and in the broadcast rooms, true anywhere else.
    static bool showCountryFlags(const std::optional<QString> &chatId);

    // What the server said: whose roles `broadcaster` is (the caller's own, empty for none), and
    // the badge holders, the owner one of the traders.
    struct Roles {
        QString userId;
        bool broadcaster = false;
        QStringList traderUserIds;
        QString ownerUserId;
    };
    static const Roles &roles();
    static void setRoles(Roles roles);
    // Asks the server for the caller's roles (none signed out) and the badge holders; on a failure
    // the roles known before stay, and the caller's own role only while the caller is the same.
    static QCoro::Task<> loadRoles(supabase::SupabaseClient &client);

    static QStringList traderUserIds();
    static QString ownerUserId();

    static bool isTrader(const QString &userId);
    static bool isOwner(const QString &userId);
    // True for the signed-in caller the server lists as a broadcaster.
    static bool isBroadcaster(const QString &userId);

    // Who the composer lets post in a room: broadcasters only in the broadcast rooms, a member with
    // a loaded account profile in the free rooms, anyone signed in elsewhere. Nobody signed in
    // posts nowhere.
    struct Poster {
        QString userId; // empty when signed out
        bool hasAccountProfile = false;
    };
    static bool canPost(QStringView chatId, const Poster &poster);
};
