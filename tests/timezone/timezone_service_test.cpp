#include "timezone_test_support.h"

#include <QSet>
#include <QTemporaryFile>
#include <QTimeZone>

#include <algorithm>

using namespace timezone_testing;
using testing_support::runTask;

namespace {

using TimezoneServiceTest = TimezoneTest;

std::optional<QString> stored() {
    return Preferences::instance().getString(TimezoneService::preferenceKey);
}

QStringList names(const QList<TimezoneRow> &rows) {
    QStringList out;
    for (const TimezoneRow &row : rows)
        out << row.name;
    return out;
}

} // namespace

TEST_F(TimezoneServiceTest, OffsetLabelsOfZonesNow) {
    struct Case {
        const char *now;
        const char *zone;
        const char *label;
    };
    const Case cases[] = {
        {"2025-01-15T12:00:00Z", "Europe/Warsaw", "GMT+1"},
        {"2025-07-15T12:00:00Z", "Europe/Warsaw", "GMT+2"},
        {"2025-07-15T12:00:00Z", "UTC", "GMT+0"},
        {"2025-07-15T12:00:00Z", "Asia/Kolkata", "GMT+5:30"},
        {"2025-07-15T12:00:00Z", "Asia/Kathmandu", "GMT+5:45"},
        {"2025-01-15T12:00:00Z", "America/New_York", "GMT-5"},
        {"2025-07-15T12:00:00Z", "America/New_York", "GMT-4"},
        {"2025-01-15T12:00:00Z", "America/St_Johns", "GMT-3:30"},
        {"2025-07-15T12:00:00Z", "America/St_Johns", "GMT-2:30"},
        {"2025-07-15T12:00:00Z", "Pacific/Marquesas", "GMT-9:30"},
        {"2025-01-15T12:00:00Z", "Pacific/Chatham", "GMT+13:45"},
        {"2025-07-15T12:00:00Z", "Pacific/Chatham", "GMT+12:45"},
        // West of Greenwich by less than an hour, or by a quarter past: the sign and minutes stay true.
        {"2025-07-15T12:00:00Z", "UTC-00:30", "GMT-0:30"},
        {"2025-07-15T12:00:00Z", "UTC-03:45", "GMT-3:45"},
        {"2025-07-15T12:00:00Z", "Mars/Olympus", ""},
        {"2025-07-15T12:00:00Z", "", ""},
    };
    initialize();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " at " + c.now);
        setClock(c.now);
        EXPECT_EQ(TimezoneService::getTimezoneOffset(QString::fromLatin1(c.zone)), QString::fromLatin1(c.label));
    }
}

TEST_F(TimezoneServiceTest, DeviceOffsetLabel) {
    struct Case {
        const char *now;
        const char *device;
        const char *label;
    };
    const Case cases[] = {
        {"2025-07-15T12:00:00Z", "UTC", "GMT+0"},
        {"2025-01-15T12:00:00Z", "America/St_Johns", "GMT-3:30"},
        {"2025-07-15T12:00:00Z", "Asia/Kathmandu", "GMT+5:45"},
        {"2025-07-15T12:00:00Z", "Australia/Sydney", "GMT+10"},
        {"2025-01-15T12:00:00Z", "Australia/Sydney", "GMT+11"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.device) + " at " + c.now);
        setClock(c.now);
        device.set(c.device);
        EXPECT_EQ(TimezoneService::getDeviceTimezoneOffset(), QString::fromLatin1(c.label));
    }
}

TEST_F(TimezoneServiceTest, CommonZonesInBothLanguages) {
    const QList<TimezoneRow> polish = TimezoneService::getCommonTimezones(QStringLiteral("pl"));
    const QList<TimezoneRow> english = TimezoneService::getCommonTimezones(QStringLiteral("en"));
    ASSERT_EQ(polish.size(), 17);
    EXPECT_EQ(names(polish), names(english));
    EXPECT_EQ(polish.first(), (TimezoneRow{QStringLiteral("Europe/Warsaw"), QStringLiteral("Polska (Warszawa)")}));
    EXPECT_EQ(english.first(), (TimezoneRow{QStringLiteral("Europe/Warsaw"), QStringLiteral("Poland (Warsaw)")}));
    EXPECT_EQ(polish.last(), english.last()) << "one text where both languages use it";
    for (const char *other : {"de", "", "PL"})
        EXPECT_EQ(TimezoneService::getCommonTimezones(QString::fromLatin1(other)), english) << other;
    for (const TimezoneRow &row : polish)
        EXPECT_TRUE(QTimeZone(row.name.toUtf8()).isValid()) << row.name.toStdString();
}

TEST_F(TimezoneServiceTest, AllZonesAreTheCommonOnesUntilInitialised) {
    for (const char *code : {"pl", "en"}) {
        const QString language = QString::fromLatin1(code);
        EXPECT_EQ(TimezoneService::getAllTimezones(language), TimezoneService::getCommonTimezones(language));
    }
}

