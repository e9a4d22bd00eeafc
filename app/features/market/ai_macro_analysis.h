#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// The calendar's reading of an AI explanation document (member names in ai_document_keys.h).
// Members that must be objects throw std::invalid_argument when they are of another kind; every
// other member is read leniently.

// The release's figures, each normalised by the percent rule; "—" for a figure not given.
struct NumbersData {
    QString previous;
    QString forecast;
    QString actual;

    static NumbersData fromMap(const QJsonObject &map);
    bool operator==(const NumbersData &) const = default;
};

struct ScenarioData {
    std::optional<QString> summary;
    QStringList indices;
    QStringList fx;
    QStringList commodities;

    static ScenarioData fromMap(const QJsonObject &map);
    bool operator==(const ScenarioData &) const = default;
};

struct ScenariosData {
    std::optional<ScenarioData> lowerThanForecast;
    std::optional<ScenarioData> equalToForecast;
    std::optional<ScenarioData> higherThanForecast;

    static ScenariosData fromMap(const QJsonObject &map);
    bool operator==(const ScenariosData &) const = default;
};

// Read while checking a document and dropped.
struct MarketContext {
    std::optional<QString> currency;
    std::optional<QString> impact;

    static MarketContext fromMap(const QJsonObject &map);
};

struct AiMacroAnalysis {
    std::optional<NumbersData> numbers;
    std::optional<QString> about;
    std::optional<ScenariosData> scenarios;
    QStringList watchlist;

    // None for blank text (silently), for JSON whose top level is not an object (silently), and
    // for text that is not JSON or a document with a member of the wrong kind (one console line).
    static std::optional<AiMacroAnalysis> tryParse(const QString &text);
    static AiMacroAnalysis fromMap(const QJsonObject &map);

    // "3" gives "3.00%", "3.1%" stays, "1.2K" stays, blank or none gives "—".
    static QString fmtPercent(const std::optional<QString> &text);
    // A list's elements as texts (null as "null"), a text split at commas, anything else empty.
    static QStringList toList(const QJsonValue &value);
};
