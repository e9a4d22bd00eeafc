#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One entry of a zone list: the IANA name and the text shown for it.
struct TimezoneRow {
    QString name;
    QString display;

    bool operator==(const TimezoneRow &) const = default;
};

// The zone in which the application shows dates and times: the user's chosen IANA zone, or none
// for the device's own zone. Conversions answer a "wall-clock value": a QDateTime whose date and
// time are what a clock in the user's zone reads, marked with that zone's offset at that moment (or
// as device local time when no zone is chosen), so it is also the right instant and converting it
// again changes nothing. Screens format its fields.
//
// Until initialize() has loaded the zone database, conversions fall back to device local time
// (Polish wall-clock times come back as given) and offset labels are empty. Nothing here fails
// towards the caller.
class TimezoneService final {
public:
    static inline const QString preferenceKey = QStringLiteral("user_selected_timezone");
    static inline const QString polishTimezone = QStringLiteral("Europe/Warsaw");

    TimezoneService() = delete;

    // Loads the zone database once, then (re)reads the selected zone.
    static QCoro::Task<> initialize();
    static bool isInitialized();

    // Rereads the selected zone from the store.
    static QCoro::Task<std::optional<QString>> getSelectedTimezoneAsync();
    // Stores the choice (none = device zone); the name is not validated.
    static QCoro::Task<> setSelectedTimezone(std::optional<QString> timezone);
    // The selected zone as last read or set.
    static std::optional<QString> selectedTimezone();

    // An instant (UTC or local) as a wall-clock value in the user's zone.
    static QDateTime toUserTimezone(const QDateTime &dateTime);
    static QDateTime now();
    // The date and time fields of `dateTime`, read as a clock in Warsaw, as a wall-clock value in
    // the user's zone.
    static QDateTime fromPolishTimezoneToUserTimezone(const QDateTime &dateTime);

    // "GMT+1", "GMT+5:45", "GMT-3:30": the offset now; "" when unknown.
    static QString getTimezoneOffset(const QString &timezone);
    static QString getDeviceTimezoneOffset();

    // Polish texts for language code "pl", English for any other.
    static QList<TimezoneRow> getCommonTimezones(const QString &languageCode);
    // Every location of the zone database, sorted by display text; the common zones before
    // initialisation.
    static QList<TimezoneRow> getAllTimezones(const QString &languageCode);
    static QString getTimezoneDisplayName(const QString &timezone, const QString &languageCode);

    // Back to the state at process start (not initialised, no zone).
    static void resetForTesting();

private:
    static void _loadTimezone();
    static QString _formatTimezoneDisplayName(const QString &timezone, bool polish);
};
