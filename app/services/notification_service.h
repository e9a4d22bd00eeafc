#pragma once

#include <QCoroTask>

// The push start-up entry of the e-mail sign-in. Push messages need the mobile messaging
// service, which the desktop does not have, so starting it only says so.
class NotificationService final {
public:
    NotificationService() = delete;

    static QCoro::Task<> init();
};
