#include "services/cache_service.h"

#include "core/clock.h"
#include "core/log.h"
#include "core/preferences.h"

#include <QCoroTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {

const QString cachePrefix = QStringLiteral("cache_");
const QString timestampPrefix = QStringLiteral("timestamp_");
const QString lastCleanupKey = QStringLiteral("cache_last_cleanup_timestamp");
constexpr qint64 dayMs = 24LL * 60 * 60 * 1000;

using namespace std::chrono_literals;

QString cachedAtNow() {
    return Clock::now().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QJsonArray toArray(const CacheService::Rows &rows) {
    QJsonArray array;
    for (const QJsonObject &row : rows)
        array.append(row);
    return array;
}

QHash<QString, quint64> &journalDayGenerations() {
    static QHash<QString, quint64> generations;
    return generations;
}

QString twoDecimals(double value) {
    return QString::number(value, 'f', 2);
}

} // namespace

void CacheService::cacheData(const QString &key, const QJsonObject &data) {
    const qint64 now = Clock::nowMs();
    Preferences &prefs = Preferences::instance();
    const QString json = QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact));
    // Text first, then its time: a reader in between sees a miss or the old time.
    if (prefs.setString(cachePrefix + key, json))
        prefs.setInt(timestampPrefix + key, now);
}

std::optional<QJsonObject> CacheService::getCachedData(const QString &key, std::chrono::milliseconds maxAge) {
    Preferences &prefs = Preferences::instance();
    const QString textKey = cachePrefix + key;
    const QString timeKey = timestampPrefix + key;

    const auto textKind = prefs.kindOf(textKey);
    if (!textKind)
        return std::nullopt;
    if (*textKind != Preferences::Kind::String) {
        clearCache(key);
        return std::nullopt;
    }
    const auto timeKind = prefs.kindOf(timeKey);
    if (!timeKind)
        return std::nullopt;
    if (*timeKind != Preferences::Kind::Int) {
        clearCache(key);
        return std::nullopt;
    }
    const auto text = prefs.getString(textKey);
    const auto written = prefs.getInt(timeKey);
    if (!text || !written)
        return std::nullopt;
    if (Clock::nowMs() - *written > maxAge.count()) {
        clearCache(key);
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        clearCache(key);
        return std::nullopt;
    }
    return doc.object();
}

void CacheService::invalidateCache(const QString &key) {
    clearCache(key);
}

void CacheService::clearCache(const QString &key) {
    Preferences &prefs = Preferences::instance();
    prefs.remove(cachePrefix + key);
    prefs.remove(timestampPrefix + key);
}

void CacheService::cacheList(const QString &key, const QString &payloadKey, const Rows &rows) {
    cacheData(key, QJsonObject{{payloadKey, toArray(rows)}, {QStringLiteral("cached_at"), cachedAtNow()}});
}

std::optional<CacheService::Rows> CacheService::readList(const QString &key, const QString &payloadKey,
                                                         std::chrono::seconds ttl) {
    const auto data = getCachedData(key, ttl);
    if (!data || !data->value(payloadKey).isArray())
        return std::nullopt;
    Rows rows;
    for (const QJsonValue &item : data->value(payloadKey).toArray())
        if (item.isObject())
            rows.append(item.toObject());
    return rows;
}

std::optional<QJsonObject> CacheService::readMap(const QString &key, const QString &payloadKey,
                                                 std::chrono::seconds ttl) {
    const auto data = getCachedData(key, ttl);
    if (!data || !data->value(payloadKey).isObject())
        return std::nullopt;
    return data->value(payloadKey).toObject();
}

void CacheService::cacheChatMessages(const QString &roomId, const Rows &messages) {
    const Rows kept = messages.size() > maxChatMessages ? messages.mid(messages.size() - maxChatMessages) : messages;
    cacheData(QStringLiteral("chat_messages_") + roomId, QJsonObject{{QStringLiteral("messages"), toArray(kept)},
                                                                     {QStringLiteral("cached_at"), cachedAtNow()},
                                                                     {QStringLiteral("count"), int(kept.size())}});
}

std::optional<CacheService::Rows> CacheService::getCachedChatMessages(const QString &roomId) {
    return readList(QStringLiteral("chat_messages_") + roomId, QStringLiteral("messages"), 300s);
}

void CacheService::cacheUserProfile(const QString &userId, const QJsonObject &profile) {
    cacheData(QStringLiteral("user_profile_") + userId,
              QJsonObject{{QStringLiteral("profile"), profile}, {QStringLiteral("cached_at"), cachedAtNow()}});
}

std::optional<QJsonObject> CacheService::getCachedUserProfile(const QString &userId) {
    return readMap(QStringLiteral("user_profile_") + userId, QStringLiteral("profile"), 6h);
}

void CacheService::cacheTraderAnalyses(const QString &key, const Rows &analyses) {
    cacheList(QStringLiteral("trader_analyses_") + key, QStringLiteral("analyses"), analyses);
}

std::optional<CacheService::Rows> CacheService::getCachedTraderAnalyses(const QString &key) {
    return readList(QStringLiteral("trader_analyses_") + key, QStringLiteral("analyses"), 900s);
}

