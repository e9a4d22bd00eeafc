#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// One ordered part of an analysis, a row of "trader_analysis_sections". Read strictly: a missing
// required key, a value of the wrong kind or an unparsable date throws std::invalid_argument.
// Dates keep their kind: text with a zone gives a UTC instant, text without one a local time.
class TraderAnalysisSection final {
public:
    QString id;
    QString analysisId;
    std::optional<QString> title;
    std::optional<QString> contentMd;
    std::optional<QString> imageUrl;
    int displayOrder = 0;
    QDateTime createdAt;
    std::optional<QDateTime> updatedAt;
    std::optional<QString> titleEn;
    std::optional<QString> contentMdEn;

    static TraderAnalysisSection fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    // "en" gives the English value or none (no Polish fall-back); other codes the Polish one.
    std::optional<QString> getTitle(const QString &languageCode) const;
    std::optional<QString> getContentMd(const QString &languageCode) const;

    // Over all fields; two dates are equal only as the same instant of the same kind (UTC or local).
    bool operator==(const TraderAnalysisSection &other) const;
    // "TraderAnalysisSection(id: ..., ..., contentMdEn: ...)", none as null.
    QString toString() const;
};

size_t qHash(const TraderAnalysisSection &section, size_t seed = 0);

namespace analysis_values {

// The same instant and the same kind: QDateTime's own equality ignores the kind.
bool sameMoment(const QDateTime &a, const QDateTime &b);
bool sameMoment(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b);
size_t hashMoment(const QDateTime &time, size_t seed);
// Required ISO-8601 text, parsed strictly; throws std::invalid_argument naming the record.
QDateTime strictDate(const QJsonObject &json, const QString &key, const char *record);
QString printed(const std::optional<QString> &text);
QString printed(const QDateTime &time);

} // namespace analysis_values
