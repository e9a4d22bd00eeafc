#include "supabase/session_storage.h"

#include "supabase/file_session_storage.h"
#include "supabase/keychain_session_storage.h"
#include "supabase/system_session_storage.h"

#include "core/preferences.h"

#include <QCryptographicHash>
#include <QUrl>

namespace supabase {

namespace {

// One entry per back end, so a local and a hosted back end never see each other's session.
QString backendKey(const QUrl &backendUrl) {
    return backendUrl.adjusted(QUrl::StripTrailingSlash | QUrl::RemoveUserInfo).toString();
}

} // namespace

QString defaultSessionFilePath(const QUrl &backendUrl) {
    const QByteArray hash = QCryptographicHash::hash(backendKey(backendUrl).toUtf8(), QCryptographicHash::Sha256);
    return Preferences::defaultDirectory() + QStringLiteral("/auth-session-") +
           QString::fromLatin1(hash.toHex().left(16)) + QStringLiteral(".json");
}

std::shared_ptr<SessionStorage> defaultSessionStorage(const QUrl &backendUrl) {
    auto keychain = std::make_shared<KeychainSessionStorage>(QStringLiteral("Orvanta"),
                                                             QStringLiteral("auth-session ") + backendKey(backendUrl));
    auto file = std::make_shared<FileSessionStorage>(defaultSessionFilePath(backendUrl));
    return std::make_shared<SystemSessionStorage>(std::move(keychain), std::move(file));
}

} // namespace supabase
