#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

#include <optional>

class QDebug;

// One row of the economic calendar (table macro_news): a scheduled release with its time, the
// previous, forecast and actual values and AI texts in Polish and English.
//
// event_time holds the release's time as a Warsaw wall clock, whatever zone designator its text
// carries; eventTime keeps those fields in a local-time value and only display converts them.
// fromMap never fails: a bad time field falls back alone, any other bad value gives the record
// "Error Loading Event".
struct MacroEvent {
    QString id;
    QDateTime eventTime;
    std::optional<QString> eventName;
    QString currency = QStringLiteral("UNKNOWN");
    QString impact = QStringLiteral("LOW");
    std::optional<QString> previous;
    std::optional<QString> forecast;
    std::optional<QString> actual;
    // The values as read, trimmed.
    std::optional<QString> previousDb;
    std::optional<QString> forecastDb;
    std::optional<QString> actualDb;
    std::optional<QString> descriptionAi;
    std::optional<QString> aiDefinition;
    std::optional<QString> aiMarketImpact;
    std::optional<QString> aiAssetReaction;
    std::optional<QString> aiSentimentContext;
    std::optional<QString> tradingReactionAi;
    std::optional<int> fearGreedIndexValue; // 0 to 100
    std::optional<QString> fearGreedCommentAi;
    std::optional<QString> aiResponse; // shown when the explanation document cannot be read
    // The explanation documents as JSON text, and the post-publication comment as stored and as
    // a plain text.
    std::optional<QString> aiExplanation;
    std::optional<QString> aiPostPublication;
    std::optional<QString> aiPostPublicationSimple;
    std::optional<QString> aiExplanationEn;
    std::optional<QString> aiPostPublicationEn;
    QDateTime createdAt;
    QDateTime updatedAt;

    static MacroEvent fromMap(const QJsonObject &row);
    // The day cache's form; fromMap reads it back.
    QJsonObject toMap() const;
    // A copy with a new actual value and simple post-publication text; none keeps the current one.
    MacroEvent copyWith(const std::optional<QString> &actual = std::nullopt,
                        const std::optional<QString> &aiPostPublicationSimple = std::nullopt) const;

    // The value, or "-" when it is missing or blank.
    QString displayPrevious() const;
    QString displayForecast() const;
    QString displayActual() const;
    // "HH:mm" of the Warsaw time in the user's zone.
    QString formattedTime() const;

    // "en" gives the English text or none (no Polish fall-back); other codes the Polish one.
    std::optional<QString> getAiExplanationJson(const QString &languageCode) const;
    std::optional<QString> getAiPostPublication(const QString &languageCode) const;

    // The record named with id, eventTime, eventName, currency and impact.
    QString toDebugString() const;

    // The event_time text as a Warsaw wall clock (see the class comment); the current time when
    // it is empty or unreadable.
    static QDateTime parseEventTime(const QString &text);
    // The event_time text as written, its fields the Warsaw digits (an offset is kept, not
    // applied); none when it is empty or unreadable.
    static std::optional<QDateTime> readEventTime(const QString &text);
    // A post-publication value as one plain text, or none.
    static std::optional<QString> coerceAiPostPublication(const QJsonValue &value);

    // Records are the same event when their ids agree; nothing else is compared.
    bool operator==(const MacroEvent &other) const { return id == other.id; }
};

inline size_t qHash(const MacroEvent &event, size_t seed = 0) noexcept {
    return qHash(event.id, seed);
}

QDebug operator<<(QDebug debug, const MacroEvent &event);
