#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace testing_support {

// A D-Bus session bus of the test's own, from dbus-daemon; `address` stays empty when it could
// not start.
class PrivateBus final {
public:
    PrivateBus() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        _daemon.start(daemon,
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (_daemon.waitForReadyRead(10000))
            address = QString::fromUtf8(_daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        _daemon.kill();
        _daemon.waitForFinished();
    }
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    QString address;

private:
    QProcess _daemon;
};

} // namespace testing_support
