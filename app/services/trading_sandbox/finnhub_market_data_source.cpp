#include "services/trading_sandbox/finnhub_market_data_source.h"

#include "core/clock.h"
#include "core/detached.h"
#include "core/env_loader.h"
#include "core/log.h"
#include "core/outside_network.h"
#include "models/trading_sandbox/sandbox_json.h"
#include "services/backend_forwarding.h"
#include "services/trading_sandbox/symbol_catalogue.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSslSocket>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace trading_sandbox {

namespace {

constexpr qint64 quoteAnswerMaxBytes = 64 * 1024; // of one polled quote

void log(const QString &line) {
    Log::print(line);
}

bool isLoopbackHost(const QString &host) {
    const QString h = host.toLower();
    return h == u"127.0.0.1" || h == u"localhost" || h == u"::1";
}

std::string describe(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::String:
        return "text";
    case QJsonValue::Bool:
        return "a flag";
    case QJsonValue::Array:
        return "a list";
    case QJsonValue::Object:
        return "an object";
    case QJsonValue::Null:
        return "null";
    default:
        return std::to_string(value.toDouble());
    }
}

} // namespace

FinnhubMarketDataSource::Settings FinnhubMarketDataSource::Settings::fromEnvironment() {
    Settings s;
    if (const std::optional<QUrl> ws = backend_forwarding::functionSocketUrl(QStringLiteral("market-stream")))
        s.websocketUrl = ws->toString(QUrl::FullyEncoded);
    if (const std::optional<QUrl> rest = backend_forwarding::functionUrl(QStringLiteral("market-data")))
        s.restUrl = rest->toString(QUrl::FullyEncoded);
    s.backendKey = EnvLoader::getOptional(QStringLiteral("SUPABASE_ANON_KEY"));
    return s;
}

FinnhubMarketDataSource::Timing &FinnhubMarketDataSource::timing() {
    static Timing t;
    return t;
}

FinnhubMarketDataSource::SymbolInfo FinnhubMarketDataSource::getSymbolInfo(const QString &symbol) {
    return {symbol_catalogue::description(symbol), symbol_catalogue::category(symbol),
            symbol_catalogue::digits(symbol)};
}

FinnhubMarketDataSource::FinnhubMarketDataSource() : FinnhubMarketDataSource(Settings::fromEnvironment()) {}

FinnhubMarketDataSource::FinnhubMarketDataSource(Settings settings, QObject *parent)
    : QObject(parent), _settings(std::move(settings)) {
    // Public, yet kept out of the log as the environment file's keys are.
    if (!_settings.backendKey.isEmpty())
        Log::addSecret(_settings.backendKey);
    for (const QString &symbol : symbol_catalogue::symbols())
        _tickStreams.emplace(symbol, StreamController<PriceTick>(true));

    _reconnectTimer.setSingleShot(true);
    connect(&_reconnectTimer, &QTimer::timeout, this, [this] {
        if (_connected || _disposed)
            return;
        log(QStringLiteral("🔄 [FINNHUB] Attempting to reconnect..."));
        _connectWebSocket();
    });
    connect(&_pingTimer, &QTimer::timeout, this, &FinnhubMarketDataSource::_sendPing);
    connect(&_pollingTimer, &QTimer::timeout, this, [this] {
        // A pass that is still waiting for its answers keeps the next one from piling up behind it.
        if (!_pollRunning)
            runDetached(_pollPrices());
    });

    _connectWebSocket();
}

FinnhubMarketDataSource::~FinnhubMarketDataSource() {
    if (!_disposed)
        dispose();
}

QStringList FinnhubMarketDataSource::getAvailableSymbols() const {
    return symbol_catalogue::symbols();
}

StreamSubscription FinnhubMarketDataSource::subscribeTicks(const QString &symbol,
                                                           std::function<void(const PriceTick &)> onTick) {
    const auto stream = _tickStreams.find(symbol);
    if (stream == _tickStreams.end())
        throw std::invalid_argument(
            QString(QStringLiteral("Symbol ") + symbol + QStringLiteral(" is not available")).toStdString());
    auto active = std::make_shared<bool>(true);
    auto inner = std::make_shared<StreamSubscription>(stream->second.stream().listen(onTick));
    if (const auto last = _lastTicks.constFind(symbol); last != _lastTicks.constEnd()) {
        // Posted like the stream's own deliveries, so it comes before every later quote.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [active, onTick, tick = *last] {
                if (*active)
                    onTick(tick);
            },
            Qt::QueuedConnection);
    }
    return StreamSubscription([active, inner] {
        *active = false;
        inner->cancel();
    });
}

