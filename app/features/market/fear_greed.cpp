#include "features/market/fear_greed.h"

#include "core/clock.h"
#include "core/iso_date_time.h"
#include "core/log.h"
#include "core/stream.h"
#include "features/market/json_text.h"
#include "supabase/supabase_client.h"

#include "l10n/s.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

const QString kColumns = QStringLiteral("id, scraped_at, current_value, previous_close, one_week_ago, one_month_ago, "
                                        "one_year_ago, last_updated, sentiment");

int roundedAwayFromZero(double value) {
    if (!std::isfinite(value) || std::abs(value) > double(std::numeric_limits<int>::max()))
        throw std::invalid_argument(QStringLiteral("%1 is not a finite whole number").arg(value).toStdString());
    return static_cast<int>(std::round(value));
}

// Strict reads of MarketSentiment: none for a missing value or null.
void requireTextOrAbsent(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    if (!v.isUndefined() && !v.isNull() && !v.isString())
        throw std::invalid_argument(QStringLiteral("type '%1' is not a subtype of type 'String?' (\"%2\")")
                                        .arg(json_text::plain(v), QLatin1String(key))
                                        .toStdString());
}

std::optional<int> strictInt(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    const double d = v.toDouble();
    if (!v.isDouble() || d != std::floor(d) || std::abs(d) > double(std::numeric_limits<int>::max()))
        throw std::invalid_argument(QStringLiteral("type '%1' is not a subtype of type 'int?' (\"%2\")")
                                        .arg(json_text::plain(v), QLatin1String(key))
                                        .toStdString());
    return static_cast<int>(d);
}

struct SentimentCache {
    std::optional<MarketSentiment> reading;
    std::optional<qint64> fetchedAtMs;
};

SentimentCache &sentimentCache() {
    static SentimentCache cache;
    return cache;
}

} // namespace

int FearGreedIndex::asInt(const QJsonValue &value) {
    if (value.isDouble())
        return roundedAwayFromZero(value.toDouble());
    if (value.isString()) {
        const QString text = value.toString().trimmed();
        const QString lower = text.toLower();
        if (lower == QLatin1String("nan") || lower.endsWith(QLatin1String("infinity")))
            return roundedAwayFromZero(std::numeric_limits<double>::quiet_NaN());
        bool ok = false;
        const double number = text.toDouble(&ok);
        return ok ? roundedAwayFromZero(number) : 0;
    }
    return 0;
}

std::optional<QDateTime> FearGreedIndex::asDate(const QJsonValue &value) {
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString().trimmed().replace(QLatin1String(" UTC"), QLatin1String("Z"));
    const auto parsed = parseIsoDateTime(text, ZonelessTime::Local);
    if (!parsed)
        return std::nullopt;
    return parsed->toUTC();
}

FearGreedIndex FearGreedIndex::fromMap(const QJsonObject &row) {
    FearGreedIndex index;
    index.currentValue = asInt(row.value(QStringLiteral("current_value")));
    index.previousClose = asInt(row.value(QStringLiteral("previous_close")));
    index.oneWeekAgo = asInt(row.value(QStringLiteral("one_week_ago")));
    index.oneMonthAgo = asInt(row.value(QStringLiteral("one_month_ago")));
    index.oneYearAgo = asInt(row.value(QStringLiteral("one_year_ago")));
    index.lastUpdated = asDate(row.value(QStringLiteral("last_updated")));
    (void)asDate(row.value(QStringLiteral("scraped_at")));
    requireTextOrAbsent(row, "sentiment");
    const QJsonValue sentiment = row.value(QStringLiteral("sentiment"));
    if (sentiment.isString())
        index.sentiment = sentiment.toString().trimmed();
    return index;
}

QCoro::Task<std::optional<FearGreedIndex>> FearGreedService::fetchLatest() {
    auto result = co_await _fetchFrom(primaryTable);
    if (!result)
        result = co_await _fetchFrom(fallbackTable);
    co_return result;
}

QCoro::Task<std::optional<FearGreedIndex>> FearGreedService::_fetchFrom(QString table) {
    std::exception_ptr failure;
    try {
        auto newestBy = [&table](const QString &column) {
            return supabase::SupabaseClient::instance()
                .from(table)
                .select(kColumns)
                .order(column, supabase::Order::Desc, supabase::Nulls::Last)
                .limit(1)
                .execute();
        };
        std::optional<QJsonObject> candidate = (co_await newestBy(QStringLiteral("last_updated"))).row();
        const auto emptyStamp = [](const QJsonValue &v) {
            return v.isUndefined() || v.isNull() || (v.isString() && v.toString().isEmpty());
        };
        if (!candidate || emptyStamp(candidate->value(QStringLiteral("last_updated")))) {
            if (auto byScrape = (co_await newestBy(QStringLiteral("scraped_at"))).row())
                candidate = byScrape;
        }
        if (!candidate)
            co_return std::nullopt;
        const FearGreedIndex index = FearGreedIndex::fromMap(*candidate);
        Log::print(QStringLiteral("[F&G] Loaded from ") + table + QStringLiteral(": ") +
                   QString::number(index.currentValue) + QStringLiteral(" (") +
                   index.sentiment.value_or(QStringLiteral("null")) + u')');
        co_return index;
    } catch (...) {
        failure = std::current_exception();
    }
    Log::print(QStringLiteral("[F&G] Query failed for ") + table + QStringLiteral(": ") + streamErrorMessage(failure));
    co_return std::nullopt;
}

