#include "services/trading_sandbox/sandbox_trading_api.h"

#include "core/clock.h"
#include "core/detached.h"
#include "core/log.h"
#include "models/trading_sandbox/sandbox_json.h"
#include "services/trading_sandbox/account_math.h"
#include "services/trading_sandbox/finnhub_market_data_source.h"
#include "services/trading_sandbox/history_sources.h"
#include "services/trading_sandbox/symbol_catalogue.h"

#include <QCoroTimer>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

namespace trading_sandbox {

namespace {

// Below these a quote changes nothing worth announcing.
constexpr double moneyThreshold = 0.0001;
constexpr double priceThreshold = 0.00001;

QString brokerErrorText(const std::exception &e) {
    return QString::fromUtf8(e.what());
}

bool isFiniteOrNone(const std::optional<double> &price) {
    return !price || std::isfinite(*price);
}

// FNV-1a over the symbol's UTF-8 bytes and the timeframe's index: stable across runs, unlike qHash.
quint64 simulationSeed(const QString &symbol, Timeframe timeframe) {
    quint64 hash = 14695981039346656037ULL;
    auto mix = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 1099511628211ULL;
    };
    for (char c : symbol.toUtf8())
        mix(static_cast<unsigned char>(c));
    mix(static_cast<unsigned char>(static_cast<int>(timeframe)));
    return hash;
}

bool pendingOrderTriggers(const PendingOrder &order, const PriceTick &tick) {
    switch (order.type) {
    case OrderType::buyLimit:
        return tick.ask <= order.orderPrice;
    case OrderType::sellLimit:
        return tick.bid >= order.orderPrice;
    case OrderType::buyStop:
        return tick.ask >= order.orderPrice;
    case OrderType::sellStop:
        return tick.bid <= order.orderPrice;
    }
    return false;
}

} // namespace

SandboxTradingApi::SandboxTradingApi() : SandboxTradingApi(Dependencies{}) {}

SandboxTradingApi::SandboxTradingApi(Dependencies dependencies) : _save(std::move(dependencies.save)) {
    _marketDataSource =
        dependencies.source ? std::move(dependencies.source) : std::make_unique<FinnhubMarketDataSource>();
    Log::print(QStringLiteral("📊 [SANDBOX] Using REAL prices from Finnhub API"));
    _historySettings =
        dependencies.history ? *dependencies.history : HistoricalCandleFetcher::Settings::fromEnvironment();
    _candleBuilder = std::make_unique<CandleBuilder>();
    _symbols = _marketDataSource->getAvailableSymbols();
    for (const QString &symbol : std::as_const(_symbols))
        _priceStreams.emplace(symbol, StreamController<PriceTick>(true));
    for (const QString &symbol : std::as_const(_symbols))
        _quoteSubscriptions.emplace(
            symbol, _marketDataSource->subscribeTicks(symbol, [this](const PriceTick &tick) { _onTick(tick); }));

    try {
        const SandboxState state = dependencies.load ? dependencies.load() : SandboxState{};
        _account = state.account;
        _positions = state.positions;
        _pendingOrders = state.pendingOrders;
        _history = state.history;
        const bool repaired = _repairRestoredState();
        if (!_positions.isEmpty())
            _recalculateAccount();
        _seedIds();
        if (repaired)
            _store();
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [SANDBOX] Error in initialization: ") + brokerErrorText(e));
    }

    if (dependencies.backgroundPass) {
        QPointer<SandboxTradingApi> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self && !self->_disposed)
                    runDetached(self->_generatePreHistoryCandles());
            },
            Qt::QueuedConnection);
    }
}

SandboxTradingApi::~SandboxTradingApi() {
    if (!_disposed)
        dispose();
}

QStringList SandboxTradingApi::getAvailableSymbols() const {
    return _symbols;
}

// QCoro's co_return of an lvalue moves from it: the reads hand over copies.
QCoro::Task<AccountInfo> SandboxTradingApi::getAccount() {
    co_return AccountInfo(_account);
}

