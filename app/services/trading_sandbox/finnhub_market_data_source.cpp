#include "services/trading_sandbox/finnhub_market_data_source.h"

#include "core/clock.h"
#include "core/detached.h"
#include "core/env_loader.h"
#include "core/log.h"
#include "core/outside_request.h"
#include "models/trading_sandbox/sandbox_json.h"
#include "services/backend_forwarding.h"
#include "services/trading_sandbox/symbol_catalogue.h"
#include "supabase/realtime_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslSocket>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace trading_sandbox {

namespace {

constexpr qint64 tableAnswerMaxBytes = 64 * 1024; // of the whole quote table (a few dozen rows)
const QString quotesTable = QStringLiteral("market_quotes");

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
    const QString backend = EnvLoader::getOptional(QStringLiteral("SUPABASE_URL"));
    QUrl realtime(backend, QUrl::StrictMode);
    if (realtime.scheme() == u"https" || realtime.scheme() == u"http") {
        realtime.setScheme(realtime.scheme() == u"https" ? QStringLiteral("wss") : QStringLiteral("ws"));
        s.websocketUrl = realtime.toString(QUrl::FullyEncoded);
    }
    s.restUrl = backend;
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
    // The realtime client takes the back end's own address and makes the socket's of it.
    address.setScheme(address.scheme() == u"wss" ? QStringLiteral("https") : QStringLiteral("http"));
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
    const int attempt = _attempt;
    _realtime = new supabase::RealtimeClient(url, _settings.backendKey, nullptr, this);
    supabase::RealtimeOptions options;
    // The realtime heartbeat keeps the connection alive as the service's ping did; a lost one is
    // this source's to join again, on its own schedule.
    options.heartbeatInterval = timing().ping;
    options.timeout = timing().request;
    options.reconnectBackoff = {std::chrono::hours(1)};
    _realtime->setOptions(options);
    connect(_realtime, &supabase::RealtimeClient::connectionChanged, this, [this, attempt](bool connected) {
        if (!connected && _connected)
            _onDone(attempt);
    });
    runDetached(_open(attempt, url));
}

QCoro::Task<> FinnhubMarketDataSource::_open(int attempt, QUrl url) {
    Q_UNUSED(url);
    QPointer<FinnhubMarketDataSource> self(this);
    const QString key = _settings.backendKey;
    const backend_forwarding::Headers headers = co_await backend_forwarding::authorizationHeaders(key);
    // A newer attempt or the disposal may have dropped this connection meanwhile.
    if (!self || _disposed || attempt != _attempt || !_realtime)
        co_return;
    for (const auto &[name, value] : headers)
        if (name.compare("Authorization", Qt::CaseInsensitive) == 0 && value.startsWith("Bearer "))
            _realtime->setAccessToken(QString::fromUtf8(value.mid(7)));
    _realtime->channel(QStringLiteral("public:") + quotesTable)
        ->onPostgresChanges(supabase::PostgresChangeEvent::All, QStringLiteral("public"), quotesTable, QString(),
                            [this, attempt](const supabase::PostgresChangePayload &change) {
                                if (attempt == _attempt && !_disposed)
                                    _onRow(change.newRecord, false);
                            })
        .subscribe([this, attempt](supabase::RealtimeSubscribeStatus status, const QString &error) {
            if (status == supabase::RealtimeSubscribeStatus::Subscribed)
                _onConnected(attempt);
            else if (status != supabase::RealtimeSubscribeStatus::Closed)
                _onError(attempt, error.isEmpty() ? supabase::realtimeSubscribeStatusName(status) : error);
        });
}

void FinnhubMarketDataSource::_onConnected(int attempt) {
    if (attempt != _attempt || _disposed)
        return;
    _connected = true;
    _reconnectAttempts = 0;
    _setOffline(false);
    log(QStringLiteral("✅ [FINNHUB] WebSocket connected"));
    log(QStringLiteral("📡 [FINNHUB] Subscribed to %1 symbols").arg(symbol_catalogue::all().size()));
    // What the feed does not repeat: the last trade of each instrument before the join.
    runDetached(_readTable(attempt, false));
}

void FinnhubMarketDataSource::_onError(int attempt, const QString &error) {
    if (attempt != _attempt || _disposed)
        return;
    log(QStringLiteral("❌ [FINNHUB] WebSocket error: ") + _scrubbed(error));
    _connected = false;
    _dropSocket();
    _scheduleReconnect();
}

