#include "timezone_test_support.h"

using namespace timezone_testing;

namespace {

using TimezoneConversionTest = TimezoneTest;

struct InstantCase {
    const char *device;
    const char *zone; // nullptr: none chosen
    const char *instant;
    const char *shown;
};

struct PolishCase {
    const char *device;
    const char *zone; // nullptr: none chosen
    QDate date;
    QTime time;
    const char *shown;
};

// Choosing (or clearing) loads the database first.
void prepare(const char *zone) {
    select(zone ? std::optional<QString>(QString::fromUtf8(zone)) : std::nullopt);
    ASSERT_TRUE(TimezoneService::isInitialized());
}

} // namespace

TEST_F(TimezoneConversionTest, InstantsReadOnTheUserClock) {
    const InstantCase cases[] = {
        // Warsaw springs forward at 01:00 UTC: 02:00 to 02:59 never show.
        {"UTC", "Europe/Warsaw", "2025-03-30T00:59:59Z", "2025-03-30 01:59:59"},
        {"UTC", "Europe/Warsaw", "2025-03-30T01:00:00Z", "2025-03-30 03:00:00"},
        // Warsaw falls back at 01:00 UTC: two instants an hour apart both read 02:30.
        {"UTC", "Europe/Warsaw", "2025-10-26T00:30:00Z", "2025-10-26 02:30:00"},
        {"UTC", "Europe/Warsaw", "2025-10-26T01:30:00Z", "2025-10-26 02:30:00"},
        // South of the equator the seasons turn: Sydney leaves summer time in April, enters it in October.
        {"UTC", "Australia/Sydney", "2025-04-05T15:30:00Z", "2025-04-06 02:30:00"},
        {"UTC", "Australia/Sydney", "2025-04-05T16:30:00Z", "2025-04-06 02:30:00"},
        {"UTC", "Australia/Sydney", "2025-10-04T15:59:00Z", "2025-10-05 01:59:00"},
        {"UTC", "Australia/Sydney", "2025-10-04T16:00:00Z", "2025-10-05 03:00:00"},
        // Offsets with 30 and 45 minutes, east and west.
        {"UTC", "Asia/Kolkata", "2025-01-01T00:00:00Z", "2025-01-01 05:30:00"},
        {"UTC", "Asia/Kathmandu", "2025-01-01T00:00:00Z", "2025-01-01 05:45:00"},
        {"UTC", "America/St_Johns", "2025-01-01T00:00:00Z", "2024-12-31 20:30:00"},
        {"UTC", "Australia/Adelaide", "2025-01-01T00:00:00Z", "2025-01-01 10:30:00"},
        {"Asia/Tokyo", "UTC", "2025-07-01T12:34:56Z", "2025-07-01 12:34:56"},
        // None chosen: the device clock, across the device's own spring change.
        {"Asia/Tokyo", nullptr, "2025-01-01T00:00:00Z", "2025-01-01 09:00:00"},
        {"America/New_York", nullptr, "2025-03-09T06:59:00Z", "2025-03-09 01:59:00"},
        {"America/New_York", nullptr, "2025-03-09T07:00:00Z", "2025-03-09 03:00:00"},
        // A saved name the database does not know falls back to the device clock.
        {"Asia/Tokyo", "Mars/Olympus", "2025-01-01T00:00:00Z", "2025-01-01 09:00:00"},
        // New York reads 02:30, which a Warsaw device clock skips that night: it still reads 02:30.
        {"Europe/Warsaw", "America/New_York", "2025-03-30T06:30:00Z", "2025-03-30 02:30:00"},
    };
    for (const InstantCase &c : cases) {
        SCOPED_TRACE(std::string(c.zone ? c.zone : "(device)") + " on " + c.device + " at " + c.instant);
        TimezoneService::resetForTesting();
        device.set(c.device);
        prepare(c.zone);
        const QDateTime instant = utc(c.instant);
        EXPECT_EQ(reading(TimezoneService::toUserTimezone(instant)), QString::fromLatin1(c.shown));
        EXPECT_EQ(reading(TimezoneService::toUserTimezone(instant.toLocalTime())), QString::fromLatin1(c.shown))
            << "a value marked local time is the same instant";
    }
}

