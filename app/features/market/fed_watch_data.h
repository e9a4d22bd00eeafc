#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One target range of the rate-decision odds, in percent.
struct TargetRateProbability {
    QString targetRate;
    double probabilityNow = 0;

    // Throws std::invalid_argument for a range that is not text or a chance that is no number.
    static TargetRateProbability fromJson(const QJsonObject &object);

    bool operator==(const TargetRateProbability &) const = default;
};

// The market's odds for one rate meeting of the Federal Reserve, as a row of v_fedwatch_latest.
// The ranges are cleaned on reading: those under 1 % are dropped, the rest rescaled to 100 when
// they add up to less than 99 or more than 101, and sorted most likely first.
struct FedWatchData {
    QDateTime meetingDate; // the meeting's day at local midnight, or the row's date-time
    std::optional<double> easeProbability;
    std::optional<double> noChangeProbability;
    std::optional<double> hikeProbability;
    std::optional<QDateTime> lastUpdated;
    std::optional<QString> currentRate;
    QList<TargetRateProbability> targetRateProbabilities;

    // Throws std::invalid_argument when a column has the wrong kind: an id that is no whole
    // number, a meeting date that is no date text, a chance that is no number, ...
    static FedWatchData fromJson(const QJsonObject &row);

    // The decision's wall-clock time in Poland: the meeting's day at 20:00.
    QDateTime meetingDateTimePolish() const;
    // The same instant on the user's clock.
    QDateTime meetingDateTimeUserTimezone() const;

    static constexpr int decisionHourPolish = 20;
};