void FinnhubMarketDataSource::_onDone(int attempt) {
    if (attempt != _attempt || _disposed)
        return;
    log(QStringLiteral("🔌 [FINNHUB] WebSocket disconnected"));
    _connected = false;
    _dropSocket();
    _scheduleReconnect();
}

// A service that stays away is asked less and less often: the wait doubles per attempt, up to the cap.
// A failed attempt reports both an error and the end of the socket; one wait covers both.
void FinnhubMarketDataSource::_scheduleReconnect() {
    if (_disposed || _reconnectTimer.isActive())
        return;
    const int doublings = std::clamp(_reconnectAttempts, 0, 6);
    const auto delay =
        std::min(timing().reconnect * (1 << doublings), std::max(timing().reconnectCap, timing().reconnect));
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

void FinnhubMarketDataSource::_onRow(const QJsonObject &row, bool quiet) {
    const QJsonValue symbol = row.value(QStringLiteral("symbol"));
    const QJsonValue time = row.value(QStringLiteral("traded_at_ms"));
    if (!symbol.isString() || !time.isDouble())
        return;
    // A row read after its change arrived, or a change older than the row read, is no news.
    const qint64 ms = qint64(time.toDouble());
    const auto last = _lastTradeMs.constFind(symbol.toString());
    if (last != _lastTradeMs.constEnd() && (*last > ms || (quiet && *last == ms)))
        return;
    const QJsonObject trade{{"s", symbol}, {"p", row.value(QStringLiteral("price"))}, {"t", time}};
    try {
        if (const std::optional<PriceTick> tick = tradeToTick(trade)) {
            _lastTradeMs.insert(symbol.toString(), ms);
            _addTick(*tick);
        }
    } catch (const std::exception &e) {
        if (!quiet)
            log(QStringLiteral("⚠️ [FINNHUB] Error processing trade: ") + QString::fromUtf8(e.what()));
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

std::optional<QUrl> FinnhubMarketDataSource::_tableUrl() const {
    if (_settings.backendKey.isEmpty() || _settings.restUrl.isEmpty())
        return std::nullopt;
    QUrl url(_settings.restUrl, QUrl::StrictMode);
    if (!isAcceptedAddress(url, false))
        return std::nullopt;
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/rest/v1/") + quotesTable);
    url.setQuery(QStringLiteral("select=symbol,price,traded_at_ms"));
    return url;
}

QCoro::Task<> FinnhubMarketDataSource::_pollPrices() {
    QPointer<FinnhubMarketDataSource> self(this);
    _pollRunning = true;
    co_await _readTable(_attempt, true);
    if (self)
        _pollRunning = false;
}

QCoro::Task<> FinnhubMarketDataSource::_readTable(int attempt, bool quiet) {
    QPointer<FinnhubMarketDataSource> self(this);
    const std::optional<QUrl> url = _tableUrl();
    if (!url)
        co_return;
    const auto timeout = timing().request;
    const backend_forwarding::Headers headers = co_await backend_forwarding::authorizationHeaders(_settings.backendKey);
    if (!self || _disposed || attempt != _attempt)
        co_return;
    OutsideRequest request;
    request.service = QStringLiteral("quote table");
    request.request = QNetworkRequest(*url);
    for (const auto &[name, value] : headers)
        request.request.setRawHeader(name, value);
    request.timeout = timeout;
    request.wait = OutsideRequest::Wait::silence;
    // The table holds a row per instrument: a longer answer is not it and is not read.
    request.maxBytes = tableAnswerMaxBytes;
    QJsonDocument document;
    try {
        const OutsideAnswer answer = co_await fetchOutside(std::move(request));
        answer.requireStatus();
        document = answer.json();
    } catch (const OutsideError &) {
        // A failed read is skipped without a line: the feed or the next pass brings the quotes.
        co_return;
    }
    if (!self || _disposed || attempt != _attempt)
        co_return;
    const QJsonArray rows = document.array();
    for (const QJsonValue &row : rows)
        if (row.isObject())
            _onRow(row.toObject(), quiet);
}

void FinnhubMarketDataSource::_dropSocket() {
    if (!_realtime)
        return;
    supabase::RealtimeClient *realtime = std::exchange(_realtime, nullptr);
    ++_attempt; // what the old connection still reports is ignored
    realtime->disconnect(this);
    // Not from within its own callback.
    realtime->deleteLater();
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
