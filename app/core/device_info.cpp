#include "core/device_info.h"

#include <QSysInfo>

QString DeviceInfo::platform() {
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QSysInfo::kernelType(); // "linux" here
#endif
}

QString DeviceInfo::osVersion() {
    return QSysInfo::prettyProductName() + QStringLiteral(" (") + QSysInfo::kernelVersion() + u')';
}

QJsonObject DeviceInfo::toJson() {
#ifdef NDEBUG
    const bool release = true;
#else
    const bool release = false;
#endif
    return QJsonObject{{QStringLiteral("platform"), platform()},
                       {QStringLiteral("os_version"), osVersion()},
                       {QStringLiteral("is_debug"), !release},
                       {QStringLiteral("is_profile"), false},
                       {QStringLiteral("is_release"), release}};
}
