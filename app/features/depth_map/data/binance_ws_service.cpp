#include "features/depth_map/data/binance_ws_service.h"

#include "core/clock.h"
#include "core/env_loader.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/outside_request.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebSocket>

#include <algorithm>

namespace depth_map {

namespace {

bool isLoopbackHost(const QString &host) {
    const QString h = host.toLower();
    return h == u"127.0.0.1" || h == u"localhost" || h == u"::1";
}

// The base address under `key`: the secure scheme, or the plain one on loopback where the build allows it.
QUrl baseUrl(const QString &key, QStringView secure, QStringView plain) {
    const QString text = EnvLoader::getOptional(key);
    if (text.isEmpty())
        throw OutsideError(exchange_fields::service, OutsideError::Kind::notConfigured,
                           key + QStringLiteral(" is not set"));
    const QUrl url(text, QUrl::StrictMode);
    const bool shapeOk =
        url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment();
    const bool schemeOk = url.scheme() == secure ||
                          (url.scheme() == plain && isLoopbackHost(url.host()) && EnvLoader::allowsLoopbackBackend());
    if (!shapeOk || !schemeOk)
        throw OutsideError(exchange_fields::service, OutsideError::Kind::notConfigured,
                           key + QStringLiteral(" is not an accepted address: ") + text);
    return url;
}

QString joinedPath(const QUrl &base, QStringView tail) {
    QString path = base.path(QUrl::FullyEncoded);
    while (path.endsWith(u'/'))
        path.chop(1);
    return path + tail;
}

// One GET. Fails on a transport error, on an answer over the size cap, and when no answer has
// begun within the connection time-out; a slow answer is waited for.
QCoro::Task<OutsideAnswer> getOnce(QUrl url) {
    OutsideRequest request;
    request.service = exchange_fields::service;
    request.request = QNetworkRequest(url);
    request.timeout = BinanceWsService::timing().connectTimeout;
    request.wait = OutsideRequest::Wait::answerBegins;
    request.maxBytes = BinanceWsService::maxAnswerBytes;
    co_return co_await fetchOutside(std::move(request));
}

// The seconds a 429 or 418 answer names in Retry-After.
std::optional<int> retryAfterOf(const OutsideAnswer &answer) {
    bool ok = false;
    const int seconds = answer.header("Retry-After").trimmed().toInt(&ok);
    return ok && seconds >= 0 ? std::optional<int>(seconds) : std::nullopt;
}

// A GET that keeps to the exchange's request limits: an answer 429 (too many requests) or 418 (the
// address is banned for a while) names in Retry-After the seconds to wait before asking again. A
// wait that is not named, or longer than a minute, ends the request with that answer.
QCoro::Task<OutsideAnswer> get(QUrl url) {
    for (int attempt = 1;; ++attempt) {
        OutsideAnswer answer = co_await getOnce(url);
        if (answer.status != 429 && answer.status != 418)
            co_return answer;
        const std::optional<int> retryAfter = retryAfterOf(answer);
        if (!retryAfter || *retryAfter > BinanceWsService::maxRetryAfterSeconds ||
            attempt >= BinanceWsService::rateLimitAttempts)
            co_return answer;
        Log::print(QStringLiteral("[DEPTHMAP] The exchange limits requests (HTTP %1): waiting %2 s")
                       .arg(answer.status)
                       .arg(*retryAfter));
        // A precise timer: a coarse one may end the wait before the time the exchange named.
        QTimer wait;
        wait.setSingleShot(true);
        wait.setTimerType(Qt::PreciseTimer);
        wait.start(BinanceWsService::timing().retryAfterSecond * *retryAfter);
        co_await qCoro(&wait, &QTimer::timeout);
    }
}

} // namespace

BinanceWsService::Timing &BinanceWsService::timing() {
    static Timing t;
    return t;
}

void BinanceWsService::Deleter::operator()(QWebSocket *socket) const {
    socket->deleteLater(); // it may be the sender of the signal being handled
}

BinanceWsService::BinanceWsService() {
    _reconnectTimer.setSingleShot(true);
    QObject::connect(&_reconnectTimer, &QTimer::timeout, &_context, [this] {
        _cancelSubscription();
        if (_channel)
            _channel->abort();
        _doConnect();
    });
    QObject::connect(&_pingTimer, &QTimer::timeout, &_context, [this] { _sendPing(); });
}

BinanceWsService::~BinanceWsService() {
    dispose();
}

QUrl BinanceWsService::streamUrl() {
    QUrl url = baseUrl(QStringLiteral("FUTURES_WS_BASE_URL"), u"wss", u"ws");
    url.setPath(joinedPath(url, u"/stream"), QUrl::StrictMode);
    // The names go as they are: "@" and "/" are plain characters of a query.
    url.setQuery(QStringLiteral("streams=") + streamNames.join(u'/'), QUrl::StrictMode);
    return url;
}

QUrl BinanceWsService::restUrl(const QString &endpoint, const QString &query) {
    QUrl url = baseUrl(QStringLiteral("FUTURES_REST_BASE_URL"), u"https", u"http");
    url.setPath(joinedPath(url, QString(QStringLiteral("/fapi/v1/") + endpoint)), QUrl::StrictMode);
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

void BinanceWsService::connect() {
    _doConnect();
}

std::optional<std::chrono::milliseconds> BinanceWsService::pendingReconnectDelay() const {
    if (!_reconnectTimer.isActive())
        return std::nullopt;
    return _reconnectTimer.intervalAsDuration();
}

void BinanceWsService::_doConnect() {
    if (_disposed)
        return;
    try {
        const QUrl url = streamUrl();
        _cancelSubscription();
        _channel.reset(new QWebSocket());
        QWebSocket *socket = _channel.get();
        QObject::connect(socket, &QWebSocket::connected, &_context, [this] { _onOpen(); });
        QObject::connect(socket, &QWebSocket::textMessageReceived, &_context,
                         [this](const QString &text) { _onMessage(text); });
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, &_context, [this](const QByteArray &) {
            if (!_disposed)
                Log::print(QStringLiteral("[DEPTHMAP] Parse error: the message is not text"));
        });
        QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &_context,
                         [this] { _onError(); });
        // A failed attempt never reaches "connected": the end of a socket is its unconnected state.
        QObject::connect(socket, &QWebSocket::stateChanged, &_context, [this](QAbstractSocket::SocketState state) {
            if (state == QAbstractSocket::UnconnectedState)
                _onDone();
        });
        socket->open(url);
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("[DEPTHMAP] WS connection error: ") + errorText(e));
        _scheduleReconnect();
    }
}

