#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// JSON copies of back-end reads in the preferences store, so that screens can show data at once,
// refresh in the background and fall back to the copy when the back end fails.
//
// An entry k lives under "cache_" + k (the JSON text) and "timestamp_" + k (write time in ms).
// Nothing here reports a failure: writes fail silently, reads answer nothing and drop entries
// they cannot read, maintenance logs and stops.
class CacheService final {
public:
    using Rows = QList<QJsonObject>;

    static constexpr double sizeCapMb = 50.0;
    static constexpr double evictionTargetMb = 40.0;
    static constexpr std::chrono::hours maintenanceInterval{24 * 7};
    static constexpr std::chrono::seconds expiryThreshold{300};
    static constexpr int maxChatMessages = 100;

    static void cacheData(const QString &key, const QJsonObject &data);
    static std::optional<QJsonObject> getCachedData(const QString &key, std::chrono::milliseconds maxAge);
    static void invalidateCache(const QString &key);

    static void cacheChatMessages(const QString &roomId, const Rows &messages);
    static std::optional<Rows> getCachedChatMessages(const QString &roomId);
    static void cacheUserProfile(const QString &userId, const QJsonObject &profile);
    static std::optional<QJsonObject> getCachedUserProfile(const QString &userId);
    static void cacheTraderAnalyses(const QString &key, const Rows &analyses);
    static std::optional<Rows> getCachedTraderAnalyses(const QString &key);
    static void cacheNewsFirstPage(const Rows &news, const QString &languageCode);
    static std::optional<Rows> getCachedNewsFirstPage(const QString &languageCode);
    static void cacheClosedSignals(const Rows &signalRows);
    static std::optional<Rows> getCachedClosedSignals();
    static void cacheMacroCalendarEvents(const QString &key, const Rows &events);
    static std::optional<Rows> getCachedMacroCalendarEvents(const QString &key);
    static void cacheTradingJournalDay(const QString &userId, const QString &date, const Rows &entries);
    static std::optional<Rows> getCachedTradingJournalDay(const QString &userId, const QString &date);
    static void cacheTradingJournalMonth(const QString &userId, const QString &month, const QJsonObject &summary);
    static std::optional<QJsonObject> getCachedTradingJournalMonth(const QString &userId, const QString &month);
    static void cacheTradingJournalDayScreen(const QString &userId, const QString &date, const QJsonObject &screenData);
    static std::optional<QJsonObject> getCachedTradingJournalDayScreen(const QString &userId, const QString &date);
    static void cacheQuizLeaderboard(const Rows &rows);
    static std::optional<Rows> getCachedQuizLeaderboard();

    static void invalidateTradingJournalMonth(const QString &userId, const QString &month);
    static void invalidateTradingJournalDay(const QString &userId, const QString &date);
    // Raised by every invalidation of the day: a read of the day that began under an older
    // generation read rows a write has since changed, and must not store them.
    static quint64 tradingJournalDayGeneration(const QString &userId, const QString &date);

    // Weekly (or over-cap) maintenance: the expiry pass, then the size pass. The cache may hold
    // tens of megabytes, so every scan goes in slices of `maintenanceSlice` entries and gives the
    // event loop a turn between two slices: screens go on drawing and answering while it runs.
    static constexpr int maintenanceSlice = 64;
    static QCoro::Task<> performMaintenance();
    static QCoro::Task<> cleanupExpiredCache();
    static QCoro::Task<> cleanupIfSizeExceeded();
    // In one query: for a screen's own checks, not for scans at start-up.
    static double cacheSizeMb();
    // The same measure, slice by slice.
    static QCoro::Task<double> measureCacheSizeMb();

private:
    static void clearCache(const QString &key);
    static void cacheList(const QString &key, const QString &payloadKey, const Rows &rows);
    static std::optional<Rows> readList(const QString &key, const QString &payloadKey, std::chrono::seconds ttl);
    static std::optional<QJsonObject> readMap(const QString &key, const QString &payloadKey, std::chrono::seconds ttl);
};
