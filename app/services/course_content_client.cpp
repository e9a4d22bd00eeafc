#include "services/course_content_client.h"

#include "core/clock.h"
#include "core/env_loader.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/outside_request.h"
#include "services/backend_forwarding.h"

#include <QCoroTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

const QString tag = QStringLiteral("[COURSE]");

struct Cache {
    QHash<QString, QList<QJsonObject>> _episodesCache;
    QHash<QString, qint64> _cacheTimestamps; // ms on the device clock
};

Cache &cache() {
    static Cache c;
    return c;
}

const QString service = QStringLiteral("course content");

[[noreturn]] void unreadable(const QString &problem) {
    throw OutsideError(service, OutsideError::Kind::unreadable, problem, 0, problem);
}

// The words the course screen shows after its own lead, for the failures it words itself.
OutsideError inCourseWords(const OutsideError &e, std::chrono::milliseconds timeout) {
    switch (e.kind()) {
    case OutsideError::Kind::timeOut:
        return OutsideError(e.service(), e.kind(),
                            QStringLiteral("Request timed out after %1 ms").arg(timeout.count()));
    case OutsideError::Kind::unreadable:
        return OutsideError(e.service(), e.kind(), QStringLiteral("Invalid JSON in the answer: ") + e.detail(),
                            e.status(), e.detail());
    default:
        return e;
    }
}

// One GET of the collection's items; throws OutsideError with the attempt's description.
QCoro::Task<QList<QJsonObject>> requestItems(QString collectionId, std::chrono::milliseconds timeout) {
    const std::optional<QUrl> url = CourseContentClient::itemsUrl(collectionId);
    if (!url)
        throw OutsideError(service, OutsideError::Kind::notConfigured, CourseContentClient::notConfigured);
    // The service's token stays on the server; the call carries the member's session.
    const backend_forwarding::Headers headers = co_await backend_forwarding::authorizationHeaders();
    OutsideRequest request;
    request.service = service;
    request.request = QNetworkRequest(*url);
    for (const auto &[name, value] : headers)
        request.request.setRawHeader(name, value);
    request.request.setRawHeader("Accept", "application/json");
    request.timeout = timeout;
    // A collection's items are tens of kilobytes: a longer answer is not read.
    request.maxBytes = 4 * 1024 * 1024;
    OutsideAnswer answer;
    QJsonDocument document;
    try {
        answer = co_await fetchOutside(std::move(request));
        if (answer.status != 200)
            throw OutsideError(service, OutsideError::Kind::status,
                               QStringLiteral("HTTP ") + QString::number(answer.status) + QStringLiteral(": ") +
                                   QString::fromUtf8(answer.body),
                               answer.status, QString::fromUtf8(answer.body));
        document = answer.json();
    } catch (const OutsideError &e) {
        throw inCourseWords(e, timeout);
    }
    const QJsonValue items = document.object().value(QStringLiteral("items"));
    if (!document.isObject() || !items.isArray())
        unreadable(QStringLiteral("The answer has no \"items\" array"));
    QList<QJsonObject> list;
    for (const QJsonValue &item : items.toArray())
        list.append(item.toObject());
    co_return list;
}

using course_json::wholeNumber;

// An integer, or a text that is a decimal integer as a whole.
std::optional<int> numberIn(const QJsonValue &value) {
    if (const std::optional<int> n = wholeNumber(value))
        return n;
    if (value.isString()) {
        static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
        const QString text = value.toString();
        bool ok = false;
        const int n = text.toInt(&ok);
        if (ok && integer.match(text).hasMatch())
            return n;
    }
    return std::nullopt;
}

} // namespace

CourseContentClient::Timing &CourseContentClient::timing() {
    static Timing t;
    return t;
}

QString CourseContentClient::_cacheKey(const QString &collectionId, const QString &rangeKey) {
    QString key = QStringLiteral("course_") + collectionId;
    if (!rangeKey.isEmpty())
        key += u':' + rangeKey;
    return key;
}

