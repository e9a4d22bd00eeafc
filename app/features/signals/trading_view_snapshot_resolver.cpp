#include "features/signals/trading_view_snapshot_resolver.h"

#include "core/env_loader.h"
#include "core/outside_request.h"

#include <QHash>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

namespace {

const QString defaultDomain = QStringLiteral("tradingview.com");
const QString defaultSnapshotOrigin = QStringLiteral("https://s3.tradingview.com");

struct Settings {
    std::optional<QString> domain;
    std::optional<QString> origin;
    std::chrono::milliseconds head = TradingViewSnapshotResolver::headTimeout;
    std::chrono::milliseconds page = TradingViewSnapshotResolver::pageTimeout;
    QHash<QString, QString> cache; // link as given -> image address
};

Settings &settings() {
    static Settings s;
    return s;
}

bool isHttp(const QUrl &url) {
    return (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty();
}

// The resolver presents itself as a mobile browser: the site answers those with the tags it reads.
QNetworkRequest browserRequest(const QUrl &url) {
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 "
                                       "(KHTML, like Gecko) Version/17.0 Mobile/15E148 Safari/604.1");
    request.setRawHeader("Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    request.setRawHeader("Accept-Language", "pl-PL,pl;q=0.9,en-US;q=0.8,en;q=0.7");
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    return request;
}

// One request; none on a failure without an HTTP status or on the time-out. Redirects are
// followed by the caller, one hop, and only to http(s).
QCoro::Task<std::optional<OutsideAnswer>> send(QUrl url, bool head, std::chrono::milliseconds timeout) {
    OutsideRequest request;
    request.service = QStringLiteral("chart site");
    request.request = browserRequest(url);
    request.method = head ? "HEAD" : "GET";
    request.timeout = timeout;
    // Enough to find the tags in; the rest is not read.
    request.maxBytes = TradingViewSnapshotResolver::maxPageBytes;
    request.keepsFirstBytes = true;
    try {
        co_return co_await fetchOutside(std::move(request));
    } catch (const OutsideError &) {
        co_return std::nullopt;
    }
}

// Where a redirect points, resolved against the request; empty when it names nothing.
QUrl locationOf(const OutsideAnswer &answer, const QUrl &url) {
    const QByteArray location = answer.header("Location");
    return location.isEmpty() ? QUrl() : url.resolved(QUrl::fromEncoded(location));
}

std::optional<QString> imageInPage(const QByteArray &body) {
    const QString page = QString::fromUtf8(body);
    if (auto og = TradingViewSnapshotResolver::_extractOg(page))
        return og;
    return TradingViewSnapshotResolver::_extractTw(page);
}

// The first `attribute="value"` tag's content="...", written in that order within one tag; only
// an http(s) address counts.
std::optional<QString> metaContent(const QString &page, const QRegularExpression &pattern) {
    const QRegularExpressionMatch m = pattern.match(page);
    if (!m.hasMatch())
        return std::nullopt;
    const QString value = m.captured(1);
    if (!isHttp(QUrl(value.trimmed(), QUrl::StrictMode)))
        return std::nullopt;
    return value;
}

// The link names an image already (the ending is case-sensitive, as the site writes it).
bool isImagePath(const QString &path) {
    static const QStringList endings = {QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
                                        QStringLiteral(".webp")};
    for (const QString &ending : endings)
        if (path.endsWith(ending))
            return true;
    return false;
}

std::optional<QString> remember(const QString &link, const QString &image) {
    settings().cache.insert(link, image);
    return image;
}

} // namespace

QString TradingViewSnapshotResolver::siteDomain() {
    if (settings().domain)
        return *settings().domain;
    return EnvLoader::getOptional(QStringLiteral("CHART_SITE_DOMAIN"), defaultDomain).toLower();
}

QString TradingViewSnapshotResolver::snapshotOrigin() {
    if (settings().origin)
        return *settings().origin;
    return EnvLoader::getOptional(QStringLiteral("CHART_SNAPSHOT_ORIGIN"), defaultSnapshotOrigin);
}

bool TradingViewSnapshotResolver::_isValidHttpUrl(const QString &text) {
    return isHttp(QUrl(text.trimmed(), QUrl::StrictMode));
}

std::optional<QString> TradingViewSnapshotResolver::_extractOg(const QString &page) {
    static const QRegularExpression og(
        QStringLiteral("property\\s*=\\s*\"og:image\"[^>]*?content\\s*=\\s*\"([^\"]*)\""),
        QRegularExpression::CaseInsensitiveOption);
    return metaContent(page, og);
}

std::optional<QString> TradingViewSnapshotResolver::_extractTw(const QString &page) {
    static const QRegularExpression tw(
        QStringLiteral("name\\s*=\\s*\"twitter:image\"[^>]*?content\\s*=\\s*\"([^\"]*)\""),
        QRegularExpression::CaseInsensitiveOption);
    return metaContent(page, tw);
}

QCoro::Task<bool> TradingViewSnapshotResolver::_headOk(QString address) {
    const std::optional<OutsideAnswer> answer = co_await send(QUrl(address), true, settings().head);
    co_return answer && answer->status >= 200 && answer->status <= 299;
}

QCoro::Task<std::optional<QString>> TradingViewSnapshotResolver::resolveImageUrl(QString link, bool force) {
    if (!_isValidHttpUrl(link))
        co_return std::nullopt;
    if (!force) {
        const auto cached = settings().cache.constFind(link);
        if (cached != settings().cache.constEnd())
            co_return *cached;
    }
    const QUrl url(link);
    if (!isHttp(url))
        co_return std::nullopt;
    const QString path = url.path();
    const QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
    const QString domain = siteDomain();
    const bool snapshotPage = !domain.isEmpty() && url.host().toLower().contains(domain) && path.startsWith(u"/x/");

    if (isImagePath(path))
        co_return remember(link, link.trimmed());

    if (snapshotPage && segments.size() >= 2 && !segments.at(1).isEmpty()) {
        const QString id = segments.at(1);
        QUrl guess(snapshotOrigin());
        guess.setPath(QStringLiteral("/snapshots/") + id.left(1).toLower() + u'/' + id + QStringLiteral(".png"));
        bool found = false;
        if (isHttp(guess))
            found = co_await _headOk(guess.toString());
        if (found)
            co_return remember(link, guess.toString());
    }

    const std::optional<OutsideAnswer> page = co_await send(url, false, settings().page);
    if (!page)
        co_return std::nullopt;
    const QUrl location = locationOf(*page, url);
    if (page->status >= 300 && page->status <= 399 && !location.isEmpty()) {
        if (!isHttp(location))
            co_return std::nullopt;
        const std::optional<OutsideAnswer> moved = co_await send(location, false, settings().page);
        if (!moved)
            co_return std::nullopt;
        if (const auto image = imageInPage(moved->body))
            co_return remember(link, *image);
        co_return std::nullopt;
    }
    if (page->status == 200)
        if (const auto image = imageInPage(page->body))
            co_return remember(link, *image);
    co_return std::nullopt;
}

void TradingViewSnapshotResolver::setSiteForTesting(std::optional<QString> domain,
                                                    std::optional<QString> snapshotOriginValue) {
    settings().domain = std::move(domain);
    settings().origin = std::move(snapshotOriginValue);
}

void TradingViewSnapshotResolver::setTimeoutsForTesting(std::optional<std::chrono::milliseconds> head,
                                                        std::optional<std::chrono::milliseconds> page) {
    settings().head = head.value_or(headTimeout);
    settings().page = page.value_or(pageTimeout);
}

void TradingViewSnapshotResolver::clearCacheForTesting() {
    settings().cache.clear();
}
