#pragma once

#include <QColor>
#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

class QWidget;
class S;

// Readings of the fear-and-greed index (0 extreme fear, 100 extreme greed), written by an outside
// collector into fear_greed_index, with the second table feer_greed_index (spelt so) as fallback.

// The full reading, read leniently: numbers of any kind are rounded, unreadable times are none.
// fromMap throws std::invalid_argument only for a sentiment that is not text or a value that is
// no finite number.
struct FearGreedIndex {
    int currentValue = 0;
    int previousClose = 0;
    int oneWeekAgo = 0;
    int oneMonthAgo = 0;
    int oneYearAgo = 0;
    std::optional<QDateTime> lastUpdated; // UTC
    std::optional<QString> sentiment;

    static FearGreedIndex fromMap(const QJsonObject &row);
    // Absent 0; numbers and numeric texts rounded half away from zero; anything else 0.
    static int asInt(const QJsonValue &value);
    // A text (" UTC" read as "Z") as a UTC instant; none for anything else.
    static std::optional<QDateTime> asDate(const QJsonValue &value);

    bool operator==(const FearGreedIndex &) const = default;
};

class FearGreedService final {
public:
    FearGreedService() = delete;
    static inline const QString primaryTable = QStringLiteral("fear_greed_index");
    static inline const QString fallbackTable = QStringLiteral("feer_greed_index");

    // The newest reading of the first table, else of the second; none when neither gives one.
    static QCoro::Task<std::optional<FearGreedIndex>> fetchLatest();

private:
    static QCoro::Task<std::optional<FearGreedIndex>> _fetchFrom(QString table);
};

// The compact reading, read strictly: fromMap throws std::invalid_argument for a value of the
// wrong kind (a current value that is not a whole number, say) or an unreadable scraped_at.
struct MarketSentiment {
    int currentValue = 0;
    QString sentiment;
    QString lastUpdated; // as stored

    static MarketSentiment fromMap(const QJsonObject &row);
    bool operator==(const MarketSentiment &) const = default;
};

class MarketSentimentService final {
public:
    MarketSentimentService() = delete;
    // The row of fear_greed_index newest by scraped_at; none on any failure.
    static QCoro::Task<std::optional<MarketSentiment>> getLatestSentiment();
};

// The process-wide reading of the last 10 minutes, in memory. No lock: callers arriving while
// it is stale each fetch, and the last to finish stays.
class MarketSentimentCacheService final {
public:
    MarketSentimentCacheService() = delete;
    static constexpr int maxAgeMinutes = 10;

    // The cached reading while younger than 10 whole minutes (a fetch time after now counts as
    // fresh); else a new one, stored even when it is none, so that none is never served.
    static QCoro::Task<std::optional<MarketSentiment>> getLatest();

    static void resetForTesting();
};

// The five bands of a value.
enum class FgCategory { extremeFear, fear, neutral, greed, extremeGreed };

FgCategory categoryFromValue(int value);
QColor categoryColor(FgCategory category);
QColor getCategoryColorFromValue(int value);
QString categoryLabel(FgCategory category, const S &strings);
// The label in the widget's language.
QString categoryLabelLocalized(const QWidget *context, FgCategory category);
