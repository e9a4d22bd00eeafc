#include "host/portal_color_scheme_source.h"

#include "private_bus.h"
#include "test_support.h"

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusVariant>

#include <gtest/gtest.h>

namespace {

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The desktop portal's settings interface as the real one answers it: Read wraps the value in one
// variant more.
class FakePortalSettings final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit FakePortalSettings(QObject *parent) : QDBusAbstractAdaptor(parent) {}
    uint value = 1;
public Q_SLOTS:
    QDBusVariant Read(const QString &, const QString &) {
        return QDBusVariant(QVariant::fromValue(QDBusVariant(value)));
    }
};

void emitSettingChanged(QDBusConnection &bus, const QString &nameSpace, const QString &key, uint value) {
    QDBusMessage signal = QDBusMessage::createSignal(portalPath, QStringLiteral("org.freedesktop.portal.Settings"),
                                                     QStringLiteral("SettingChanged"));
    signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
    bus.send(signal);
}

TEST(PortalColorSchemeSource, ReadsThePortalAndFollowsItsSettingChanged) {
    testing_support::PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    QDBusConnection portalBus = QDBusConnection::connectToBus(bus.address, QStringLiteral("fake_portal"));
    QDBusConnection appBus = QDBusConnection::connectToBus(bus.address, QStringLiteral("host"));
    ASSERT_TRUE(portalBus.isConnected() && appBus.isConnected());
    QObject portal;
    auto *settings = new FakePortalSettings(&portal);
    ASSERT_TRUE(portalBus.registerObject(portalPath, &portal));
    ASSERT_TRUE(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    {
        PortalColorSchemeSource source(appBus);
        QList<uint> values;
        QObject::connect(&source, &ColorSchemeSource::colorSchemeChanged, [&](uint v) { values.append(v); });
        source.read();
        ASSERT_TRUE(testing_support::waitUntil([&] { return values.size() == 1; }));
        EXPECT_EQ(values, QList<uint>({1}));

        // Another setting first: it must not count; the signal's order on the bus is kept.
        emitSettingChanged(portalBus, QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 1);
        emitSettingChanged(portalBus, QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"), 1);
        emitSettingChanged(portalBus, QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2);
        ASSERT_TRUE(testing_support::waitUntil([&] { return values.size() >= 2; }));
        testing_support::pump(50);
        EXPECT_EQ(values, QList<uint>({1, 2}));
    }
    settings->value = 2;
    portalBus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));

    // No portal on the bus: no answer, so nothing is reported.
    PortalColorSchemeSource withoutPortal(appBus);
    bool answered = false;
    QObject::connect(&withoutPortal, &ColorSchemeSource::colorSchemeChanged, [&] { answered = true; });
    withoutPortal.read();
    testing_support::pump(300);
    EXPECT_FALSE(answered);
}

} // namespace

#include "portal_color_scheme_test.moc"
