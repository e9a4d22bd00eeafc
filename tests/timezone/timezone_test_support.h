#pragma once

#include "core/clock.h"
#include "core/preferences.h"
#include "services/timezone_service.h"

#include "test_support.h"

#include <QByteArray>
#include <QDateTime>

#include <ctime>
#include <optional>

inline void PrintTo(const TimezoneRow &row, std::ostream *os) {
    *os << '{' << row.name.toStdString() << ", " << row.display.toStdString() << '}';
}

namespace timezone_testing {

// Sets the device's own zone (TZ) for the lifetime of the object.
class DeviceZone final {
public:
    explicit DeviceZone(const char *zone) : _had(qEnvironmentVariableIsSet("TZ")), _previous(qgetenv("TZ")) {
        set(zone);
    }
    ~DeviceZone() {
        if (_had)
            qputenv("TZ", _previous);
        else
            qunsetenv("TZ");
        tzset();
    }
    void set(const char *zone) {
        qputenv("TZ", zone);
        tzset();
    }

private:
    bool _had;
    QByteArray _previous;
};

inline QDateTime utc(const char *iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC();
}

// The fields as a clock shows them, whatever the value is marked as (QDateTime equality compares
// instants, not fields).
inline QString reading(const QDateTime &value) {
    if (!value.isValid())
        return QStringLiteral("invalid");
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

inline void select(std::optional<QString> zone) {
    testing_support::runTask(TimezoneService::setSelectedTimezone(std::move(zone)));
}

// A fresh service, store and device zone for every test.
class TimezoneTest : public ::testing::Test {
protected:
    void SetUp() override { TimezoneService::resetForTesting(); }
    void TearDown() override {
        TimezoneService::resetForTesting();
        Clock::setForTesting(nullptr);
    }
    static void initialize() { testing_support::runTask(TimezoneService::initialize()); }
    static void setClock(const char *iso) {
        const qint64 ms = utc(iso).toMSecsSinceEpoch();
        Clock::setForTesting([ms] { return ms; });
    }

    testing_support::TemporaryPreferences temp;
    DeviceZone device{"UTC"};
};

} // namespace timezone_testing
