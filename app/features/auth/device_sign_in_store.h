#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace supabase {
class SessionStorage;
}

// The device token that the back end issued at the last sign-in on this device. It proves this
// device's earlier sign-in when the member is signed in again by member id, so it is kept like
// the session: in the system keyring, else in a file only the user can read.
class DeviceSignInStore final {
public:
    struct Entry {
        QString memberId;
        QString deviceToken;
    };

    // None when nothing is stored or the stored entry cannot be read.
    static QCoro::Task<std::optional<Entry>> load();
    static QCoro::Task<> save(Entry entry);
    static QCoro::Task<> clear();

    // The storage of the entry; by default the system storage for the back end's address.
    static void setStorage(std::shared_ptr<supabase::SessionStorage> storage);
};
