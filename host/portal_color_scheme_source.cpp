#include "host/portal_color_scheme_source.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {
const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settings = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorScheme = QStringLiteral("color-scheme");
} // namespace

PortalColorSchemeSource::PortalColorSchemeSource(QObject *parent) : ColorSchemeSource(parent) {
    QDBusConnection::sessionBus().connect(service, path, settings, QStringLiteral("SettingChanged"), this,
                                          SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

void PortalColorSchemeSource::read() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Read exists in every version of the interface; ReadOne only from version 2.
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, settings, QStringLiteral("Read"));
    call << appearance << colorScheme;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<QVariant> reply = *finished;
        if (reply.isError())
            return;
        if (const std::optional<uint> value = colorSchemeOf(reply.value()))
            Q_EMIT colorSchemeChanged(*value);
    });
}

std::optional<uint> PortalColorSchemeSource::colorSchemeOf(const QVariant &value) {
    QVariant inner = value;
    for (int depth = 0; depth < 4 && inner.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        inner = inner.value<QDBusVariant>().variant();
    switch (inner.metaType().id()) {
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::Short:
    case QMetaType::ULongLong:
    case QMetaType::LongLong:
        return inner.toUInt();
    default:
        return std::nullopt;
    }
}

void PortalColorSchemeSource::onSettingChanged(const QString &nameSpace, const QString &key,
                                               const QDBusVariant &value) {
    if (nameSpace != appearance || key != colorScheme)
        return;
    if (const std::optional<uint> scheme = colorSchemeOf(value.variant()))
        Q_EMIT colorSchemeChanged(*scheme);
}