// Both change days of Warsaw and of New York, as a member in Warsaw, in New York and in Tokyo reads
// them, on a device in any of the three: the member's own zone alone decides, on every day.
TEST_F(TimezoneConversionTest, ChangeDaysReadAsTheMembersZoneSaysOnAnyDevice) {
    const struct {
        const char *instant;
        const char *warsaw, *newYork, *tokyo;
    } instants[] = {
        // Warsaw springs forward at 01:00 UTC on 30 March.
        {"2025-03-30T00:30:00Z", "2025-03-30 01:30:00", "2025-03-29 20:30:00", "2025-03-30 09:30:00"},
        {"2025-03-30T01:30:00Z", "2025-03-30 03:30:00", "2025-03-29 21:30:00", "2025-03-30 10:30:00"},
        // Readings inside Warsaw's skipped hour, in New York and in Tokyo.
        {"2025-03-30T06:30:00Z", "2025-03-30 08:30:00", "2025-03-30 02:30:00", "2025-03-30 15:30:00"},
        {"2025-03-29T17:30:00Z", "2025-03-29 18:30:00", "2025-03-29 13:30:00", "2025-03-30 02:30:00"},
        // Warsaw falls back at 01:00 UTC on 26 October: 02:30 twice, and 23:30 of its 25-hour day.
        {"2025-10-26T00:30:00Z", "2025-10-26 02:30:00", "2025-10-25 20:30:00", "2025-10-26 09:30:00"},
        {"2025-10-26T01:30:00Z", "2025-10-26 02:30:00", "2025-10-25 21:30:00", "2025-10-26 10:30:00"},
        {"2025-10-26T22:30:00Z", "2025-10-26 23:30:00", "2025-10-26 18:30:00", "2025-10-27 07:30:00"},
        // New York springs forward at 07:00 UTC on 9 March; Warsaw's 02:30 falls in its skipped hour.
        {"2025-03-09T06:30:00Z", "2025-03-09 07:30:00", "2025-03-09 01:30:00", "2025-03-09 15:30:00"},
        {"2025-03-09T07:30:00Z", "2025-03-09 08:30:00", "2025-03-09 03:30:00", "2025-03-09 16:30:00"},
        {"2025-03-09T01:30:00Z", "2025-03-09 02:30:00", "2025-03-08 20:30:00", "2025-03-09 10:30:00"},
        // New York falls back at 06:00 UTC on 2 November: 01:30 twice.
        {"2025-11-02T05:30:00Z", "2025-11-02 06:30:00", "2025-11-02 01:30:00", "2025-11-02 14:30:00"},
        {"2025-11-02T06:30:00Z", "2025-11-02 07:30:00", "2025-11-02 01:30:00", "2025-11-02 15:30:00"},
    };
    const char *const zones[] = {"Europe/Warsaw", "America/New_York", "Asia/Tokyo"};
    for (const char *deviceZone : zones) {
        for (int member = 0; member < 3; ++member) {
            TimezoneService::resetForTesting();
            device.set(deviceZone);
            prepare(zones[member]);
            for (const auto &c : instants) {
                SCOPED_TRACE(std::string(zones[member]) + " on a device in " + deviceZone + " at " + c.instant);
                const char *shown[] = {c.warsaw, c.newYork, c.tokyo};
                const QDateTime value = TimezoneService::toUserTimezone(utc(c.instant));
                EXPECT_EQ(reading(value), QString::fromLatin1(shown[member]));
                EXPECT_EQ(value.toUTC(), utc(c.instant)) << "still the same instant";
                EXPECT_EQ(reading(TimezoneService::toUserTimezone(value)), QString::fromLatin1(shown[member]))
                    << "converting again changes nothing";
            }
            // Polish event times of both Warsaw change days, as the member's clock shows them.
            const struct {
                QDate date;
                QTime time;
                const char *warsaw, *newYork, *tokyo;
            } polish[] = {
                {{2025, 3, 30}, {0, 30}, "2025-03-30 00:30:00", "2025-03-29 19:30:00", "2025-03-30 08:30:00"},
                {{2025, 3, 30}, {3, 30}, "2025-03-30 03:30:00", "2025-03-29 21:30:00", "2025-03-30 10:30:00"},
                {{2025, 10, 26}, {23, 30}, "2025-10-26 23:30:00", "2025-10-26 18:30:00", "2025-10-27 07:30:00"},
                {{2025, 3, 9}, {2, 30}, "2025-03-09 02:30:00", "2025-03-08 20:30:00", "2025-03-09 10:30:00"},
            };
            for (const auto &p : polish) {
                SCOPED_TRACE(std::string(zones[member]) + " on a device in " + deviceZone + ", Warsaw " +
                             p.date.toString(Qt::ISODate).toStdString() + " " + p.time.toString().toStdString());
                const char *shown[] = {p.warsaw, p.newYork, p.tokyo};
                EXPECT_EQ(
                    reading(TimezoneService::fromPolishTimezoneToUserTimezone(QDateTime(p.date, p.time, Qt::UTC))),
                    QString::fromLatin1(shown[member]));
            }
        }
    }
}