MarketSentiment MarketSentiment::fromMap(const QJsonObject &row) {
    requireTextOrAbsent(row, "id");
    for (const char *key : {"previous_close", "one_week_ago", "one_month_ago", "one_year_ago"})
        (void)strictInt(row, key);
    requireTextOrAbsent(row, "scraped_at");
    const QJsonValue scraped = row.value(QStringLiteral("scraped_at"));
    if (scraped.isString() && !parseIsoDateTime(scraped.toString(), ZonelessTime::Local))
        throw std::invalid_argument(QString(QStringLiteral("Invalid date format ") + scraped.toString()).toStdString());
    requireTextOrAbsent(row, "sentiment");
    requireTextOrAbsent(row, "last_updated");
    MarketSentiment reading;
    reading.currentValue = strictInt(row, "current_value").value_or(0);
    reading.sentiment = row.value(QStringLiteral("sentiment")).toString();
    reading.lastUpdated = row.value(QStringLiteral("last_updated")).toString();
    return reading;
}

QCoro::Task<std::optional<MarketSentiment>> MarketSentimentService::getLatestSentiment() {
    std::exception_ptr failure;
    try {
        Log::print(QStringLiteral("🔄 [SENTIMENT] Fetching latest market sentiment data"));
        const auto result = co_await supabase::SupabaseClient::instance()
                                .from(FearGreedService::primaryTable)
                                .select()
                                .order(QStringLiteral("scraped_at"), supabase::Order::Desc, supabase::Nulls::Last)
                                .limit(1)
                                .single()
                                .execute();
        const auto row = result.row();
        if (!row || row->isEmpty()) {
            Log::print(QStringLiteral("❌ [SENTIMENT] No market sentiment data found"));
            co_return std::nullopt;
        }
        Log::print(QStringLiteral("✅ [SENTIMENT] Found market sentiment data: ") +
                   json_text::plain(row->value(QStringLiteral("current_value"))));
        co_return MarketSentiment::fromMap(*row);
    } catch (...) {
        failure = std::current_exception();
    }
    Log::print(QStringLiteral("❌ [SENTIMENT] Exception fetching market sentiment: ") + streamErrorMessage(failure));
    co_return std::nullopt;
}

QCoro::Task<std::optional<MarketSentiment>> MarketSentimentCacheService::getLatest() {
    SentimentCache &cache = sentimentCache();
    if (cache.reading && cache.fetchedAtMs) {
        // Whole minutes toward zero: a fetch time after now (the clock moved back) is fresh.
        const qint64 ageMinutes = (Clock::nowMs() - *cache.fetchedAtMs) / 60000;
        if (ageMinutes < maxAgeMinutes) {
            Log::print(QStringLiteral("🔄 [SENTIMENT_CACHE] Using cached data (") + QString::number(ageMinutes) +
                       QStringLiteral(" minutes old)"));
            co_return cache.reading;
        }
    }
    std::exception_ptr failure;
    try {
        Log::print(QStringLiteral("🔄 [SENTIMENT_CACHE] Cache expired or empty, fetching fresh data"));
        auto fresh = co_await MarketSentimentService::getLatestSentiment();
        cache.reading = fresh;
        cache.fetchedAtMs = Clock::nowMs();
        Log::print(fresh ? QStringLiteral("✅ [SENTIMENT_CACHE] Data cached successfully")
                         : QStringLiteral("❌ [SENTIMENT_CACHE] No data received from service"));
        co_return fresh;
    } catch (...) {
        failure = std::current_exception();
    }
    Log::print(QStringLiteral("❌ [SENTIMENT_CACHE] Error fetching data: ") + streamErrorMessage(failure));
    co_return cache.reading;
}

void MarketSentimentCacheService::resetForTesting() {
    sentimentCache() = {};
}

FgCategory categoryFromValue(int value) {
    if (value <= 25)
        return FgCategory::extremeFear;
    if (value <= 44)
        return FgCategory::fear;
    if (value <= 55)
        return FgCategory::neutral;
    if (value <= 74)
        return FgCategory::greed;
    return FgCategory::extremeGreed;
}

QColor categoryColor(FgCategory category) {
    switch (category) {
    case FgCategory::extremeFear:
        return QColor::fromRgba(0xFFFF5C5C);
    case FgCategory::fear:
        return QColor::fromRgba(0xFFFFB84D);
    case FgCategory::neutral:
        return QColor::fromRgba(0xFF88C9F2);
    case FgCategory::greed:
        return QColor::fromRgba(0xFF2AD17B);
    case FgCategory::extremeGreed:
        return QColor::fromRgba(0xFF00D46E);
    }
    return {};
}

QColor getCategoryColorFromValue(int value) {
    return categoryColor(categoryFromValue(value));
}

QString categoryLabel(FgCategory category, const S &strings) {
    switch (category) {
    case FgCategory::extremeFear:
        return strings.fgExtremeFear();
    case FgCategory::fear:
        return strings.fgFear();
    case FgCategory::neutral:
        return strings.fgNeutral();
    case FgCategory::greed:
        return strings.fgGreed();
    case FgCategory::extremeGreed:
        return strings.fgExtremeGreed();
    }
    return {};
}

QString categoryLabelLocalized(const QWidget *context, FgCategory category) {
    return categoryLabel(category, S::of(context));
}
