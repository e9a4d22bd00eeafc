#include "features/traders/trader_hub_config.h"

#include "core/env_loader.h"
#include "supabase/storage_bucket.h"
#include "supabase/supabase_client.h"

namespace {

QString setting(const char *key, const QString &fallback = {}) {
    return EnvLoader::getOptional(QString::fromLatin1(key), fallback);
}

} // namespace

QUrl TraderContacts::avatarUrl() const {
    return TraderHubConfig::publicAvatarUrl(avatarPath);
}

TraderContacts TraderHubConfig::velko() {
    return TraderContacts{
        .accountId = setting("ORVANTA_TRADER_VELKO_USER_ID", demoVelkoUserId),
        .avatarPath = setting("ORVANTA_TRADER_VELKO_AVATAR_PATH", QStringLiteral("velko/avatar.png")),
        .instagramHandle = setting("ORVANTA_TRADER_VELKO_INSTAGRAM_HANDLE", QStringLiteral("velkofxor")),
        .instagramUrl = setting("ORVANTA_TRADER_VELKO_PROFILE_URL"),
        .telegramHandle = setting("ORVANTA_TRADER_VELKO_TELEGRAM_HANDLE", QStringLiteral("velkofxor")),
        .telegramUrl = setting("ORVANTA_TRADER_VELKO_TELEGRAM_URL"),
        .phone = setting("ORVANTA_TRADER_VELKO_PHONE"),
        .whatsappUrl = setting("ORVANTA_TRADER_VELKO_WHATSAPP_URL"),
    };
}

TraderContacts TraderHubConfig::brastow() {
    return TraderContacts{
        .accountId = setting("ORVANTA_TRADER_BRASTOW_USER_ID", demoBrastowUserId),
        .avatarPath = setting("ORVANTA_TRADER_BRASTOW_AVATAR_PATH", QStringLiteral("brastow/avatar.png")),
        .instagramHandle = {}, // his tile shows no handle
        .instagramUrl = setting("ORVANTA_TRADER_BRASTOW_PROFILE_URL"),
        .telegramHandle = {},
        .telegramUrl = {},
        .phone = {},
        .whatsappUrl = {},
    };
}

QUrl TraderHubConfig::genericAvatarUrl() {
    return publicAvatarUrl(setting("ORVANTA_TRADER_HUB_AVATAR_PATH", velko().avatarPath));
}

QUrl TraderHubConfig::publicAvatarUrl(const QString &path) {
    if (path.isEmpty() || !supabase::SupabaseClient::isInitialized())
        return {};
    return supabase::SupabaseClient::instance().storage().from(QStringLiteral("user-avatars")).publicUrl(path);
}