QCoro::Task<QList<Position>> SandboxTradingApi::getOpenPositions() {
    co_return QList<Position>(_positions);
}

QCoro::Task<QList<PendingOrder>> SandboxTradingApi::getPendingOrders() {
    co_return QList<PendingOrder>(_pendingOrders);
}

QCoro::Task<QList<HistoryItem>> SandboxTradingApi::getHistory() {
    co_return QList<HistoryItem>(_history);
}

QCoro::Task<CandleList> SandboxTradingApi::getCandles(QString symbol, Timeframe timeframe) {
    QPointer<SandboxTradingApi> self(this);
    try {
        if (_disposed)
            co_return CandleList{};
        if (!_candleBuilder->hasHistory(symbol, timeframe)) {
            Log::print(QStringLiteral("📊 [SANDBOX] Generating pre-history candles for ") + symbol + u' ' +
                       timeframeLabel(timeframe));
            co_await _generatePreHistoryCandlesForSymbol(symbol, timeframe);
            if (!self || _disposed)
                co_return CandleList{};
        }
        co_return _candleBuilder->getCandles(symbol, timeframe);
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [SANDBOX] Error in getCandles: ") + brokerErrorText(e));
    }
    co_return CandleList{};
}

QCoro::Task<OrderResult> SandboxTradingApi::placeMarketOrder(QString symbol, QString side, double volume,
                                                             std::optional<double> slPrice,
                                                             std::optional<double> tpPrice) {
    try {
        if (!_symbols.contains(symbol))
            co_return OrderResult::refused(OrderRefusal::Code::symbolNotAvailable, symbol);
        // A volume that is not a real number could never be stored again.
        if (!std::isfinite(volume) || volume <= 0)
            co_return OrderResult::refused(OrderRefusal::Code::volumeNotPositive);
        if (!isFiniteOrNone(slPrice) || !isFiniteOrNone(tpPrice))
            throw std::invalid_argument("a stop-loss or take-profit price is not a number");
        const auto quote = _lastQuotes.constFind(symbol);
        if (quote == _lastQuotes.constEnd())
            co_return OrderResult::refused(OrderRefusal::Code::noQuoteYet, symbol);
        const double price = side == u"BUY" ? quote->ask : quote->bid;
        Position position;
        position.id = _nextId();
        position.symbol = symbol;
        position.side = side;
        position.volume = volume;
        position.entryPrice = price;
        position.currentPrice = price;
        position.slPrice = slPrice;
        position.tpPrice = tpPrice;
        position.openTime = sandbox_json::localNow();
        _positions.append(position);
        _recalculateAccount();
        _announcePositions();
        _announceAccount();
        _store();
        co_return OrderResult::succeeded();
    } catch (const std::exception &e) {
        co_return OrderResult::failure(QStringLiteral("Failed to place order: ") + brokerErrorText(e));
    }
}

QCoro::Task<OrderResult> SandboxTradingApi::placePendingOrder(QString symbol, OrderType orderType, double orderPrice,
                                                              double volume, std::optional<double> slPrice,
                                                              std::optional<double> tpPrice) {
    try {
        if (!_symbols.contains(symbol))
            co_return OrderResult::refused(OrderRefusal::Code::symbolNotAvailable, symbol);
        if (!std::isfinite(volume) || volume <= 0)
            co_return OrderResult::refused(OrderRefusal::Code::volumeNotPositive);
        if (!std::isfinite(orderPrice) || !isFiniteOrNone(slPrice) || !isFiniteOrNone(tpPrice))
            throw std::invalid_argument("a price is not a number");
        PendingOrder order;
        order.id = _nextId();
        order.symbol = symbol;
        order.type = orderType;
        order.volume = volume;
        order.orderPrice = orderPrice;
        order.slPrice = slPrice;
        order.tpPrice = tpPrice;
        order.createdAt = sandbox_json::localNow();
        _pendingOrders.append(order);
        _announcePendingOrders();
        _store();
        co_return OrderResult::succeeded();
    } catch (const std::exception &e) {
        co_return OrderResult::failure(QStringLiteral("Failed to place pending order: ") + brokerErrorText(e));
    }
}