void CacheService::cacheNewsFirstPage(const Rows &news, const QString &languageCode) {
    cacheList(QStringLiteral("news_first_page_") + languageCode, QStringLiteral("news"), news);
}

std::optional<CacheService::Rows> CacheService::getCachedNewsFirstPage(const QString &languageCode) {
    return readList(QStringLiteral("news_first_page_") + languageCode, QStringLiteral("news"), 2h);
}

void CacheService::cacheClosedSignals(const Rows &signalRows) {
    cacheList(QStringLiteral("closed_signals"), QStringLiteral("signals"), signalRows);
}

std::optional<CacheService::Rows> CacheService::getCachedClosedSignals() {
    return readList(QStringLiteral("closed_signals"), QStringLiteral("signals"), 1h);
}

void CacheService::cacheMacroCalendarEvents(const QString &key, const Rows &events) {
    cacheList(QStringLiteral("macro_calendar_") + key, QStringLiteral("events"), events);
}

std::optional<CacheService::Rows> CacheService::getCachedMacroCalendarEvents(const QString &key) {
    return readList(QStringLiteral("macro_calendar_") + key, QStringLiteral("events"), 1800s);
}

void CacheService::cacheTradingJournalDay(const QString &userId, const QString &date, const Rows &entries) {
    cacheList(QStringLiteral("trading_journal_day_") + userId + u'_' + date, QStringLiteral("entries"), entries);
}

std::optional<CacheService::Rows> CacheService::getCachedTradingJournalDay(const QString &userId, const QString &date) {
    return readList(QStringLiteral("trading_journal_day_") + userId + u'_' + date, QStringLiteral("entries"), 300s);
}

void CacheService::cacheTradingJournalMonth(const QString &userId, const QString &month, const QJsonObject &summary) {
    cacheData(QStringLiteral("trading_journal_") + userId + u'_' + month,
              QJsonObject{{QStringLiteral("summary"), summary}, {QStringLiteral("cached_at"), cachedAtNow()}});
}

std::optional<QJsonObject> CacheService::getCachedTradingJournalMonth(const QString &userId, const QString &month) {
    return readMap(QStringLiteral("trading_journal_") + userId + u'_' + month, QStringLiteral("summary"), 300s);
}

void CacheService::cacheTradingJournalDayScreen(const QString &userId, const QString &date,
                                                const QJsonObject &screenData) {
    cacheData(QStringLiteral("trading_journal_day_screen_") + userId + u'_' + date,
              QJsonObject{{QStringLiteral("screenData"), screenData}, {QStringLiteral("cached_at"), cachedAtNow()}});
}

std::optional<QJsonObject> CacheService::getCachedTradingJournalDayScreen(const QString &userId, const QString &date) {
    return readMap(QStringLiteral("trading_journal_day_screen_") + userId + u'_' + date, QStringLiteral("screenData"),
                   300s);
}

void CacheService::cacheQuizLeaderboard(const Rows &rows) {
    cacheList(QStringLiteral("quiz_leaderboard"), QStringLiteral("leaderboard"), rows);
}

std::optional<CacheService::Rows> CacheService::getCachedQuizLeaderboard() {
    return readList(QStringLiteral("quiz_leaderboard"), QStringLiteral("leaderboard"), 300s);
}

void CacheService::invalidateTradingJournalMonth(const QString &userId, const QString &month) {
    clearCache(QStringLiteral("trading_journal_") + userId + u'_' + month);
}

void CacheService::invalidateTradingJournalDay(const QString &userId, const QString &date) {
    ++journalDayGenerations()[userId + u'_' + date];
    clearCache(QStringLiteral("trading_journal_day_") + userId + u'_' + date);
    clearCache(QStringLiteral("trading_journal_day_screen_") + userId + u'_' + date);
}

quint64 CacheService::tradingJournalDayGeneration(const QString &userId, const QString &date) {
    return journalDayGenerations().value(userId + u'_' + date);
}

double CacheService::cacheSizeMb() {
    return double(Preferences::instance().textLengthWithPrefix(cachePrefix)) / 1048576.0;
}