void FinnhubMarketDataSource::dispose() {
    if (_disposed)
        return;
    _disposed = true;
    _pingTimer.stop();
    _reconnectTimer.stop();
    _pollingTimer.stop();
    _dropSocket();
    _connected = false;
    for (auto &entry : _tickStreams)
        entry.second.close();
    _tickStreams.clear();
    _lastTicks.clear();
    _offlineChanges.close();
    log(QStringLiteral("🔌 [FINNHUB] Disposed"));
}

std::optional<PriceTick> FinnhubMarketDataSource::lastTick(const QString &symbol) const {
    const auto found = _lastTicks.constFind(symbol);
    if (found == _lastTicks.constEnd())
        return std::nullopt;
    return *found;
}

bool FinnhubMarketDataSource::isAcceptedAddress(const QUrl &url, bool websocket) {
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    const QString secure = websocket ? QStringLiteral("wss") : QStringLiteral("https");
    const QString plain = websocket ? QStringLiteral("ws") : QStringLiteral("http");
    if (url.scheme() == secure)
        return true;
    return url.scheme() == plain && isLoopbackHost(url.host()) && EnvLoader::allowsLoopbackBackend();
}

std::optional<PriceTick> FinnhubMarketDataSource::tradeToTick(const QJsonValue &trade) {
    if (!trade.isObject())
        throw std::invalid_argument("a trade is not an object but " + describe(trade));
    const QJsonObject object = trade.toObject();
    const QJsonValue s = object.value(QStringLiteral("s"));
    const QJsonValue p = object.value(QStringLiteral("p"));
    if (s.isUndefined() || s.isNull() || p.isUndefined() || p.isNull())
        return std::nullopt;
    if (!s.isString())
        throw std::invalid_argument("the symbol is " + describe(s));
    const std::optional<QString> symbol = symbol_catalogue::fromServiceSymbol(s.toString());
    if (!symbol)
        return std::nullopt;
    // An outside price goes into profits, the balance and the stored state: only a real one.
    if (!p.isDouble() || !std::isfinite(p.toDouble()) || p.toDouble() <= 0)
        throw std::invalid_argument("the price of " + symbol->toStdString() +
                                    " is not a number above 0: " + describe(p));
    IsoTimestamp time;
    const QJsonValue t = object.value(QStringLiteral("t"));
    if (t.isUndefined() || t.isNull()) {
        time = sandbox_json::localNow();
    } else {
        const double ms = t.toDouble();
        if (!t.isDouble() || std::trunc(ms) != ms || std::abs(ms) > 8.64e15)
            throw std::invalid_argument("the trade time is not whole milliseconds: " + describe(t));
        time = sandbox_json::localTime(qint64(ms));
    }
    const double price = p.toDouble();
    const double spread = symbol_catalogue::spread(*symbol);
    return PriceTick{*symbol, price - spread / 2, price + spread / 2, time};
}

std::optional<QString> FinnhubMarketDataSource::_unstartableReason(QUrl *url) const {
    if (_settings.backendKey.isEmpty())
        return QStringLiteral("no back-end key is set");
    if (_settings.websocketUrl.isEmpty())
        return QStringLiteral("no stream address is set");
    QUrl address(_settings.websocketUrl, QUrl::StrictMode);
    if (!isAcceptedAddress(address, true))
        return QStringLiteral("the stream address is not accepted");
    if (address.scheme() == u"wss" && !QSslSocket::supportsSsl())
        return QStringLiteral("TLS is not available");
    *url = address;
    return std::nullopt;
}