TEST_F(TimezoneServiceTest, AllZonesListEveryLocationSortedByDisplay) {
    initialize();
    for (const char *code : {"pl", "en"}) {
        SCOPED_TRACE(code);
        const QString language = QString::fromLatin1(code);
        const QList<TimezoneRow> rows = TimezoneService::getAllTimezones(language);
        const QStringList zoneNames = names(rows);
        EXPECT_GT(rows.size(), 300);
        EXPECT_EQ(QSet<QString>(zoneNames.begin(), zoneNames.end()).size(), rows.size()) << "no zone twice";
        EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(),
                                   [](const TimezoneRow &a, const TimezoneRow &b) { return a.display < b.display; }));
        for (const TimezoneRow &row : rows)
            EXPECT_FALSE(row.name.startsWith(u"UTC+") || row.name.startsWith(u"UTC-"))
                << "not a place: " << row.name.toStdString();
        for (const QString &common : names(TimezoneService::getCommonTimezones(language)))
            EXPECT_TRUE(zoneNames.contains(common)) << common.toStdString();
    }
    const QList<TimezoneRow> polish = TimezoneService::getAllTimezones(QStringLiteral("pl"));
    EXPECT_TRUE(polish.contains(TimezoneRow{QStringLiteral("Europe/Warsaw"), QStringLiteral("Warszawa (Europa)")}));
    EXPECT_TRUE(polish.contains(TimezoneRow{QStringLiteral("UTC"), QStringLiteral("UTC")}));
    const QList<TimezoneRow> english = TimezoneService::getAllTimezones(QStringLiteral("en"));
    EXPECT_TRUE(
        english.contains(TimezoneRow{QStringLiteral("America/New_York"), QStringLiteral("New York (America)")}));
}

TEST_F(TimezoneServiceTest, DisplayNames) {
    struct Case {
        const char *zone;
        const char *code;
        const char *display;
    };
    const Case cases[] = {
        {"Europe/Warsaw", "pl", "Polska (Warszawa)"},
        {"Europe/Warsaw", "en", "Poland (Warsaw)"},
        {"Asia/Singapore", "pl", "Singapore"},
        {"America/Argentina/Buenos_Aires", "en", "Buenos Aires (America)"},
        {"America/Argentina/Buenos_Aires", "pl", "Buenos Aires (Ameryka)"},
        {"Indian/Maldives", "pl", "Maldives (Ocean Indyjski)"},
        {"Asia/Ho_Chi_Minh", "en", "Ho Chi Minh (Asia)"},
        {"Europe/Kyiv", "pl", "Kyiv (Europa)"},
        {"Etc/UTC", "pl", "UTC (Etc)"},
        {"UTC", "pl", "UTC"},
        // Polish city names apply to two-part names only.
        {"Europe/Extra/London", "pl", "London (Europa)"},
        {"Europe/London", "de", "United Kingdom (London)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TimezoneService::getTimezoneDisplayName(QString::fromLatin1(c.zone), QString::fromLatin1(c.code)),
                  QString::fromUtf8(c.display))
            << c.zone << " in " << c.code;
}

TEST_F(TimezoneServiceTest, ChoosingAZoneInitialisesStoresAndClears) {
    EXPECT_FALSE(TimezoneService::isInitialized());
    select(QStringLiteral("Asia/Tokyo"));
    EXPECT_TRUE(TimezoneService::isInitialized());
    EXPECT_EQ(stored(), QStringLiteral("Asia/Tokyo"));
    EXPECT_EQ(TimezoneService::selectedTimezone(), QStringLiteral("Asia/Tokyo"));

    select(std::nullopt);
    EXPECT_FALSE(Preferences::instance().contains(TimezoneService::preferenceKey));
    EXPECT_EQ(TimezoneService::selectedTimezone(), std::nullopt);
    select(std::nullopt);
    EXPECT_EQ(TimezoneService::selectedTimezone(), std::nullopt) << "clearing twice is fine";
}

TEST_F(TimezoneServiceTest, SelectedZoneIsReadFromTheStoreEachTime) {
    Preferences &prefs = Preferences::instance();
    initialize();
    EXPECT_EQ(runTask(TimezoneService::getSelectedTimezoneAsync()), std::nullopt);
    prefs.setString(TimezoneService::preferenceKey, QStringLiteral("Europe/London"));
    EXPECT_EQ(runTask(TimezoneService::getSelectedTimezoneAsync()), QStringLiteral("Europe/London"));
    prefs.setString(TimezoneService::preferenceKey, QStringLiteral("Asia/Dubai"));
    initialize(); // already initialised: rereads only
    EXPECT_EQ(TimezoneService::selectedTimezone(), QStringLiteral("Asia/Dubai"));
    prefs.setInt(TimezoneService::preferenceKey, 7);
    EXPECT_EQ(runTask(TimezoneService::getSelectedTimezoneAsync()), std::nullopt) << "a value of another kind";
}

TEST_F(TimezoneServiceTest, UnknownSavedZoneStaysSavedWhileEverythingFallsBack) {
    select(QStringLiteral("Mars/Olympus"));
    EXPECT_EQ(stored(), QStringLiteral("Mars/Olympus"));
    EXPECT_EQ(runTask(TimezoneService::getSelectedTimezoneAsync()), QStringLiteral("Mars/Olympus"));
    EXPECT_EQ(TimezoneService::getTimezoneOffset(QStringLiteral("Mars/Olympus")), "");
    EXPECT_EQ(TimezoneService::getTimezoneDisplayName(QStringLiteral("Mars/Olympus"), QStringLiteral("en")),
              "Olympus (Mars)");
}

TEST_F(TimezoneServiceTest, AFailedSaveKeepsTheCurrentChoice) {
    select(QStringLiteral("Asia/Tokyo"));
    QTemporaryFile blocker; // a file where the store's folder would have to be
    ASSERT_TRUE(blocker.open());
    testing_support::LogCapture quiet;
    Preferences::useDirectory(blocker.fileName() + QStringLiteral("/store"));
    ASSERT_FALSE(Preferences::instance().isOpen());

    select(QStringLiteral("Europe/London"));
    EXPECT_EQ(TimezoneService::selectedTimezone(), QStringLiteral("Asia/Tokyo"));
    select(std::nullopt);
    EXPECT_EQ(TimezoneService::selectedTimezone(), QStringLiteral("Asia/Tokyo"));
    EXPECT_EQ(runTask(TimezoneService::getSelectedTimezoneAsync()), std::nullopt) << "an unreadable store: none";
}