QCoro::Task<OrderResult> SandboxTradingApi::closePosition(QString positionId) {
    try {
        const auto found =
            std::find_if(_positions.cbegin(), _positions.cend(), [&](const Position &p) { return p.id == positionId; });
        if (found == _positions.cend())
            co_return OrderResult::refused(OrderRefusal::Code::positionNotFound);
        const Position position = *found;
        const auto quote = _lastQuotes.constFind(position.symbol);
        if (quote == _lastQuotes.constEnd())
            co_return OrderResult::refused(OrderRefusal::Code::noQuoteYet, position.symbol);
        const double price = position.isBuy() ? quote->bid : quote->ask;
        const double realised =
            account_math::profit(position.symbol, position.side, position.volume, position.entryPrice, price);
        HistoryItem item;
        item.id = position.id;
        item.symbol = position.symbol;
        item.side = position.side;
        item.volume = position.volume;
        item.entryPrice = position.entryPrice;
        item.closePrice = price;
        item.slPrice = position.slPrice;
        item.tpPrice = position.tpPrice;
        item.openTime = position.openTime;
        item.closeTime = sandbox_json::localNow();
        item.profitLoss = realised;
        _history.prepend(item);
        _account = _account.copyWith(_account.balance + realised);
        _positions.removeAt(found - _positions.cbegin());
        _recalculateAccount();
        _announcePositions();
        _announceAccount();
        _announceHistory();
        _store();
        co_return OrderResult::succeeded();
    } catch (const std::exception &e) {
        co_return OrderResult::failure(QStringLiteral("Failed to close position: ") + brokerErrorText(e));
    }
}

QCoro::Task<OrderResult> SandboxTradingApi::cancelPendingOrder(QString orderId) {
    try {
        const auto found = std::find_if(_pendingOrders.cbegin(), _pendingOrders.cend(),
                                        [&](const PendingOrder &o) { return o.id == orderId; });
        if (found == _pendingOrders.cend())
            co_return OrderResult::refused(OrderRefusal::Code::pendingOrderNotFound);
        _pendingOrders.removeAt(found - _pendingOrders.cbegin());
        _announcePendingOrders();
        _store();
        co_return OrderResult::succeeded();
    } catch (const std::exception &e) {
        co_return OrderResult::failure(QStringLiteral("Failed to cancel pending order: ") + brokerErrorText(e));
    }
}

Stream<AccountInfo> SandboxTradingApi::subscribeAccountUpdates() {
    return _accountUpdates.stream();
}

Stream<QList<Position>> SandboxTradingApi::subscribePositionsUpdates() {
    return _positionsUpdates.stream();
}

Stream<QList<PendingOrder>> SandboxTradingApi::subscribePendingOrdersUpdates() {
    return _pendingOrdersUpdates.stream();
}

Stream<QList<HistoryItem>> SandboxTradingApi::subscribeHistoryUpdates() {
    return _historyUpdates.stream();
}

Stream<PriceTick> SandboxTradingApi::subscribePriceStream(const QString &symbol) {
    const auto found = _priceStreams.find(symbol);
    if (found == _priceStreams.end())
        throw std::invalid_argument(
            QString(QStringLiteral("Symbol ") + symbol + QStringLiteral(" is not available")).toStdString());
    return found->second.stream();
}

Stream<CandleList> SandboxTradingApi::subscribeCandles(const QString &symbol, Timeframe timeframe) {
    return _candleBuilder->subscribeCandles(symbol, timeframe);
}

void SandboxTradingApi::dispose() {
    if (_disposed)
        return;
    _disposed = true;
    _quoteSubscriptions.clear();
    for (auto &entry : _priceStreams)
        entry.second.close();
    _priceStreams.clear();
    _marketDataSource->dispose();
    _candleBuilder->dispose();
    _accountUpdates.close();
    _positionsUpdates.close();
    _historyUpdates.close();
    _pendingOrdersUpdates.close();
}

