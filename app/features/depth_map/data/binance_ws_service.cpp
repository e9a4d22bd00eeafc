#include "features/depth_map/data/binance_ws_service.h"

#include "core/clock.h"
#include "core/env_loader.h"
#include "core/log.h"
#include "core/outside_network.h"
#include "features/depth_map/data/exchange_error.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QWebSocket>

#include <algorithm>

namespace depth_map {

namespace {

QString errorText(const std::exception &e) {
    return QString::fromUtf8(e.what());
}

bool isLoopbackHost(const QString &host) {
    const QString h = host.toLower();
    return h == u"127.0.0.1" || h == u"localhost" || h == u"::1";
}

// The base address under `key`: the secure scheme, or the plain one on loopback where the build allows it.
QUrl baseUrl(const QString &key, QStringView secure, QStringView plain) {
    const QString text = EnvLoader::getOptional(key);
    if (text.isEmpty())
        throw ExchangeError(QString(key + QStringLiteral(" is not set")).toStdString());
    const QUrl url(text, QUrl::StrictMode);
    const bool shapeOk =
        url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment();
    const bool schemeOk = url.scheme() == secure ||
                          (url.scheme() == plain && isLoopbackHost(url.host()) && EnvLoader::allowsLoopbackBackend());
    if (!shapeOk || !schemeOk)
        throw ExchangeError(QString(key + QStringLiteral(" is not an accepted address: ") + text).toStdString());
    return url;
}

QString joinedPath(const QUrl &base, QStringView tail) {
    QString path = base.path(QUrl::FullyEncoded);
    while (path.endsWith(u'/'))
        path.chop(1);
    return path + tail;
}

struct Answer {
    int status = 0;
    QByteArray body;
};

// One GET. Fails on a transport error, and when no answer has begun within the connection time-out.
QCoro::Task<Answer> get(QUrl url) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(outsideNetwork().get(request),
                                                                    [](QNetworkReply *r) { r->deleteLater(); });
    QNetworkReply *raw = reply.get();
    bool timedOut = false;
    QTimer connectGuard; // lives in this frame, so it never outlives the flag it sets
    connectGuard.setSingleShot(true);
    QObject::connect(&connectGuard, &QTimer::timeout, raw, [raw, &timedOut] {
        if (!raw->isFinished() && !raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            timedOut = true;
            raw->abort();
        }
    });
    connectGuard.start(BinanceWsService::timing().connectTimeout);
    if (!raw->isFinished())
        co_await qCoro(raw, &QNetworkReply::finished);
    if (timedOut)
        throw ExchangeError(QStringLiteral("no answer within %1 ms")
                                .arg(BinanceWsService::timing().connectTimeout.count())
                                .toStdString());
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw ExchangeError(raw->errorString().toStdString());
    co_return Answer{status.toInt(), raw->readAll()};
}

QJsonDocument parseBody(const QByteArray &body) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8.decode(body);
    if (utf8.hasError())
        throw ExchangeError("the answer is not valid UTF-8");
    Q_UNUSED(decoded);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw ExchangeError("the answer is not JSON: " + error.errorString().toStdString());
    return document;
}

void requireOk(const Answer &answer) {
    if (answer.status != 200)
        throw ExchangeError("HTTP " + std::to_string(answer.status));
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
        throw ExchangeError("the message is not JSON: " + error.errorString().toStdString());
    if (!document.isObject())
        throw ExchangeError("the message is not a JSON object");
    const QJsonObject message = document.object();
    const QString stream = exchange_fields::text(message, QStringLiteral("stream"));
    const QJsonValue dataValue = message.value(QStringLiteral("data"));
    if (!dataValue.isUndefined() && !dataValue.isNull() && !dataValue.isObject())
        throw ExchangeError("\"data\" is not an object");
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
    const Answer answer = co_await get(url);
    requireOk(answer);
    const QJsonDocument document = parseBody(answer.body);
    if (!document.isObject())
        throw ExchangeError("the snapshot is not a JSON object");
    co_return DepthSnapshot::fromJson(document.object());
}

QCoro::Task<std::vector<AggTrade>> BinanceWsService::fetchHistoricalTrades(QString symbol) {
    const QString upper = symbol.toUpper();
    const qint64 endTime = Clock::nowMs();
    qint64 startTime = endTime - tradeHistoryMs;
    std::vector<AggTrade> trades;
    for (int page = 1; page <= tradePages; ++page) {
        const QUrl url =
            restUrl(QStringLiteral("aggTrades"), QStringLiteral("symbol=%1&startTime=%2&endTime=%3&limit=%4")
                                                     .arg(upper)
                                                     .arg(startTime)
                                                     .arg(endTime)
                                                     .arg(tradePageSize));
        const Answer answer = co_await get(url);
        if (answer.status != 200)
            break; // keep what came so far
        const QJsonDocument document = parseBody(answer.body);
        if (!document.isArray())
            throw ExchangeError("the trades answer is not a JSON array");
        const QJsonArray items = document.array();
        if (items.isEmpty())
            break;
        for (const QJsonValue &item : items) {
            if (!item.isObject())
                throw ExchangeError("a trade is not a JSON object");
            trades.push_back(AggTrade::fromRestJson(upper, item.toObject()));
        }
        startTime = trades.back().time + 1;
        if (items.size() < tradePageSize)
            break;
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
        const Answer answer = co_await get(url);
        if (answer.status != 200) {
            Log::print(QStringLiteral("[DEPTHMAP] klines(%1) HTTP %2").arg(interval).arg(answer.status));
            co_return {};
        }
        const QJsonDocument document = parseBody(answer.body);
        if (!document.isArray())
            throw ExchangeError("the klines answer is not a JSON array");
        std::vector<BinanceKline> klines;
        for (const QJsonValue &item : document.array()) {
            if (!item.isArray())
                throw ExchangeError("a kline is not a JSON array");
            klines.push_back(BinanceKline::fromList(item.toArray()));
        }
        co_return klines;
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("[DEPTHMAP] klines(%1) error: ").arg(interval) + errorText(e));
    }
    co_return {};
}

} // namespace depth_map
