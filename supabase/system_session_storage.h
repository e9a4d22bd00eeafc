#pragma once

#include "supabase/session_storage.h"

namespace supabase {

class FileSessionStorage;
class KeychainSessionStorage;

// The keyring where one answers, else the private file. The first operation that finds no
// keyring switches to the file for the rest of the process. While the keyring works, a file left
// from a run without one is read once (so that session survives) and then removed, so tokens do
// not linger on disk.
class SystemSessionStorage final : public SessionStorage {
public:
    SystemSessionStorage(std::shared_ptr<KeychainSessionStorage> keychain, std::shared_ptr<FileSessionStorage> file);

    QCoro::Task<std::optional<QByteArray>> load() override;
    QCoro::Task<> save(QByteArray data) override;
    QCoro::Task<> clear() override;
    QString describe() const override;

    bool usesKeychain() const { return !_keychainFailed; }

private:
    void giveUpKeychain(const std::exception &why);

    std::shared_ptr<KeychainSessionStorage> _keychain;
    std::shared_ptr<FileSessionStorage> _file;
    bool _keychainFailed = false;
};

} // namespace supabase