namespace {

// A turn of the event loop between two slices of a scan.
QCoro::Task<> nextSlice() {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

// The store keys under the cache prefix, one slice at a time (in key order, each after the last).
QCoro::Task<QStringList> cacheKeys() {
    Preferences &prefs = Preferences::instance();
    QStringList keys;
    QString after;
    for (;;) {
        const QStringList page = prefs.keysWithPrefix(cachePrefix, after, CacheService::maintenanceSlice);
        keys += page;
        if (page.size() < CacheService::maintenanceSlice)
            co_return keys;
        after = page.last();
        co_await nextSlice();
    }
}

} // namespace

QCoro::Task<double> CacheService::measureCacheSizeMb() {
    Preferences &prefs = Preferences::instance();
    qint64 units = 0;
    QString after;
    for (;;) {
        QString last;
        int counted = 0;
        units += prefs.textLengthWithPrefix(cachePrefix, after, maintenanceSlice, &last, &counted);
        if (counted < maintenanceSlice)
            co_return double(units) / 1048576.0;
        after = last;
        co_await nextSlice();
    }
}

QCoro::Task<> CacheService::performMaintenance() {
    try {
        Preferences &prefs = Preferences::instance();
        if (!prefs.isOpen())
            throw std::runtime_error("preferences store is not open");
        const qint64 now = Clock::nowMs();
        const auto last = prefs.getInt(lastCleanupKey);
        bool due = false;
        if (!last) {
            Log::print(QStringLiteral("🧹 [CACHE] First cleanup - initializing..."));
            due = true;
        } else {
            const qint64 elapsed = now - *last;
            const qint64 intervalMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(maintenanceInterval).count();
            if (elapsed <= intervalMs) {
                Log::print(QStringLiteral("✅ [CACHE] Skipping cleanup (last cleanup: %1 days ago, next in %2 days)")
                               .arg(elapsed / dayMs)
                               .arg((intervalMs - elapsed) / dayMs));
            } else {
                Log::print(
                    QStringLiteral("🧹 [CACHE] Weekly cleanup due (last cleanup: %1 days ago)").arg(elapsed / dayMs));
                due = true;
            }
        }
        const double size = co_await measureCacheSizeMb();
        if (size > sizeCapMb) {
            Log::print(QStringLiteral("⚠️ [CACHE] Cache size (") + twoDecimals(size) +
                       QStringLiteral("MB) exceeds limit - forcing cleanup"));
        } else if (!due) {
            Log::print(QStringLiteral("✅ [CACHE] Cache maintenance skipped (not needed)"));
            co_return;
        }
        Log::print(QStringLiteral("🧹 [CACHE] Starting cache maintenance..."));
        co_await cleanupExpiredCache();
        co_await cleanupIfSizeExceeded();
        if (!prefs.setInt(lastCleanupKey, now))
            throw std::runtime_error("cannot store the maintenance time");
        Log::print(QStringLiteral("✅ [CACHE] Cache maintenance complete"));
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [CACHE] Error in cache maintenance: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> CacheService::cleanupExpiredCache() {
    try {
        Preferences &prefs = Preferences::instance();
        const qint64 now = Clock::nowMs();
        const qint64 thresholdMs = std::chrono::duration_cast<std::chrono::milliseconds>(expiryThreshold).count();
        int removed = 0;
        QString after;
        for (;;) {
            const QStringList page = prefs.keysWithPrefix(cachePrefix, after, maintenanceSlice);
            for (const QString &storeKey : page) {
                if (storeKey == lastCleanupKey)
                    continue;
                // A screen may have removed it since the slice was read.
                if (!prefs.contains(storeKey))
                    continue;
                const QString key = storeKey.mid(cachePrefix.size());
                const auto written = prefs.getInt(timestampPrefix + key);
                // A text without its time (a write cut off between its two halves) is never read,
                // yet it would fill the cache for ever: it is as old as can be.
                if (!written || now - *written > thresholdMs) {
                    clearCache(key);
                    ++removed;
                }
            }
            if (page.size() < maintenanceSlice)
                break;
            after = page.last();
            co_await nextSlice();
        }
        if (removed > 0)
            Log::print(QStringLiteral("✅ [CACHE] Cleaned up %1 expired cache entries").arg(removed));
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [CACHE] Error cleaning expired cache: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> CacheService::cleanupIfSizeExceeded() {
    try {
        const double size = co_await measureCacheSizeMb();
        if (size <= sizeCapMb)
            co_return;
        Log::print(QStringLiteral("⚠️ [CACHE] Cache size (") + twoDecimals(size) +
                   QStringLiteral("MB) exceeds limit (") + QString::number(sizeCapMb, 'f', 1) +
                   QStringLiteral("MB), cleaning up..."));
        Preferences &prefs = Preferences::instance();
        struct Entry {
            QString key;
            qint64 written;
        };
        std::vector<Entry> entries;
        const QStringList keys = co_await cacheKeys();
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const QString key = keys.at(i).mid(cachePrefix.size());
            if (const auto written = prefs.getInt(timestampPrefix + key))
                entries.push_back({key, *written});
            if ((i + 1) % maintenanceSlice == 0)
                co_await nextSlice();
        }
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry &a, const Entry &b) { return a.written < b.written; });
        // The size after each removal: the measure less what each removal took out (a screen may
        // write meanwhile; the fresh measure at the end tells the size as it is).
        qint64 units = qint64(size * 1048576.0 + 0.5);
        int removed = 0;
        for (const Entry &entry : entries) {
            units -= prefs.textLength(cachePrefix + entry.key);
            clearCache(entry.key);
            ++removed;
            if (double(units) / 1048576.0 <= evictionTargetMb)
                break;
            if (removed % maintenanceSlice == 0)
                co_await nextSlice();
        }
        const double after = co_await measureCacheSizeMb();
        Log::print(QStringLiteral("✅ [CACHE] Removed %1 oldest cache entries. New size: ").arg(removed) +
                   twoDecimals(after) + QStringLiteral("MB"));
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [CACHE] Error cleaning cache by size: ") + QString::fromUtf8(e.what()));
    }
}