TEST_F(TimezoneConversionTest, PolishWallClockReadsOnTheUserClock) {
    const QTime eight(20, 0);
    const PolishCase cases[] = {
        // London stays one hour behind all year.
        {"UTC", "Europe/London", {2025, 1, 15}, eight, "2025-01-15 19:00:00"},
        {"UTC", "Europe/London", {2025, 7, 16}, eight, "2025-07-16 19:00:00"},
        // New York is six hours behind, five in the weeks when only the US keeps summer time.
        {"UTC", "America/New_York", {2025, 1, 15}, eight, "2025-01-15 14:00:00"},
        {"UTC", "America/New_York", {2025, 7, 16}, eight, "2025-07-16 14:00:00"},
        {"UTC", "America/New_York", {2025, 3, 12}, eight, "2025-03-12 15:00:00"},
        {"UTC", "America/New_York", {2025, 10, 29}, eight, "2025-10-29 15:00:00"},
        // Opposite seasons: Sydney is 8 hours ahead in the Polish summer, 10 in the Polish winter.
        {"UTC", "Australia/Sydney", {2025, 7, 16}, eight, "2025-07-17 04:00:00"},
        {"UTC", "Australia/Sydney", {2025, 1, 15}, eight, "2025-01-16 06:00:00"},
        {"UTC", "Asia/Kathmandu", {2025, 1, 15}, eight, "2025-01-16 00:45:00"},
        {"UTC", "Asia/Kolkata", {2025, 7, 16}, eight, "2025-07-16 23:30:00"},
        {"Asia/Tokyo", "UTC", {2025, 7, 16}, eight, "2025-07-16 18:00:00"},
        // 02:30 on the Polish spring night does not exist: it is read as 03:30 summer time (01:30 UTC).
        {"UTC", "UTC", {2025, 3, 30}, {2, 30}, "2025-03-30 01:30:00"},
        {"UTC", "Europe/London", {2025, 3, 30}, {2, 30}, "2025-03-30 02:30:00"},
        {"UTC", "America/New_York", {2025, 3, 30}, {2, 30}, "2025-03-29 21:30:00"},
        // 02:30 on the Polish autumn night happens twice: the second time (winter time, 01:30 UTC) is meant.
        {"UTC", "UTC", {2025, 10, 26}, {2, 30}, "2025-10-26 01:30:00"},
        {"UTC", "America/New_York", {2025, 10, 26}, {2, 30}, "2025-10-25 21:30:00"},
        // Warsaw chosen: the Polish reading stands as given, even one the Warsaw clock skips.
        {"Asia/Tokyo", "Europe/Warsaw", {2025, 7, 16}, eight, "2025-07-16 20:00:00"},
        {"UTC", "Europe/Warsaw", {2025, 3, 30}, {2, 30}, "2025-03-30 02:30:00"},
        // None chosen: the device clock.
        {"Asia/Tokyo", nullptr, {2025, 7, 16}, eight, "2025-07-17 03:00:00"},
        {"America/New_York", nullptr, {2025, 3, 12}, eight, "2025-03-12 15:00:00"},
        {"Europe/Warsaw", nullptr, {2025, 1, 15}, eight, "2025-01-15 20:00:00"},
        // A saved name the database does not know: the Polish reading stands.
        {"Asia/Tokyo", "Mars/Olympus", {2025, 7, 16}, eight, "2025-07-16 20:00:00"},
    };
    for (const PolishCase &c : cases) {
        SCOPED_TRACE(std::string(c.zone ? c.zone : "(device)") + " on " + c.device + " for " +
                     c.date.toString(Qt::ISODate).toStdString() + " " + c.time.toString().toStdString());
        TimezoneService::resetForTesting();
        device.set(c.device);
        prepare(c.zone);
        // Only the fields count, whatever the value is marked as.
        for (Qt::TimeSpec spec : {Qt::LocalTime, Qt::UTC}) {
            EXPECT_EQ(reading(TimezoneService::fromPolishTimezoneToUserTimezone(QDateTime(c.date, c.time, spec))),
                      QString::fromLatin1(c.shown))
                << "input marked " << (spec == Qt::UTC ? "UTC" : "local");
        }
    }
}