void BinanceWsService::_cancelSubscription() {
    if (_channel)
        QObject::disconnect(_channel.get(), nullptr, &_context, nullptr);
}

void BinanceWsService::_onOpen() {
    if (_disposed)
        return;
    _isConnected = true;
    _reconnectAttempts = 0;
    _connectionController.add(true);
    _startPingTimer();
    Log::print(QStringLiteral("[STREAM] DEPTHMAP WS opened"));
}

BinanceWsService::Message BinanceWsService::parseMessage(const QString &text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        exchange_fields::malformed(QStringLiteral("the message is not JSON: ") + error.errorString());
    if (!document.isObject())
        exchange_fields::malformed(QStringLiteral("the message is not a JSON object"));
    const QJsonObject message = document.object();
    const QString stream = exchange_fields::text(message, QStringLiteral("stream"));
    const QJsonValue dataValue = message.value(QStringLiteral("data"));
    if (!dataValue.isUndefined() && !dataValue.isNull() && !dataValue.isObject())
        exchange_fields::malformed(QStringLiteral("\"data\" is not an object"));
    const QJsonObject data = dataValue.toObject();
    if (stream.contains(u"@depth"))
        return DepthUpdate::fromJson(stream.section(u'@', 0, 0).toUpper(), data);
    if (stream.contains(u"@aggTrade"))
        return AggTrade::fromJson(data);
    return std::monostate();
}

void BinanceWsService::_onMessage(const QString &text) {
    if (_disposed)
        return;
    try {
        Message message = parseMessage(text);
        if (auto *update = std::get_if<DepthUpdate>(&message))
            _depthController.add(std::move(*update));
        else if (auto *trade = std::get_if<AggTrade>(&message))
            _tradeController.add(std::move(*trade));
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("[DEPTHMAP] Parse error: ") + errorText(e));
    }
}

void BinanceWsService::_onError() {
    if (_disposed)
        return;
    Log::print(QStringLiteral("[DEPTHMAP] WS error: ") + (_channel ? _channel->errorString() : QString()));
    _setDisconnected();
    _scheduleReconnect();
}

void BinanceWsService::_onDone() {
    if (_disposed)
        return;
    Log::print(QStringLiteral("[DEPTHMAP] WS closed"));
    _setDisconnected();
    _scheduleReconnect();
}

void BinanceWsService::_setDisconnected() {
    if (_disposed)
        return;
    _isConnected = false;
    _connectionController.add(false);
    _pingTimer.stop();
}

void BinanceWsService::_scheduleReconnect() {
    if (_disposed)
        return;
    _reconnectTimer.stop();
    const int n = std::clamp(_reconnectAttempts, 0, 4);
    const auto delay = std::min(timing().reconnectBase * (1 << n), timing().reconnectCap);
    ++_reconnectAttempts;
    _lastReconnectDelay = delay;
    Log::print(QStringLiteral("[DEPTHMAP] Reconnecting in %1s").arg(delay.count() / 1000));
    _reconnectTimer.start(delay);
}

void BinanceWsService::_startPingTimer() {
    _pingTimer.stop();
    _pingTimer.start(timing().pingInterval);
}

