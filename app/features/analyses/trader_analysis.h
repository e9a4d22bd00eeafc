#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// One trader's market article, copied out of a row of "trader_analyses" (or the list's cache).
// Read leniently: missing or mistyped values take defaults, except that a key holding text or
// null may hold nothing else (std::invalid_argument). The English getters never fall back to
// Polish.
struct TraderAnalysis {
    QString id;
    QString title;
    std::optional<QString> subtitle;
    QString contentMd;
    QString visibility = QStringLiteral("premium");
    QString analysisType = QStringLiteral("daily");
    bool isPublished = false;
    bool isActive = true;
    bool isClosed = false;
    QString status = QStringLiteral("open");
    std::optional<QString> closedReason;
    std::optional<QString> closeStatus;
    std::optional<QString> closeNote;
    QDateTime publishedAt; // UTC
    QDateTime createdAt;   // UTC
    QDateTime updatedAt;   // UTC
    std::optional<QDateTime> closedAt;
    std::optional<QString> coverUrl;
    QStringList tags;
    std::optional<QString> authorId;
    std::optional<int> readTimeMin;
    std::optional<int> pinOrder;
    std::optional<QString> titleEn;
    std::optional<QString> subtitleEn;
    std::optional<QString> contentMdEn;

    static TraderAnalysis fromJson(const QJsonObject &json);
    // All 25 keys; fromJson of it gives the same values back.
    QJsonObject toJson() const;

    // "en" picks the English value (an empty title, none otherwise when it is missing or empty);
    // any other code the Polish one.
    QString getTitle(const QString &languageCode) const;
    std::optional<QString> getSubtitle(const QString &languageCode) const;
    std::optional<QString> getContentMd(const QString &languageCode) const;

    bool isPremium() const;
    bool isWeekly() const;
    // "05.03.2025 – 14:07" in the user's zone.
    QString formattedPublishedDate() const;

    bool operator==(const TraderAnalysis &) const = default;
};

Q_DECLARE_METATYPE(TraderAnalysis)

namespace analysis_values {

// "dd.MM.yyyy – HH:mm" of a UTC instant in the user's zone (an instant of another kind is
// written as it reads); the year without padding.
QString formatDayAndTime(const QDateTime &time);

} // namespace analysis_values
