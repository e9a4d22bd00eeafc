#include "supabase/system_session_storage.h"

#include "supabase/file_session_storage.h"
#include "supabase/keychain_session_storage.h"

#include "core/log.h"

namespace supabase {

SystemSessionStorage::SystemSessionStorage(std::shared_ptr<KeychainSessionStorage> keychain,
                                           std::shared_ptr<FileSessionStorage> file)
    : _keychain(std::move(keychain)), _file(std::move(file)) {}

void SystemSessionStorage::giveUpKeychain(const std::exception &why) {
    _keychainFailed = true;
    Log::line(u"ℹ️", u"[SUPABASE]",
              QStringLiteral("No system keyring (") + QString::fromUtf8(why.what()) +
                  QStringLiteral("), session kept in ") + _file->describe());
}

QCoro::Task<std::optional<QByteArray>> SystemSessionStorage::load() {
    if (!_keychainFailed) {
        try {
            auto stored = co_await _keychain->load();
            if (stored)
                co_return stored;
        } catch (const KeychainSessionStorage::Unavailable &e) {
            giveUpKeychain(e);
        }
    }
    co_return _file->read();
}

QCoro::Task<> SystemSessionStorage::save(QByteArray data) {
    if (!_keychainFailed) {
        try {
            co_await _keychain->save(data);
            _file->remove();
            co_return;
        } catch (const KeychainSessionStorage::Unavailable &e) {
            giveUpKeychain(e);
        }
    }
    _file->write(data);
}

QCoro::Task<> SystemSessionStorage::clear() {
    if (!_keychainFailed) {
        try {
            co_await _keychain->clear();
        } catch (const KeychainSessionStorage::Unavailable &e) {
            giveUpKeychain(e);
        }
    }
    _file->remove();
}

QString SystemSessionStorage::describe() const {
    return _keychainFailed ? _file->describe() : _keychain->describe();
}

} // namespace supabase
