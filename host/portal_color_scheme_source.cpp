/*
 * Asks the desktop portal for the colour scheme and passes on later changes. The answer to the
 * asynchronous Read and the SettingChanged signal both go through colorSchemeOf() and end in
 * colorSchemeChanged, so a receiver need not tell them apart. Errors, other settings and values
 * that are not integers are dropped without a signal.
 */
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

PortalColorSchemeSource::PortalColorSchemeSource(const QDBusConnection &bus, QObject *parent)
    : ColorSchemeSource(parent), _bus(bus) {
    // Subscribed on construction, before read() can be called, so a change during the read is not
    // missed.
    _bus.connect(service, path, settings, QStringLiteral("SettingChanged"), this, SLOT(onSettingChanged(QDBusMessage)));
}

void PortalColorSchemeSource::read() {
    if (!_bus.isConnected())
        return;
    // Read exists in every version of the interface; ReadOne only from version 2.
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, settings, QStringLiteral("Read"));
    call << appearance << colorScheme;
    // As a child of this object, a watcher still waiting for its answer is deleted with it.
    auto *watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call), this);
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
    // A number inside two QDBusVariants takes two turns, a bare one none. A value still wrapped
    // after four turns ends in the default case as nothing.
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

void PortalColorSchemeSource::onSettingChanged(const QDBusMessage &message) {
    const QList<QVariant> arguments = message.arguments();
    // The signal also tells of other settings, so namespace and key are compared; the size check
    // comes first to keep at() within the list.
    if (arguments.size() < 3 || arguments.at(0).toString() != appearance || arguments.at(1).toString() != colorScheme)
        return;
    if (const std::optional<uint> scheme = colorSchemeOf(arguments.at(2)))
        Q_EMIT colorSchemeChanged(*scheme);
}
