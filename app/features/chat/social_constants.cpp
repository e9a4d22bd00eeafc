#include "features/chat/social_constants.h"

#include "core/log.h"
#include "supabase/supabase_client.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

SocialConstants::Roles &knownRoles() {
    static SocialConstants::Roles roles;
    return roles;
}

} // namespace

QList<ChatRoom> SocialConstants::roomsFor(QStringView languageCode, bool polishNames) {
    const bool english = languageCode == u"en";
    const auto room = [polishNames](const QString &id, const char *pl, const char *en, const char *type) {
        return ChatRoom{id, QString::fromUtf8(polishNames ? pl : en), QString::fromLatin1(type)};
    };
    return {
        room(english ? broadcastRoomEn : broadcastRoomPl, "📢 Kanał nadawczy", "📢 Broadcast channel", "announcements"),
        room(english ? freeRoomEn : freeRoomPl, "💬 Dyskusja FREE", "💬 FREE Discussion", "public"),
        room(english ? groupAnalysisRoomEn : groupAnalysisRoomPl, "📈 Analizy grupowe", "📈 Group analysis", "group"),
        room(english ? premiumRoomEn : premiumRoomPl, "💬 Dyskusja Premium", "💬 Premium Discussion", "group"),
    };
}

bool SocialConstants::isBroadcastRoom(QStringView chatId) {
    return chatId == broadcastRoomPl || chatId == broadcastRoomEn;
}

bool SocialConstants::isFreeDiscussionRoom(QStringView chatId) {
    return chatId == freeRoomPl || chatId == freeRoomEn;
}

bool SocialConstants::isResultsRoom(QStringView chatId) {
    return chatId == resultsRoom;
}

bool SocialConstants::showCountryFlags(const std::optional<QString> &chatId) {
    return chatId && !isBroadcastRoom(*chatId);
}

const SocialConstants::Roles &SocialConstants::roles() {
    return knownRoles();
}

void SocialConstants::setRoles(Roles roles) {
    knownRoles() = std::move(roles);
}

QCoro::Task<> SocialConstants::loadRoles(supabase::SupabaseClient &client) {
    const auto user = client.auth().currentUser();
    const QString userId = user ? user->id : QString();
    Roles next = knownRoles();
    if (next.userId != userId) {
        next.userId.clear();
        next.broadcaster = false;
    }
    try {
        const auto holders = co_await client.rpc(QStringLiteral("chat_badge_holders"), QJsonObject()).execute();
        QStringList traders;
        QString owner;
        for (const QJsonValue &row : holders.data.toArray()) {
            const QString id = row.toObject().value(QStringLiteral("user_id")).toString();
            if (id.isEmpty())
                continue;
            traders.append(id);
            if (row.toObject().value(QStringLiteral("badge")).toString() == QLatin1String("owner"))
                owner = id;
        }
        next.traderUserIds = traders;
        next.ownerUserId = owner;
        if (!userId.isEmpty()) {
            const auto mine = co_await client.rpc(QStringLiteral("my_chat_roles"), QJsonObject()).execute();
            next.userId = userId;
            next.broadcaster = mine.data.toObject().value(QStringLiteral("broadcaster")).toBool();
        }
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [CHAT] Chat roles not read: ") + QString::fromUtf8(e.what()));
    }
    knownRoles() = next;
}

QStringList SocialConstants::traderUserIds() {
    return knownRoles().traderUserIds;
}

QString SocialConstants::ownerUserId() {
    return knownRoles().ownerUserId;
}

bool SocialConstants::isBroadcaster(const QString &userId) {
    return !userId.isEmpty() && knownRoles().userId == userId && knownRoles().broadcaster;
}

bool SocialConstants::isTrader(const QString &userId) {
    return !userId.isEmpty() && traderUserIds().contains(userId);
}

bool SocialConstants::isOwner(const QString &userId) {
    return !userId.isEmpty() && userId == ownerUserId();
}

bool SocialConstants::canPost(QStringView chatId, const Poster &poster) {
    if (poster.userId.isEmpty())
        return false;
    if (isBroadcastRoom(chatId))
        return isBroadcaster(poster.userId);
    if (isFreeDiscussionRoom(chatId))
        return poster.hasAccountProfile;
    return true;
}
