#pragma once

#include <QCoroTask>

// Registration of the mobile messaging token. The desktop build has no mobile messaging, so the
// registration always ends with an error after the push-token service is set up; callers log it.
class FCMTokenManager final {
public:
    static QCoro::Task<> registerIosFcmToken();
};