void FinnhubMarketDataSource::_connectWebSocket() {
    log(QStringLiteral("🔌 [FINNHUB] Connecting to WebSocket..."));
    QUrl url;
    if (const std::optional<QString> reason = _unstartableReason(&url)) {
        log(QStringLiteral("❌ [FINNHUB] WebSocket connection failed: ") + *reason);
        _fallbackToPolling();
        return;
    }
    _dropSocket();
    _socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    connect(_socket, &QWebSocket::connected, this, &FinnhubMarketDataSource::_onConnected);
    connect(_socket, &QWebSocket::textMessageReceived, this, &FinnhubMarketDataSource::_onMessage);
    connect(_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            &FinnhubMarketDataSource::_onError);
    connect(_socket, &QWebSocket::disconnected, this, &FinnhubMarketDataSource::_onDone);
    _pingTimer.start(timing().ping);
    runDetached(_open(_socket, url));
}

QCoro::Task<> FinnhubMarketDataSource::_open(QPointer<QWebSocket> socket, QUrl url) {
    QPointer<FinnhubMarketDataSource> self(this);
    const QString key = _settings.backendKey;
    const backend_forwarding::Headers headers = co_await backend_forwarding::authorizationHeaders(key);
    // A newer attempt or the disposal may have dropped this socket meanwhile.
    if (!self || _disposed || !socket || socket != _socket)
        co_return;
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    socket->open(request);
}

void FinnhubMarketDataSource::_onConnected() {
    _connected = true;
    _reconnectAttempts = 0;
    _setOffline(false);
    log(QStringLiteral("✅ [FINNHUB] WebSocket connected"));
    _subscribeToAllSymbols();
}

void FinnhubMarketDataSource::_subscribeToAllSymbols() {
    for (const SymbolSpec &spec : symbol_catalogue::all()) {
        const OrderedJson message = OrderedJson::object({{"type", "subscribe"}, {"symbol", spec.serviceSymbol}});
        _socket->sendTextMessage(QString::fromUtf8(message.toText()));
    }
    log(QStringLiteral("📡 [FINNHUB] Subscribed to %1 symbols").arg(symbol_catalogue::all().size()));
}

void FinnhubMarketDataSource::_sendPing() {
    if (_connected && _socket)
        _socket->sendTextMessage(QStringLiteral(R"({"type":"ping"})"));
}

void FinnhubMarketDataSource::_onError() {
    const QString error = _socket ? _socket->errorString() : QString();
    log(QStringLiteral("❌ [FINNHUB] WebSocket error: ") + _scrubbed(error));
    _connected = false;
    _scheduleReconnect();
}

void FinnhubMarketDataSource::_onDone() {
    log(QStringLiteral("🔌 [FINNHUB] WebSocket disconnected"));
    _connected = false;
    _scheduleReconnect();
}

// A service that stays away is asked less and less often: the wait doubles per attempt, up to the cap.
// A failed attempt reports both an error and the end of the socket; one wait covers both.
void FinnhubMarketDataSource::_scheduleReconnect() {
    if (_disposed || _reconnectTimer.isActive())
        return;
    const int doublings = std::clamp(_reconnectAttempts, 0, 6);
    const auto delay = std::min(timing().reconnect * (1 << doublings), std::max(timing().reconnectCap, timing().reconnect));
    ++_reconnectAttempts;
    _lastReconnectDelay = delay;
    _setOffline(true);
    log(QStringLiteral("📴 [FINNHUB] Quotes offline, reconnecting in %1 s")
            .arg(QString::number(double(delay.count()) / 1000.0, 'f', delay.count() % 1000 ? 1 : 0)));
    _reconnectTimer.start(delay);
}

void FinnhubMarketDataSource::_setOffline(bool offline) {
    if (_offline == offline)
        return;
    _offline = offline;
    _offlineChanges.add(offline);
}

void FinnhubMarketDataSource::_onMessage(const QString &message) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        const QString reason = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                            : QStringLiteral("not a JSON object");
        log(QStringLiteral("⚠️ [FINNHUB] Error parsing message: ") + reason);
        return;
    }
    const QJsonObject object = document.object();
    const QString type = object.value(QStringLiteral("type")).toString();
    if (type == u"trade") {
        const QJsonValue data = object.value(QStringLiteral("data"));
        if (!data.isArray()) {
            if (!data.isUndefined() && !data.isNull())
                log(QStringLiteral("⚠️ [FINNHUB] Error parsing message: \"data\" is not a list"));
            return;
        }
        for (const QJsonValue &trade : data.toArray())
            _processTrade(trade);
    } else if (type == u"error") {
        log(QStringLiteral("⚠️ [FINNHUB] API error: ") + _scrubbed(object.value(QStringLiteral("msg")).toString()));
    }
}

