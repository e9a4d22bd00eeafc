#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

// One newsroom item as the screens show it: a row of table news read through its AI explanation
// document, or the local form the news screen caches. Every field but the title may be absent.
//
// The publication time keeps its kind: a UTC instant (a document's time, a row time with a zone)
// is converted to the user's zone for display, a local one (a row time without zone) is not.
struct NewsEvent {
    QString title;
    std::optional<QDateTime> publishedAt;
    std::optional<QString> about;
    std::optional<QMap<QString, QString>> numbers;
    std::optional<QJsonObject> scenarios;
    std::optional<QString> currency;
    std::optional<QString> countryCode; // no reader fills it

    // From an explanation document or the local form. A "numbers", "scenarios" or
    // "market_context" that is present, not null and no object raises std::invalid_argument.
    static NewsEvent fromJson(const QJsonObject &map);
    // The local form: event_name, generated_at, about, numbers, scenarios, market_context,
    // country_code.
    QJsonObject toJson() const;

    // Some figure is not the empty text, whatever its name.
    bool hasNumbers() const;
    // "2025-03-07 09:05" in the user's zone (a local time as it stands); none without a time.
    std::optional<QString> formattedPublishedAt() const;
    // The figure by name, the empty text when missing.
    QString number(const QString &name) const;

    bool operator==(const NewsEvent &) const = default;
};
