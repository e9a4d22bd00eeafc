#pragma once

#include <QCoroTask>

// Registration of the mobile messaging token, the entry the sign-in paths call. It starts the
// push-token service first; the desktop has no mobile messaging, so the registration itself then
// always ends with an error, which the callers log.
class FCMTokenManager final {
public:
    static QCoro::Task<> registerIosFcmToken();
};
