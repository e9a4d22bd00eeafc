#include "services/chat_notifications_service.h"

#include "core/log.h"
#include "supabase/supabase_client.h"

#include <QJsonObject>

#include <stdexcept>

using supabase::SupabaseClient;

namespace {

QString signedInUserId() {
    const auto user = SupabaseClient::instance().auth().currentUser();
    if (!user || user->id.isEmpty())
        throw std::runtime_error("No authenticated user");
    return user->id;
}

QString settingsText(const ChatNotificationsService::Settings &settings) {
    QStringList parts;
    for (const auto &[key, muted] : settings)
        parts.append(key + QStringLiteral(": ") + (muted ? QStringLiteral("true") : QStringLiteral("false")));
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

} // namespace

const QStringList &ChatNotificationsService::channelKeys() {
    static const QStringList keys{
        QStringLiteral("wyniki"),           QStringLiteral("ogloszenia"),          QStringLiteral("analizy"),
        QStringLiteral("community"),        QStringLiteral("dyskusja_free"),       QStringLiteral("velko_tradingroom"),
        QStringLiteral("brastow_tradingroom"), QStringLiteral("orvanta_ai_tradingroom")};
    return keys;
}

QStringList ChatNotificationsService::getAvailableChannels() {
    return {QStringLiteral("ogloszenia"),          QStringLiteral("dyskusja_free"),
            QStringLiteral("analizy"),             QStringLiteral("community"),
            QStringLiteral("velko_tradingroom"),   QStringLiteral("brastow_tradingroom"),
            QStringLiteral("orvanta_ai_tradingroom")};
}

QString ChatNotificationsService::getChannelDisplayName(const QString &key) {
    static const QList<QPair<QString, QString>> names{
        {QStringLiteral("wyniki"), QStringLiteral("📊 Results")},
        {QStringLiteral("ogloszenia"), QStringLiteral("📢 Broadcast Channel")},
        {QStringLiteral("analizy"), QStringLiteral("📈 Group Analysis")},
        {QStringLiteral("community"), QStringLiteral("💬 Premium Discussion")},
        {QStringLiteral("dyskusja_free"), QStringLiteral("💬 Discussion FREE")},
        {QStringLiteral("velko_tradingroom"), QStringLiteral("📈 Velko Trading Room")},
        {QStringLiteral("brastow_tradingroom"), QStringLiteral("📈 Brastow Trading Room")},
        {QStringLiteral("orvanta_ai_tradingroom"), QStringLiteral("🤖 Orvanta AI")}};
    for (const auto &[known, name] : names)
        if (known == key)
            return name;
    return key;
}

QCoro::Task<ChatNotificationsService::Settings> ChatNotificationsService::getMuteSettings() {
    Settings settings;
    for (const QString &key : channelKeys())
        settings.append({key, false});
    try {
        const QString userId = signedInUserId();
        const auto result = co_await SupabaseClient::instance()
                                .from(QStringLiteral("chat_channel_mute"))
                                .select(QStringLiteral("channel_id, is_muted"))
                                .eq(QStringLiteral("user_id"), userId)
                                .execute();
        Settings read = settings;
        for (const QJsonObject &row : result.rows()) {
            const QJsonValue channel = row.value(QStringLiteral("channel_id"));
            const QString key = channel.isString() ? channel.toString().toLower() : QString();
            const QJsonValue muted = row.value(QStringLiteral("is_muted"));
            for (auto &entry : read) {
                if (entry.first != key)
                    continue;
                if (!muted.isBool())
                    throw std::runtime_error("is_muted of " + key.toStdString() + " is not a flag");
                entry.second = muted.toBool();
            }
        }
        settings = read;
        Log::print(QStringLiteral("[CHAT_NOTIFICATIONS] Loaded mute settings: ") + settingsText(settings));
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("Error fetching mute settings: ") + QString::fromUtf8(e.what()));
        for (auto &entry : settings)
            entry.second = false;
    }
    co_return settings;
}

QCoro::Task<> ChatNotificationsService::updateMuteSetting(QString channelId, bool isMuted) {
    try {
        const QString key = channelId.toLower();
        const QString userId = signedInUserId();
        Log::print(QStringLiteral("[CHAT_NOTIFICATIONS] Updating mute setting: channel=") + key +
                   QStringLiteral(", isMuted=") + (isMuted ? QStringLiteral("true") : QStringLiteral("false")) +
                   QStringLiteral(", userId=") + userId);
        QJsonObject params{{QStringLiteral("p_user_id"), userId},
                           {QStringLiteral("p_channel_id"), key},
                           {QStringLiteral("p_is_muted"), isMuted}};
        co_await SupabaseClient::instance().rpc(QStringLiteral("upsert_chat_channel_mute"), params).execute();
        Log::print(QStringLiteral("[CHAT_NOTIFICATIONS] Successfully updated mute setting"));
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("Error updating mute setting for ") + channelId + QStringLiteral(": ") +
                   QString::fromUtf8(e.what()));
        throw;
    }
}

QCoro::Task<std::optional<QJsonObject>> ChatNotificationsService::readMuteRow(SupabaseClient &client, QString userId,
                                                                              QString channelId) {
    const auto result = co_await client.from(QStringLiteral("chat_channel_mute"))
                            .select(QStringLiteral("is_muted"))
                            .eq(QStringLiteral("user_id"), userId)
                            .eq(QStringLiteral("channel_id"), channelId)
                            .maybeSingle()
                            .execute();
    co_return result.row();
}
