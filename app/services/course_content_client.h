#pragma once

#include "services/course_progress_service.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

// The outside course-content service: each video course is one collection, each episode one item.
// One GET per collection, through the back end's server function "course-content", which holds the
// service's token and forwards the request (the app sends its public key and the member's session;
// a guest gets the items' ids only, enough to count them). The episode list is sorted by episode
// number, cut to the course's episodes, and kept in a process-wide memory cache for 30 minutes.
class CourseContentClient final {
public:
    static inline const QString fields =
        QStringLiteral("name,naglowek-podgladu,kod-video-2,numer-odcinka,opis-odcinka");
    static inline const QString notConfigured = QStringLiteral("course content service not configured");
    static inline const QString functionName = QStringLiteral("course-content");
    static constexpr qint64 cacheLifetimeMs = 30 * 60 * 1000;

    // The waits of the episode load and of the count; tests shorten them.
    struct Timing {
        std::chrono::milliseconds attemptTimeout{30000};
        std::chrono::milliseconds retryGap{1000};
        std::chrono::milliseconds countTimeout{10000};
    };
    static Timing &timing();
    static constexpr int attempts = 3;

    // What a course is opened with: optional number bounds, an optional position range and its key.
    struct Selection {
        std::optional<int> startEpisode;
        std::optional<int> endEpisode;
        std::optional<EpisodeRange> range;
        QString rangeKey;
    };

    struct Outcome {
        std::optional<QList<QJsonObject>> episodes; // set on success
        QString error;                              // the last attempt's description otherwise
    };

    // The cached list when it is less than 30 minutes old; nothing is sent or logged.
    static std::optional<QList<QJsonObject>> cachedEpisodes(const QString &collectionId, const Selection &selection);
    // Up to three attempts, 1 s apart; a success replaces the cache entry, a failure leaves it.
    static QCoro::Task<Outcome> fetchEpisodes(QString collectionId, Selection selection);
    // The cache first, then fetchEpisodes.
    static QCoro::Task<Outcome> loadEpisodes(QString collectionId, Selection selection);
    // One attempt of 10 s; the number of items, 0 on any failure.
    static QCoro::Task<int> fetchEpisodesCount(QString collectionId);

    static QString _cacheKey(const QString &collectionId, const QString &rangeKey);
    static std::optional<int> _extractEpisodeNumber(const QJsonObject &item);
    static QList<QJsonObject> _filterEpisodesByRange(const QList<QJsonObject> &items, std::optional<int> startEpisode,
                                                     std::optional<int> endEpisode);
    static QList<QJsonObject> _applyRange(const QList<QJsonObject> &items, const std::optional<EpisodeRange> &range);
    // Number bounds when the items carry episode numbers, else the position range; never both, so
    // that a course opened with the same bounds and range still shows its episodes.
    static QList<QJsonObject> select(const QList<QJsonObject> &items, const Selection &selection);
    // Stable sort by "fieldData" "numer-odcinka" (0 when absent); throws for a value that is no integer.
    static QList<QJsonObject> sortByEpisodeNumber(QList<QJsonObject> items);

    // The collection's item-list address at the back end's function, or nothing when no acceptable
    // back-end address is configured.
    static std::optional<QUrl> itemsUrl(const QString &collectionId);
    // https, or http on loopback where the build allows a loopback back end (the video host too).
    static bool isAcceptedBaseUrl(const QUrl &url);

    static void clearCacheForTesting();
    // Stores a list as if it had been fetched at `storedAtMs` (device clock).
    static void putInCacheForTesting(const QString &key, const QList<QJsonObject> &episodes, qint64 storedAtMs);
};
