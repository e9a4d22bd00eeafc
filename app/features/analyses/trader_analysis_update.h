#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// A follow-up note of an analysis, a row of "trader_analysis_updates"; only the administrators'
// screens show them. Read strictly, like the section.
class TraderAnalysisUpdate final {
public:
    QString id;
    QString analysisId;
    QString messageMd;
    QDateTime createdAt;
    std::optional<QString> messageMdEn;

    static TraderAnalysisUpdate fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    bool operator==(const TraderAnalysisUpdate &other) const;
    QString toString() const;
};

size_t qHash(const TraderAnalysisUpdate &update, size_t seed = 0);