void FinnhubMarketDataSource::_processTrade(const QJsonValue &trade) {
    try {
        if (const std::optional<PriceTick> tick = tradeToTick(trade))
            _addTick(*tick);
    } catch (const std::exception &e) {
        log(QStringLiteral("⚠️ [FINNHUB] Error processing trade: ") + QString::fromUtf8(e.what()));
    }
}

void FinnhubMarketDataSource::_addTick(const PriceTick &tick) {
    const auto stream = _tickStreams.find(tick.symbol);
    if (stream == _tickStreams.end())
        return;
    _lastTicks.insert(tick.symbol, tick);
    stream->second.add(tick);
}

void FinnhubMarketDataSource::_fallbackToPolling() {
    if (_polling || _disposed)
        return;
    log(QStringLiteral("⚠️ [FINNHUB] Falling back to REST API polling"));
    _polling = true;
    _pollingTimer.start(timing().poll);
}

std::optional<QUrl> FinnhubMarketDataSource::_quoteUrl(const QString &serviceSymbol) const {
    if (_settings.backendKey.isEmpty() || _settings.restUrl.isEmpty())
        return std::nullopt;
    QUrl url(_settings.restUrl, QUrl::StrictMode);
    if (!isAcceptedAddress(url, false))
        return std::nullopt;
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/api/v1/quote"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("symbol"), serviceSymbol);
    url.setQuery(query);
    return url;
}

QCoro::Task<> FinnhubMarketDataSource::_pollPrices() {
    QPointer<FinnhubMarketDataSource> self(this);
    _pollRunning = true;
    const QList<SymbolSpec> catalogue = symbol_catalogue::all();
    const auto timeout = timing().request;
    const QString key = _settings.backendKey;
    const backend_forwarding::Headers headers = co_await backend_forwarding::authorizationHeaders(key);
    for (const SymbolSpec &spec : catalogue) {
        if (!self || _disposed)
            break;
        const std::optional<QUrl> url = _quoteUrl(spec.serviceSymbol);
        if (!url)
            continue;
        QNetworkRequest request(*url);
        request.setTransferTimeout(int(timeout.count()));
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(outsideNetwork().get(request),
                                                                        [](QNetworkReply *r) { r->deleteLater(); });
        QNetworkReply *raw = reply.get();
        // A quote is a few dozen bytes: a longer answer is not one and is not read.
        QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw](qint64 received, qint64 total) {
            if (received > quoteAnswerMaxBytes || total > quoteAnswerMaxBytes)
                raw->abort();
        });
        if (!reply->isFinished())
            co_await qCoro(raw, &QNetworkReply::finished);
        if (!self || _disposed)
            break;
        // Failures of one symbol are skipped without a line: the next pass asks again.
        if (reply->error() != QNetworkReply::NoError ||
            reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            continue;
        const QByteArray body = reply->read(quoteAnswerMaxBytes + 1);
        if (body.size() > quoteAnswerMaxBytes)
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(body);
        const QJsonValue c = document.object().value(QStringLiteral("c"));
        if (!c.isDouble() || !std::isfinite(c.toDouble()) || c.toDouble() <= 0)
            continue;
        const double spread = spec.spread;
        _addTick(
            PriceTick{spec.symbol, c.toDouble() - spread / 2, c.toDouble() + spread / 2, sandbox_json::localNow()});
    }
    if (self)
        _pollRunning = false;
}

void FinnhubMarketDataSource::_dropSocket() {
    if (!_socket)
        return;
    QWebSocket *socket = std::exchange(_socket, nullptr);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

QString FinnhubMarketDataSource::_scrubbed(QString text) const {
    for (const QString &address : {_settings.websocketUrl, _settings.restUrl})
        if (!address.isEmpty())
            text.replace(address, QStringLiteral("<address>"));
    if (!_settings.backendKey.isEmpty())
        text.replace(_settings.backendKey, QStringLiteral("<key>"));
    return text;
}

} // namespace trading_sandbox
