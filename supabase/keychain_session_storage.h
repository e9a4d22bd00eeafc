#pragma once

#include "supabase/session_storage.h"

#include <stdexcept>

namespace supabase {

// The session as one entry of the system keyring (Secret Service on Linux) through QtKeychain.
// Every operation throws Unavailable when no keyring answers, so callers can fall back.
class KeychainSessionStorage final : public SessionStorage {
public:
    class Unavailable final : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    KeychainSessionStorage(QString service, QString key);

    QCoro::Task<std::optional<QByteArray>> load() override;
    QCoro::Task<> save(QByteArray data) override;
    QCoro::Task<> clear() override;
    QString describe() const override;

private:
    QString _service;
    QString _key;
};

} // namespace supabase
