#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

// Turns a chart link into the address of an image: a direct image link as it is, a snapshot page
// of the chart-sharing site by its guessed snapshot image (checked with HEAD) or by the page's
// og:image / twitter:image tag. Never fails: no image found gives none. Successes are kept for
// the life of the process, keyed by the link exactly as given.
//
// The site's domain and the origin of its snapshot images are deployment settings
// (CHART_SITE_DOMAIN, CHART_SNAPSHOT_ORIGIN in the environment file).
class TradingViewSnapshotResolver final {
public:
    TradingViewSnapshotResolver() = delete;

    static constexpr std::chrono::milliseconds headTimeout{5000};
    static constexpr std::chrono::milliseconds pageTimeout{7000};
    // No page is read beyond this many bytes.
    static constexpr qint64 maxPageBytes = 2 * 1024 * 1024;

    static QCoro::Task<std::optional<QString>> resolveImageUrl(QString link, bool force = false);

    static bool _isValidHttpUrl(const QString &text);
    static QCoro::Task<bool> _headOk(QString address);
    static std::optional<QString> _extractOg(const QString &page);
    static std::optional<QString> _extractTw(const QString &page);

    // The configured site: from the environment file when loaded, else the production defaults.
    static QString siteDomain();
    static QString snapshotOrigin();

    // For tests: another site and shorter time-outs (none restores the settings), an empty cache.
    static void setSiteForTesting(std::optional<QString> domain, std::optional<QString> snapshotOrigin);
    static void setTimeoutsForTesting(std::optional<std::chrono::milliseconds> head,
                                      std::optional<std::chrono::milliseconds> page);
    static void clearCacheForTesting();
};
