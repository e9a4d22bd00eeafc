#pragma once

#include "core/iso_timestamp.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// An in-trade note of a journal entry: a row of position_updates. Read leniently: any value is
// taken in its text form and reading never fails.
struct PositionUpdate {
    std::optional<QString> id;
    std::optional<QString> journalEntryId;
    IsoTimestamp updateTime;
    QString updateText;
    QStringList emotionsDuring;
    std::optional<QString> emotionsDescription;
    std::optional<QString> screenshotUrl;
    IsoTimestamp createdAt;

    static PositionUpdate fromJson(const QJsonObject &row);
    QJsonObject toJson() const;

    // The emotions joined by ", "; none when there are none.
    std::optional<QString> emotionsDisplay() const;
    // "HH:mm" of the update time in the user's time zone.
    QString formattedTime() const;

    bool operator==(const PositionUpdate &) const = default;
};
