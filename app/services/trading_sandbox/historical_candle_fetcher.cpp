#include "services/trading_sandbox/historical_candle_fetcher.h"

#include "core/clock.h"
#include "core/env_loader.h"
#include "core/log.h"
#include "core/outside_request.h"
#include "models/trading_sandbox/sandbox_json.h"
#include "services/backend_forwarding.h"
#include "services/trading_sandbox/finnhub_market_data_source.h"
#include "services/trading_sandbox/history_sources.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>
#include <optional>

namespace trading_sandbox {

namespace {

const QString exchangeName = QStringLiteral("Binance");
const QString providerName = QStringLiteral("Polygon");

// The address with `path` appended to its own path, none when the address is not accepted.
std::optional<QUrl> historyUrl(const QString &base, const QString &path, const QUrlQuery &query) {
    if (base.isEmpty())
        return std::nullopt;
    QUrl url(base, QUrl::StrictMode);
    if (!FinnhubMarketDataSource::isAcceptedAddress(url, false))
        return std::nullopt;
    QString basePath = url.path();
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    url.setPath(basePath + path);
    url.setQuery(query);
    return url;
}

// One GET of the market-data function; an answer of any status, or OutsideError.
QCoro::Task<OutsideAnswer> getHistory(QString service, QUrl url, std::chrono::milliseconds timeout,
                                      QString backendKey) {
    const backend_forwarding::Headers headers = co_await backend_forwarding::authorizationHeaders(backendKey);
    OutsideRequest request;
    request.service = service;
    request.request = QNetworkRequest(url);
    for (const auto &[name, value] : headers)
        request.request.setRawHeader(name, value);
    request.timeout = timeout;
    request.wait = OutsideRequest::Wait::silence;
    request.maxBytes = HistoricalCandleFetcher::maxAnswerBytes;
    co_return co_await fetchOutside(std::move(request));
}

[[noreturn]] void unreadable(const QString &service, const QString &problem) {
    throw OutsideError(service, OutsideError::Kind::unreadable, problem, 0, problem);
}

// A price of a bar: text that is no number fails the answer; a number that is no price (not
// finite, zero or below) gives nothing, and the bar is left out.
std::optional<double> klinePrice(const QJsonValue &value) {
    bool ok = false;
    const double price = value.toString().toDouble(&ok);
    if (!value.isString() || !ok)
        unreadable(exchangeName, QStringLiteral("a kline price is not a decimal number"));
    if (!std::isfinite(price) || price <= 0)
        return std::nullopt;
    return price;
}

qint64 wholeMs(const QString &service, const QJsonValue &value) {
    const double ms = value.toDouble();
    if (!value.isDouble() || std::trunc(ms) != ms || std::abs(ms) > 8.64e15)
        unreadable(service, QStringLiteral("a bar time is not whole milliseconds"));
    return qint64(ms);
}

// Keeps the newest `limit` bars.
void keepNewest(std::vector<Candle> &candles, int limit) {
    if (limit >= 0 && candles.size() > size_t(limit))
        candles.erase(candles.begin(), candles.end() - limit);
}

QString providerDateText(const QDate &date) {
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QCoro::Task<std::vector<Candle>> fetchFromBinance(HistoricalCandleFetcher::Settings settings, QString symbol,
                                                  QString sourceSymbol, Timeframe timeframe, int limit) {
    Log::print(QStringLiteral("📡 [HISTORICAL] Fetching ") + symbol + QStringLiteral(" from Binance..."));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("symbol"), sourceSymbol);
    query.addQueryItem(QStringLiteral("interval"), history_sources::exchangeInterval(timeframe));
    query.addQueryItem(QStringLiteral("limit"), QString::number(limit));
    const std::optional<QUrl> url = historyUrl(settings.exchangeUrl, QStringLiteral("/api/v3/klines"), query);
    if (!url)
        throw OutsideError(exchangeName, OutsideError::Kind::notConfigured,
                           QStringLiteral("the exchange address is not set or not accepted"));
    const OutsideAnswer answer =
        co_await getHistory(exchangeName, *url, HistoricalCandleFetcher::timing().exchangeTimeout, settings.backendKey);
    if (answer.status != 200) {
        Log::print(QStringLiteral("❌ [HISTORICAL] Binance error: ") + QString::number(answer.status));
        co_return std::vector<Candle>{};
    }
    std::vector<Candle> candles = HistoricalCandleFetcher::parseKlines(answer.body, symbol, timeframe, limit);
    Log::print(QStringLiteral("✅ [HISTORICAL] Got %1 candles for ").arg(candles.size()) + symbol +
               QStringLiteral(" from Binance"));
    co_return candles;
}

QCoro::Task<std::vector<Candle>> fetchFromPolygon(HistoricalCandleFetcher::Settings settings, QString symbol,
                                                  QString sourceSymbol, Timeframe timeframe, int limit) {
    Log::print(QStringLiteral("📡 [HISTORICAL] Fetching ") + symbol + QStringLiteral(" from ") + providerName +
               QStringLiteral("..."));
    if (settings.backendKey.isEmpty())
        throw OutsideError(providerName, OutsideError::Kind::notConfigured, QStringLiteral("no back-end key is set"));
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(Clock::nowMs());
    const QDateTime from = now.addMSecs(-qint64(limit) * history_sources::barLengthMs(timeframe));
    const QString path = QStringLiteral("/v2/aggs/ticker/") + sourceSymbol + QStringLiteral("/range/") +
                         QString::number(history_sources::providerMultiplier(timeframe)) + u'/' +
                         history_sources::providerTimespan(timeframe) + u'/' + providerDateText(from.date()) + u'/' +
                         providerDateText(now.date());
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("adjusted"), QStringLiteral("true"));
    query.addQueryItem(QStringLiteral("sort"), QStringLiteral("asc"));
    query.addQueryItem(QStringLiteral("limit"), QString::number(limit));
    const std::optional<QUrl> url = historyUrl(settings.providerUrl, path, query);
    if (!url)
        throw OutsideError(providerName, OutsideError::Kind::notConfigured,
                           QStringLiteral("the provider address is not set or not accepted"));
    const OutsideAnswer answer =
        co_await getHistory(providerName, *url, HistoricalCandleFetcher::timing().providerTimeout, settings.backendKey);

