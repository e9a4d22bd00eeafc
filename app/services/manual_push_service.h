#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// The admin composer's write of a push message to all users: a manual_notifications row saved
// unsent, then marked sent, which is when the back end announces it (once). Over the
// process-wide back-end client; never throws.
class ManualPushService final {
public:
    // True when both steps went through; false (and a console line) on any failure. A row whose
    // second step failed stays unsent and sends nothing.
    static QCoro::Task<bool> sendPushNotification(QString title, QString body, std::optional<QString> externalUrl,
                                                  QString targetScreen);
};