void BinanceWsService::_sendPing() {
    if (_isConnected && _channel)
        _channel->sendTextMessage(keepAliveText); // a failed send is left to the socket's own error
}

void BinanceWsService::dispose() {
    if (_disposed)
        return;
    _disposed = true;
    _reconnectTimer.stop();
    _pingTimer.stop();
    _cancelSubscription();
    Log::print(QStringLiteral("[STREAM] DEPTHMAP WS dispose (controllers closing)"));
    if (_channel)
        _channel->close();
    _depthController.close();
    _tradeController.close();
    _connectionController.close();
}

QCoro::Task<DepthSnapshot> BinanceWsService::fetchSnapshot(QString symbol) {
    const QUrl url = restUrl(QStringLiteral("depth"), QStringLiteral("symbol=%1&limit=1000").arg(symbol.toUpper()));
    const OutsideAnswer answer = co_await get(url);
    answer.requireStatus();
    const QJsonDocument document = answer.json();
    if (!document.isObject())
        exchange_fields::malformed(QStringLiteral("the snapshot is not a JSON object"));
    co_return DepthSnapshot::fromJson(document.object());
}

QCoro::Task<std::vector<AggTrade>> BinanceWsService::fetchHistoricalTrades(QString symbol) {
    const QString upper = symbol.toUpper();
    const qint64 startTime = Clock::nowMs() - tradeHistoryMs;
    // The exchange answers at most 1,000 trades a request and refuses a start/end window of an hour
    // or more, so four hours cannot be asked for by time: the newest page first, then backwards by
    // the aggregated trades' ids (which run without gaps), so that the pages join up to now.
    std::vector<AggTrade> trades;
    std::optional<qint64> oldestId;
    for (int page = 1; page <= tradePages; ++page) {
        QString query = QStringLiteral("symbol=%1&limit=%2").arg(upper).arg(tradePageSize);
        if (oldestId) {
            const qint64 fromId = std::max<qint64>(0, *oldestId - tradePageSize);
            query = QStringLiteral("symbol=%1&fromId=%2&limit=%3").arg(upper).arg(fromId).arg(*oldestId - fromId);
        }
        const OutsideAnswer answer = co_await get(restUrl(QStringLiteral("aggTrades"), query));
        answer.requireStatus();
        const QJsonDocument document = answer.json();
        if (!document.isArray())
            exchange_fields::malformed(QStringLiteral("the trades answer is not a JSON array"));
        const QJsonArray items = document.array();
        if (items.size() > tradePageSize)
            exchange_fields::malformed(QStringLiteral("the trades answer holds more than 1000 trades"));
        std::optional<qint64> pageOldest;
        bool reachedStart = false;
        for (const QJsonValue &item : items) {
            if (!item.isObject())
                exchange_fields::malformed(QStringLiteral("a trade is not a JSON object"));
            const QJsonObject object = item.toObject();
            const qint64 id = exchange_fields::integer(object.value(QStringLiteral("a")), u"\"a\"");
            AggTrade trade = AggTrade::fromRestJson(upper, object);
            if (oldestId && id >= *oldestId)
                continue; // a page already taken
            pageOldest = std::min(pageOldest.value_or(id), id);
            if (trade.time < startTime) {
                reachedStart = true;
                continue;
            }
            trades.push_back(std::move(trade));
        }
        if (!pageOldest || reachedStart || *pageOldest <= 0)
            break;
        oldestId = pageOldest;
    }
    std::stable_sort(trades.begin(), trades.end(),
                     [](const AggTrade &a, const AggTrade &b) { return a.time < b.time; });
    co_return trades;
}

QCoro::Task<std::vector<BinanceKline>> BinanceWsService::fetchKlines(QString symbol) {
    const QString interval = QStringLiteral("1m");
    try {
        const QUrl url =
            restUrl(QStringLiteral("klines"),
                    QStringLiteral("symbol=%1&interval=%2&limit=%3").arg(symbol.toUpper(), interval).arg(klineLimit));
        const OutsideAnswer answer = co_await get(url);
        if (answer.status != 200) {
            Log::print(QStringLiteral("[DEPTHMAP] klines(%1) HTTP %2").arg(interval).arg(answer.status));
            co_return {};
        }
        const QJsonDocument document = answer.json();
        if (!document.isArray())
            exchange_fields::malformed(QStringLiteral("the klines answer is not a JSON array"));
        std::vector<BinanceKline> klines;
        for (const QJsonValue &item : document.array()) {
            if (!item.isArray())
                exchange_fields::malformed(QStringLiteral("a kline is not a JSON array"));
            BinanceKline kline = BinanceKline::fromList(item.toArray());
            if (kline.open > 0 && kline.high > 0 && kline.low > 0 && kline.close > 0)
                klines.push_back(kline); // a bar without a price would stretch the chart to zero
        }
        co_return klines;
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("[DEPTHMAP] klines(%1) error: ").arg(interval) + errorText(e));
    }
    co_return {};
}

} // namespace depth_map