void SandboxTradingApi::_onTick(const PriceTick &tick) {
    if (_disposed)
        return;
    _lastQuotes.insert(tick.symbol, tick);
    if (const auto stream = _priceStreams.find(tick.symbol); stream != _priceStreams.end())
        stream->second.add(tick);
    _candleBuilder->onTick(tick);
    _updatePositions(tick);
    _checkPendingOrders(tick);
}

void SandboxTradingApi::_updatePositions(const PriceTick &tick) {
    bool positionsChanged = false;
    for (Position &position : _positions) {
        if (position.symbol != tick.symbol)
            continue;
        const double price = position.isBuy() ? tick.bid : tick.ask;
        const double profit =
            account_math::profit(position.symbol, position.side, position.volume, position.entryPrice, price);
        if (std::abs(profit - position.profitLoss) > moneyThreshold ||
            std::abs(price - position.currentPrice) > priceThreshold) {
            position.currentPrice = price;
            position.profitLoss = profit;
            positionsChanged = true;
        }
    }
    if (_positions.isEmpty())
        return;
    const double floatingBefore = _account.floatingPL;
    const double equityBefore = _account.equity;
    _recalculateAccount();
    const bool accountChanged = positionsChanged || std::abs(_account.floatingPL - floatingBefore) > moneyThreshold ||
                                std::abs(_account.equity - equityBefore) > moneyThreshold;
    if (positionsChanged)
        _announcePositions();
    if (accountChanged)
        _announceAccount();
}

void SandboxTradingApi::_checkPendingOrders(const PriceTick &tick) {
    const qint64 now = Clock::nowMs();
    QList<PendingOrder> collected;
    for (const PendingOrder &order : std::as_const(_pendingOrders))
        if (order.symbol == tick.symbol && (order.isExpiredAt(now) || pendingOrderTriggers(order, tick)))
            collected.append(order);
    if (collected.isEmpty())
        return;
    for (const PendingOrder &order : std::as_const(collected)) {
        if (!order.isExpiredAt(Clock::nowMs()))
            _executePendingOrder(order, tick);
        else
            _pendingOrders.removeIf([&](const PendingOrder &o) { return o.id == order.id; });
    }
    _announcePendingOrders();
    _store();
}

void SandboxTradingApi::_executePendingOrder(const PendingOrder &order, const PriceTick &tick) {
    _pendingOrders.removeIf([&](const PendingOrder &o) { return o.id == order.id; });
    const QString side = orderTypeSide(order.type);
    const double price = side == u"BUY" ? tick.ask : tick.bid;
    Position position;
    position.id = _nextId();
    position.symbol = order.symbol;
    position.side = side;
    position.volume = order.volume;
    position.entryPrice = price;
    position.currentPrice = price;
    position.slPrice = order.slPrice;
    position.tpPrice = order.tpPrice;
    position.openTime = sandbox_json::localNow();
    _positions.append(position);
    _recalculateAccount();
    _announcePositions();
    _announceAccount();
    Log::print(QStringLiteral("📈 [SANDBOX] Pending order ") + orderTypeLabel(order.type) +
               QStringLiteral(" executed: ") + order.symbol + QStringLiteral(" @ ") + QString::number(price, 'g', 10));
}