TEST_F(TimezoneConversionTest, BeforeInitialisationTheSavedZoneIsNotUsedYet) {
    device.set("America/New_York");
    Preferences::instance().setString(TimezoneService::preferenceKey, QStringLiteral("Asia/Tokyo"));
    const QDateTime instant = utc("2025-01-15T19:00:00Z");
    const QDateTime polish(QDate(2025, 1, 15), QTime(20, 0), Qt::UTC);

    EXPECT_EQ(reading(TimezoneService::toUserTimezone(instant)), "2025-01-15 14:00:00");
    EXPECT_EQ(reading(TimezoneService::fromPolishTimezoneToUserTimezone(polish)), "2025-01-15 20:00:00");
    EXPECT_EQ(TimezoneService::getTimezoneOffset(QStringLiteral("Asia/Tokyo")), "");

    initialize();
    EXPECT_EQ(reading(TimezoneService::toUserTimezone(instant)), "2025-01-16 04:00:00");
    EXPECT_EQ(reading(TimezoneService::fromPolishTimezoneToUserTimezone(polish)), "2025-01-16 04:00:00");
    EXPECT_NE(TimezoneService::getTimezoneOffset(QStringLiteral("Asia/Tokyo")), "");
}

TEST_F(TimezoneConversionTest, NowIsTheClockReadInTheUserZone) {
    setClock("2025-07-01T22:15:00Z");
    device.set("Europe/Warsaw");
    EXPECT_EQ(reading(TimezoneService::now()), "2025-07-02 00:15:00") << "device zone before initialisation";
    select(QStringLiteral("America/Los_Angeles"));
    EXPECT_EQ(reading(TimezoneService::now()), "2025-07-01 15:15:00");
}

TEST_F(TimezoneConversionTest, InvalidInputStaysInvalid) {
    select(QStringLiteral("Europe/London"));
    EXPECT_FALSE(TimezoneService::toUserTimezone(QDateTime()).isValid());
    EXPECT_FALSE(TimezoneService::fromPolishTimezoneToUserTimezone(QDateTime()).isValid());
}