    const QJsonDocument document = QJsonDocument::fromJson(answer.body);
    const QJsonObject object = document.object();
    if (answer.status != 200) {
        Log::print(QStringLiteral("❌ [HISTORICAL] ") + providerName + QStringLiteral(" error: ") +
                   QString::number(answer.status));
        if (document.isObject()) {
            QString reason = object.value(QStringLiteral("error")).toString();
            if (reason.isEmpty())
                reason = object.value(QStringLiteral("message")).toString();
            if (reason.isEmpty())
                reason = QStringLiteral("Unknown error");
            Log::print(QStringLiteral("❌ [HISTORICAL] ") + providerName + QStringLiteral(" error: ") +
                       Log::redact(reason));
        }
        co_return std::vector<Candle>{};
    }
    if (!document.isObject())
        unreadable(providerName, QStringLiteral("the aggregates answer is not a JSON object"));
    if (object.value(QStringLiteral("status")).toString() == u"ERROR") {
        Log::print(QStringLiteral("⚠️ [HISTORICAL] ") + providerName + QStringLiteral(" error: ") +
                   Log::redact(object.value(QStringLiteral("error")).toString()));
        co_return std::vector<Candle>{};
    }
    const QJsonArray results = object.value(QStringLiteral("results")).toArray();
    std::vector<Candle> candles;
    candles.reserve(size_t(std::min<qsizetype>(results.size(), limit)));
    for (const QJsonValue &result : results) {
        const QJsonObject bar = result.toObject();
        try {
            const qint64 t = wholeMs(providerName, bar.value(QStringLiteral("t")));
            double prices[4];
            const char *keys[4] = {"o", "h", "l", "c"};
            for (int i = 0; i < 4; ++i) {
                const QJsonValue v = bar.value(QLatin1String(keys[i]));
                if (!v.isDouble() || !std::isfinite(v.toDouble()) || v.toDouble() <= 0)
                    unreadable(providerName, QStringLiteral("not a price"));
                prices[i] = v.toDouble();
            }
            candles.push_back(
                Candle{symbol, timeframe, sandbox_json::localTime(t), prices[0], prices[1], prices[2], prices[3]});
        } catch (const OutsideError &) {
            // An element that cannot be read is skipped; the others still make a history.
        }
    }
    keepNewest(candles, limit);
    if (candles.empty()) {
        const int count = object.value(QStringLiteral("resultsCount")).toInt(0);
        Log::print(QStringLiteral("⚠️ [HISTORICAL] ") + providerName + QStringLiteral(": no data for ") + symbol +
                   QStringLiteral(" (%1 results)").arg(count));
        co_return candles;
    }
    Log::print(QStringLiteral("✅ [HISTORICAL] Got %1 candles for ").arg(candles.size()) + symbol +
               QStringLiteral(" from ") + providerName);
    co_return candles;
}

} // namespace