bool SandboxTradingApi::_repairRestoredState() {
    // A figure that is not a real number could never be stored again, so every later save would
    // fail and the session's trades be lost: what cannot be figured goes, the rest is rebuilt.
    const auto finite = [](double value) {
        return std::isfinite(value);
    };
    const auto finiteOrNone = [](const std::optional<double> &value) {
        return !value || std::isfinite(*value);
    };
    QStringList repairs;
    const qsizetype positions = _positions.removeIf([&](const Position &p) {
        return !finite(p.volume) || p.volume <= 0 || !finite(p.entryPrice) || !finite(p.currentPrice) ||
               !finiteOrNone(p.slPrice) || !finiteOrNone(p.tpPrice) ||
               !finite(account_math::margin(p.symbol, p.volume, p.entryPrice)) ||
               !finite(account_math::contractSize(p.symbol) * p.volume * p.entryPrice);
    });
    if (positions > 0)
        repairs.append(QStringLiteral("%1 positions dropped").arg(positions));
    const qsizetype orders = _pendingOrders.removeIf([&](const PendingOrder &o) {
        return !finite(o.volume) || o.volume <= 0 || !finite(o.orderPrice) || !finiteOrNone(o.slPrice) ||
               !finiteOrNone(o.tpPrice) || !finite(account_math::margin(o.symbol, o.volume, o.orderPrice));
    });
    if (orders > 0)
        repairs.append(QStringLiteral("%1 pending orders dropped").arg(orders));
    const qsizetype trades = _history.removeIf([&](const HistoryItem &h) {
        return !finite(h.volume) || !finite(h.entryPrice) || !finite(h.closePrice) || !finite(h.profitLoss) ||
               !finiteOrNone(h.slPrice) || !finiteOrNone(h.tpPrice);
    });
    if (trades > 0)
        repairs.append(QStringLiteral("%1 closed trades dropped").arg(trades));

    AccountInfo &a = _account;
    if (!finite(a.initialDeposit) || a.initialDeposit <= 0) {
        a.initialDeposit = AccountInfo::initial().initialDeposit;
        repairs.append(QStringLiteral("initial deposit reset"));
    }
    if (!finite(a.balance)) {
        // What the closed trades booked onto the deposit.
        double balance = a.initialDeposit;
        for (const HistoryItem &h : std::as_const(_history))
            balance += h.profitLoss;
        a.balance = finite(balance) ? balance : a.initialDeposit;
        repairs.append(QStringLiteral("balance rebuilt from the closed trades"));
    }
    if (!finite(a.equity) || !finite(a.floatingPL) || !finite(a.freeMargin) || !finite(a.margin) ||
        !finite(a.marginLevel)) {
        a = a.copyWith(std::nullopt, a.balance, 0, a.balance, 0, 0); // the open positions are added back next
        repairs.append(QStringLiteral("account figures recalculated"));
    }
    if (repairs.isEmpty())
        return false;
    Log::print(QStringLiteral("⚠️ [SANDBOX] Repaired the stored state: ") + repairs.join(QStringLiteral(", ")));
    return true;
}

void SandboxTradingApi::_recalculateAccount() {
    _account = account_math::recalculated(_account, _positions);
}

void SandboxTradingApi::_announcePositions() {
    _positionsUpdates.add(_positions);
}

void SandboxTradingApi::_announceAccount() {
    _accountUpdates.add(_account);
}

void SandboxTradingApi::_announcePendingOrders() {
    _pendingOrdersUpdates.add(_pendingOrders);
}

void SandboxTradingApi::_announceHistory() {
    _historyUpdates.add(_history);
}

void SandboxTradingApi::_store() {
    if (_save)
        _save(SandboxState{_account, _positions, _history, _pendingOrders});
}

QString SandboxTradingApi::_nextId() {
    // Rising and unique even for two orders in one millisecond, so an id names one record.
    _lastId = std::max(Clock::nowMs(), _lastId + 1);
    return QString::number(_lastId);
}

void SandboxTradingApi::_seedIds() {
    auto see = [this](const QString &id) {
        bool ok = false;
        const qint64 value = id.toLongLong(&ok);
        if (ok)
            _lastId = std::max(_lastId, value);
    };
    for (const Position &p : std::as_const(_positions))
        see(p.id);
    for (const PendingOrder &o : std::as_const(_pendingOrders))
        see(o.id);
    for (const HistoryItem &h : std::as_const(_history))
        see(h.id);
}

