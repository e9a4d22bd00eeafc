#include "features/auth/device_sign_in_store.h"

#include "core/error_text.h"
#include "core/log.h"
#include "core/preferences.h"
#include "supabase/file_session_storage.h"
#include "supabase/keychain_session_storage.h"
#include "supabase/supabase_client.h"
#include "supabase/system_session_storage.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

std::shared_ptr<supabase::SessionStorage> &configured() {
    static std::shared_ptr<supabase::SessionStorage> storage;
    return storage;
}

std::shared_ptr<supabase::SessionStorage> storage() {
    if (configured())
        return configured();
    const QString url = supabase::SupabaseClient::isInitialized()
                            ? supabase::SupabaseClient::instance().url().toString(QUrl::StripTrailingSlash)
                            : QString();
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    auto keychain = std::make_shared<supabase::KeychainSessionStorage>(QStringLiteral("Orvanta"),
                                                                       QStringLiteral("device-sign-in ") + url);
    auto file = std::make_shared<supabase::FileSessionStorage>(
        Preferences::defaultDirectory() + QStringLiteral("/device-sign-in-") + hash + QStringLiteral(".json"));
    configured() = std::make_shared<supabase::SystemSessionStorage>(std::move(keychain), std::move(file));
    return configured();
}

} // namespace

QCoro::Task<std::optional<DeviceSignInStore::Entry>> DeviceSignInStore::load() {
    try {
        const auto data = co_await storage()->load();
        if (!data)
            co_return std::nullopt;
        const QJsonObject json = QJsonDocument::fromJson(*data).object();
        Entry entry{json.value(QStringLiteral("member_id")).toString(),
                    json.value(QStringLiteral("device_token")).toString()};
        if (entry.memberId.isEmpty() || entry.deviceToken.isEmpty())
            co_return std::nullopt;
        Log::addSecret(entry.deviceToken);
        co_return entry;
    } catch (const std::exception &e) {
        Log::line(u"⚠️", u"[AUTH_PROVIDER]", QStringLiteral("Device sign-in could not be read: ") + errorText(e));
        co_return std::nullopt;
    }
}

QCoro::Task<> DeviceSignInStore::save(Entry entry) {
    Log::addSecret(entry.deviceToken);
    const QJsonObject json{{QStringLiteral("member_id"), entry.memberId},
                           {QStringLiteral("device_token"), entry.deviceToken}};
    try {
        co_await storage()->save(QJsonDocument(json).toJson(QJsonDocument::Compact));
    } catch (const std::exception &e) {
        Log::line(u"⚠️", u"[AUTH_PROVIDER]", QStringLiteral("Device sign-in could not be stored: ") + errorText(e));
    }
}

QCoro::Task<> DeviceSignInStore::clear() {
    try {
        co_await storage()->clear();
    } catch (const std::exception &e) {
        Log::line(u"⚠️", u"[AUTH_PROVIDER]",
                  QStringLiteral("Device sign-in could not be removed: ") + errorText(e));
    }
}

void DeviceSignInStore::setStorage(std::shared_ptr<supabase::SessionStorage> storage) {
    configured() = std::move(storage);
}
