#pragma once

#include <QJsonObject>
#include <QString>

// What the back-end logs record of the machine the application runs on.
class DeviceInfo final {
public:
    // The running system's platform name ("linux", "windows", "macos").
    static QString platform();
    static QString osVersion();
    // "platform", "os_version" and the build-mode flags "is_debug", "is_profile", "is_release".
    static QJsonObject toJson();
};