QCoro::Task<> SandboxTradingApi::_generatePreHistoryCandles() {
    QPointer<SandboxTradingApi> self(this);
    try {
        const QStringList symbols = _symbols;
        for (const QString &symbol : symbols) {
            for (Timeframe timeframe : allTimeframes) {
                // Histories that fail at once (no source set) would otherwise hold the event loop
                // for the whole pass.
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                if (!self || _disposed)
                    co_return;
                co_await _generatePreHistoryCandlesForSymbol(symbol, timeframe);
                if (!self || _disposed)
                    co_return;
            }
        }
        _preHistoryDone = true;
    } catch (const std::exception &e) {
        if (self)
            Log::print(QStringLiteral("❌ [SANDBOX] Error generating pre-history candles: ") + brokerErrorText(e));
    }
}

QCoro::Task<> SandboxTradingApi::_generatePreHistoryCandlesForSymbol(QString symbol, Timeframe timeframe) {
    QPointer<SandboxTradingApi> self(this);
    const QString label = symbol + u' ' + timeframeLabel(timeframe);
    try {
        if (_disposed || _candleBuilder->hasHistory(symbol, timeframe))
            co_return;
        const int count = history_sources::historyLength(timeframe);
        std::vector<Candle> candles;
        try {
            candles = co_await HistoricalCandleFetcher::fetchCandles(_historySettings, symbol, timeframe, count);
        } catch (const std::exception &e) {
            Log::print(QStringLiteral("⚠️ [TRADING] API error for ") + symbol + QStringLiteral(": ") +
                       brokerErrorText(e));
            candles.clear();
        }
        // A closed sandbox drops what arrives late, untouched.
        if (!self || _disposed)
            co_return;
        if (!candles.empty()) {
            if (_candleBuilder->initializeCandles(symbol, timeframe, candles))
                Log::print(QStringLiteral("📊 [TRADING] Loaded %1 REAL candles for ").arg(candles.size()) + label);
            co_return;
        }
        Log::print(QStringLiteral("📊 [TRADING] Generating simulated candles for ") + label);
        const CandleList simulated = generateSimulatedCandles(symbol, timeframe, count, Clock::nowMs());
        if (!simulated.empty()) {
            _simulatedHistories.insert(symbol + u'|' + timeframeLabel(timeframe)); // before the bars reach a chart
            _candleBuilder->initializeCandles(symbol, timeframe, simulated);
        }
    } catch (const std::exception &e) {
        if (self)
            Log::print(QStringLiteral("❌ [TRADING] Error generating candles for ") + label + QStringLiteral(": ") +
                       brokerErrorText(e));
    }
}

CandleList SandboxTradingApi::generateSimulatedCandles(const QString &symbol, Timeframe timeframe, int count,
                                                       qint64 nowMs) {
    const HistorySpec spec = history_sources::spec(symbol);
    std::mt19937_64 random(simulationSeed(symbol, timeframe));
    // 53 random bits as a number in [0, 1): the same on every standard library.
    auto draw = [&random] {
        return double(random() >> 11) * 0x1.0p-53;
    };
    const qint64 newest = history_sources::bucketStartMs(nowMs, timeframe);
    const qint64 length = history_sources::barLengthMs(timeframe);
    double price = symbol_catalogue::referencePrice(symbol);
    CandleList candles;
    candles.reserve(size_t(std::max(count, 0)));
    for (int i = count - 1; i >= 0; --i) {
        const qint64 openMs = newest - qint64(i) * length;
        double open = price + (draw() - 0.5) * spec.step * 2;
        if (spec.clampLow && spec.clampHigh)
            open = std::clamp(open, *spec.clampLow, *spec.clampHigh);
        const double body = draw() * spec.step;
        const double wick = draw() * spec.step * 0.5;
        const double close = draw() > 0.5 ? open + body : open - body;
        const double high = std::max(open, close) + wick;
        const double low = std::min(open, close) - wick;
        candles.push_back(Candle{symbol, timeframe,
                                 IsoTimestamp::fromDateTime(QDateTime::fromMSecsSinceEpoch(openMs, Qt::UTC)), open,
                                 high, low, close});
        price = close;
    }
    return candles;
}

} // namespace trading_sandbox
