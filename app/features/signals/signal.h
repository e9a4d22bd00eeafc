#pragma once

#include "features/signals/signal_update.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One trade idea published by a trader, copied out of a row of "signals" or "brastow_signals".
// Read leniently: a missing or malformed value mostly becomes a default; only an optional text
// field holding a non-text, or a bad updates list, fails the row (SignalFormatError).
struct Signal {
    QString id;
    QString symbol;
    QString type = QStringLiteral("BUY");
    QString entry;
    std::optional<double> sl;
    std::optional<double> tp;
    std::optional<QString> slOriginal;
    std::optional<QString> tpOriginal;
    std::optional<QString> imageUrl;
    std::optional<QString> chartUrl;
    QString note = defaultNote();
    std::optional<QString> description;
    std::optional<QString> descriptionEn;
    std::optional<QString> legalNote;
    std::optional<QString> entryType;
    bool isActive = true;
    std::optional<QString> result;
    QDateTime createdAt; // UTC from a row; local time when the row had none
    std::optional<QDateTime> closedAt;
    std::optional<QDateTime> updatedAt;
    std::optional<QList<SignalUpdate>> updates; // newest first when the services attach them
    int viewsCount = 0;

    static QString defaultNote();

    static Signal fromMap(const QJsonObject &row);
    QJsonObject toMap() const;

    // "en" gives the English description or none (no fall-back); other codes the Polish one.
    std::optional<QString> getDescription(const QString &languageCode) const;

    bool operator==(const Signal &) const = default;
};

namespace signal_values {

std::optional<double> safeDouble(const QJsonValue &value);
bool safeBoolean(const QJsonValue &value);
std::optional<QDateTime> safeDateTime(const QJsonValue &value);

} // namespace signal_values