bool CourseContentClient::isAcceptedBaseUrl(const QUrl &url) {
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    if (url.scheme() == u"https")
        return true;
    const QString host = url.host().toLower();
    const bool loopback = host == u"127.0.0.1" || host == u"localhost" || host == u"::1";
    return url.scheme() == u"http" && loopback && EnvLoader::allowsLoopbackBackend();
}

std::optional<QUrl> CourseContentClient::itemsUrl(const QString &collectionId) {
    if (collectionId.isEmpty())
        return std::nullopt;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("fields"), fields);
    // The id is one encoded path segment, whatever it holds.
    return backend_forwarding::functionUrl(functionName,
                                           QStringLiteral("/v2/collections/") +
                                               QString::fromLatin1(QUrl::toPercentEncoding(collectionId)) +
                                               QStringLiteral("/items"),
                                           query);
}

std::optional<int> CourseContentClient::_extractEpisodeNumber(const QJsonObject &item) {
    const QJsonObject fieldData = item.value(QStringLiteral("fieldData")).toObject();
    for (const char *name : {"episode", "order", "index", "numer-odcinka"}) {
        const QString key = QLatin1String(name);
        const QJsonValue value = fieldData.contains(key) ? fieldData.value(key) : item.value(key);
        if (const std::optional<int> n = numberIn(value))
            return n;
    }
    QString text;
    if (fieldData.value(QStringLiteral("name")).isString())
        text = fieldData.value(QStringLiteral("name")).toString();
    else if (item.value(QStringLiteral("title")).isString())
        text = item.value(QStringLiteral("title")).toString();
    else if (item.value(QStringLiteral("name")).isString())
        text = item.value(QStringLiteral("name")).toString();
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    const QRegularExpressionMatch m = digits.match(text);
    if (m.hasMatch()) {
        bool ok = false;
        const int n = m.captured().toInt(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

QList<QJsonObject> CourseContentClient::_filterEpisodesByRange(const QList<QJsonObject> &items,
                                                               std::optional<int> startEpisode,
                                                               std::optional<int> endEpisode) {
    if (!startEpisode && !endEpisode)
        return items;
    const int first = startEpisode.value_or(1);
    QList<QJsonObject> kept;
    for (const QJsonObject &item : items) {
        const std::optional<int> n = _extractEpisodeNumber(item);
        if (!n || (*n >= first && (!endEpisode || *n <= *endEpisode)))
            kept.append(item);
    }
    return kept;
}

QList<QJsonObject> CourseContentClient::_applyRange(const QList<QJsonObject> &items,
                                                    const std::optional<EpisodeRange> &range) {
    if (!range)
        return items;
    const qsizetype size = items.size();
    const qsizetype from = std::clamp<qsizetype>(qsizetype(range->start) - 1, 0, size);
    const qsizetype to = std::clamp<qsizetype>(range->end, 0, size);
    return from < to ? items.mid(from, to - from) : QList<QJsonObject>{};
}

QList<QJsonObject> CourseContentClient::select(const QList<QJsonObject> &items, const Selection &selection) {
    const bool bounds = selection.startEpisode || selection.endEpisode;
    const bool numbered = std::any_of(items.cbegin(), items.cend(),
                                      [](const QJsonObject &item) { return _extractEpisodeNumber(item).has_value(); });
    if (bounds && (numbered || !selection.range))
        return _filterEpisodesByRange(items, selection.startEpisode, selection.endEpisode);
    return _applyRange(items, selection.range);
}

QList<QJsonObject> CourseContentClient::sortByEpisodeNumber(QList<QJsonObject> items) {
    QList<std::pair<int, QJsonObject>> keyed;
    for (const QJsonObject &item : items) {
        const QJsonValue value =
            item.value(QStringLiteral("fieldData")).toObject().value(QStringLiteral("numer-odcinka"));
        int number = 0;
        if (!value.isUndefined() && !value.isNull()) {
            const std::optional<int> n = wholeNumber(value);
            if (!n)
                unreadable(QStringLiteral("\"numer-odcinka\" is not an integer: ") +
                           QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)));
            number = *n;
        }
        keyed.append({number, item});
    }
    // Equal numbers keep the service's order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<QJsonObject> sorted;
    for (const auto &[number, item] : keyed)
        sorted.append(item);
    return sorted;
}

std::optional<QList<QJsonObject>> CourseContentClient::cachedEpisodes(const QString &collectionId,
                                                                      const Selection &selection) {
    const QString key = _cacheKey(collectionId, selection.rangeKey);
    const Cache &c = cache();
    const auto stored = c._cacheTimestamps.constFind(key);
    if (stored == c._cacheTimestamps.constEnd() || !c._episodesCache.contains(key))
        return std::nullopt;
    if (Clock::nowMs() - *stored >= cacheLifetimeMs)
        return std::nullopt;
    return c._episodesCache.value(key);
}

QCoro::Task<CourseContentClient::Outcome> CourseContentClient::fetchEpisodes(QString collectionId,
                                                                             Selection selection) {
    const QString key = _cacheKey(collectionId, selection.rangeKey);
    QString error;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        Log::line(u"🔄", tag,
                  QStringLiteral("Fetching episodes for ") + collectionId + QStringLiteral(" (attempt ") +
                      QString::number(attempt) + u')');
        try {
            const QList<QJsonObject> received = co_await requestItems(collectionId, timing().attemptTimeout);
            const QList<QJsonObject> shown = select(sortByEpisodeNumber(received), selection);
            cache()._episodesCache.insert(key, shown);
            cache()._cacheTimestamps.insert(key, Clock::nowMs());
            Log::line(u"✅", tag,
                      QStringLiteral("Successfully loaded ") + QString::number(received.size()) +
                          QStringLiteral(" episodes"));
            Log::line(u"💾", tag, QStringLiteral("Saved data to cache for ") + collectionId);
            co_return Outcome{shown, {}};
        } catch (const std::exception &e) {
            error = errorText(e);
        }
        Log::line(u"❌", tag,
                  QStringLiteral("Fetch attempt ") + QString::number(attempt) + QStringLiteral(" failed: ") + error);
        if (attempt < attempts) {
            Log::line(u"⏳", tag,
                      QStringLiteral("Waiting ") + QString::number(1) + QStringLiteral(" seconds before retry ") +
                          QString::number(attempt + 1));
            QTimer gap;
            gap.setSingleShot(true);
            gap.start(timing().retryGap);
            co_await gap;
        }
    }
    Log::line(u"❌", tag,
              QStringLiteral("Final error after ") + QString::number(attempts) + QStringLiteral(" attempts: ") + error);
    co_return Outcome{std::nullopt, error};
}

QCoro::Task<CourseContentClient::Outcome> CourseContentClient::loadEpisodes(QString collectionId, Selection selection) {
    if (std::optional<QList<QJsonObject>> cached = cachedEpisodes(collectionId, selection))
        co_return Outcome{std::move(cached), {}};
    co_return co_await fetchEpisodes(std::move(collectionId), std::move(selection));
}

QCoro::Task<int> CourseContentClient::fetchEpisodesCount(QString collectionId) {
    try {
        const QList<QJsonObject> items = co_await requestItems(collectionId, timing().countTimeout);
        co_return int(items.size());
    } catch (const std::exception &e) {
        Log::line(u"⚠️", tag,
                  QStringLiteral("Episode count of ") + collectionId + QStringLiteral(" unavailable: ") + errorText(e));
    }
    co_return 0;
}

void CourseContentClient::clearCacheForTesting() {
    cache()._episodesCache.clear();
    cache()._cacheTimestamps.clear();
}

void CourseContentClient::putInCacheForTesting(const QString &key, const QList<QJsonObject> &episodes,
                                               qint64 storedAtMs) {
    cache()._episodesCache.insert(key, episodes);
    cache()._cacheTimestamps.insert(key, storedAtMs);
}
