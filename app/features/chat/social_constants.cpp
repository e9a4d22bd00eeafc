#include "features/chat/social_constants.h"

#include "core/env_loader.h"

namespace {

QStringList listSetting(const char *key, bool lowerCase = false) {
    QStringList values;
    const QString raw = EnvLoader::getOptional(QString::fromLatin1(key));
    for (const QString &part : raw.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString value = part.trimmed();
        if (!value.isEmpty())
            values.append(lowerCase ? value.toLower() : value);
    }
    return values;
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

QStringList SocialConstants::broadcasterUserIds() {
    return listSetting("CHAT_BROADCASTER_USER_IDS");
}

QStringList SocialConstants::broadcasterEmails() {
    return listSetting("CHAT_BROADCASTER_EMAILS", true);
}

QStringList SocialConstants::traderUserIds() {
    return listSetting("CHAT_TRADER_USER_IDS");
}

QString SocialConstants::ownerUserId() {
    return EnvLoader::getOptional(QStringLiteral("CHAT_OWNER_USER_ID"));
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
    if (isBroadcastRoom(chatId)) {
        const QString email = poster.email.trimmed().toLower();
        return broadcasterUserIds().contains(poster.userId) ||
               (!email.isEmpty() && broadcasterEmails().contains(email));
    }
    if (isFreeDiscussionRoom(chatId))
        return poster.hasAccountProfile;
    return true;
}
