#pragma once

#include "host/color_scheme_source.h"

#include <QDBusConnection>

#include <optional>

class QDBusMessage;
class QVariant;

// The desktop portal's setting over the session bus: read once, then followed through the
// portal's SettingChanged signal. Without a bus or a portal nothing is ever reported.
class PortalColorSchemeSource final : public ColorSchemeSource {
    Q_OBJECT
public:
    explicit PortalColorSchemeSource(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                     QObject *parent = nullptr);

    void read() override;

    // The number inside a portal answer, which Read wraps in one variant more than ReadOne.
    static std::optional<uint> colorSchemeOf(const QVariant &value);

private Q_SLOTS:
    // Takes the whole message: Qt 6.4 refuses to connect a slot with a QDBusVariant parameter.
    void onSettingChanged(const QDBusMessage &message);

private:
    QDBusConnection _bus;
};
