#pragma once

#include <QCoroTask>
#include <QString>

// This device's push registration, process-wide. Only the part the app language needs exists so far:
// registration (device token, keep-alive) is added with the notifications feature.
class PushTokenService final {
public:
    static PushTokenService &instance();

    // False until the service has been initialised with a device token.
    bool isInitialized() const { return _initialized; }

    // Moves this device's registration to the given language ("pl" or "en"); answers whether it was updated.
    // Never throws.
    QCoro::Task<bool> updateLanguage(const QString &language);

private:
    PushTokenService() = default;

    bool _initialized = false;
};