HistoricalCandleFetcher::Settings HistoricalCandleFetcher::Settings::fromEnvironment() {
    Settings s;
    if (const std::optional<QUrl> url = backend_forwarding::functionUrl(QStringLiteral("market-data")))
        s.exchangeUrl = s.providerUrl = url->toString(QUrl::FullyEncoded);
    s.backendKey = EnvLoader::getOptional(QStringLiteral("SUPABASE_ANON_KEY"));
    return s;
}

HistoricalCandleFetcher::Timing &HistoricalCandleFetcher::timing() {
    static Timing t;
    return t;
}

std::vector<Candle> HistoricalCandleFetcher::parseKlines(const QByteArray &body, const QString &symbol,
                                                         Timeframe timeframe, int limit) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        unreadable(exchangeName, QStringLiteral("the klines answer is not a JSON list"));
    const QJsonArray rows = document.array();
    // Only the newest `limit` rows are read.
    const qsizetype first = limit >= 0 && rows.size() > limit ? rows.size() - limit : 0;
    std::vector<Candle> candles;
    candles.reserve(size_t(rows.size() - first));
    for (qsizetype i = first; i < rows.size(); ++i) {
        const QJsonArray row = rows.at(i).toArray();
        if (row.size() < 5)
            unreadable(exchangeName, QStringLiteral("a kline row has fewer than five elements"));
        const qint64 openTime = wholeMs(exchangeName, row.at(0));
        const std::optional<double> prices[4] = {klinePrice(row.at(1)), klinePrice(row.at(2)), klinePrice(row.at(3)),
                                                 klinePrice(row.at(4))};
        if (!prices[0] || !prices[1] || !prices[2] || !prices[3])
            continue;
        candles.push_back(Candle{symbol, timeframe, sandbox_json::localTime(openTime), *prices[0], *prices[1],
                                 *prices[2], *prices[3]});
    }
    return candles;
}

QCoro::Task<std::vector<Candle>> HistoricalCandleFetcher::fetchCandles(Settings settings, QString symbol,
                                                                       Timeframe timeframe, int limit) {
    if (!settings.backendKey.isEmpty())
        Log::addSecret(settings.backendKey);
    const HistorySpec spec = history_sources::spec(symbol);
    try {
        switch (spec.source) {
        case HistorySpec::Source::exchange:
            co_return co_await fetchFromBinance(settings, symbol, spec.sourceSymbol, timeframe, limit);
        case HistorySpec::Source::provider:
            co_return co_await fetchFromPolygon(settings, symbol, spec.sourceSymbol, timeframe, limit);
        case HistorySpec::Source::none:
            break;
        }
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [HISTORICAL] Error fetching candles for ") + symbol + QStringLiteral(": ") +
                   Log::redact(QString::fromUtf8(e.what())));
        co_return std::vector<Candle>{};
    }
    Log::print(QStringLiteral("⚠️ [HISTORICAL] No API available for ") + symbol);
    co_return std::vector<Candle>{};
}

} // namespace trading_sandbox
