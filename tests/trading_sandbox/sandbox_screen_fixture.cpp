#include "sandbox_screen_fixture.h"

#include "core/clock.h"
#include "core/env_loader.h"
#include "services/trading_sandbox/finnhub_market_data_source.h"
#include "services/trading_sandbox/symbol_catalogue.h"

#include "test_support.h"

#include <QCoroSignal>

#include <stdexcept>

namespace sandbox_screens {

QCoro::Task<CandleList> ScriptedBroker::getCandles(QString symbol, Timeframe timeframe) {
    ++candleLoads;
    co_return co_await _inner.getCandles(symbol, timeframe);
}

Stream<PriceTick> ScriptedBroker::subscribePriceStream(const QString &symbol) {
    ++priceSubscriptions;
    return _inner.subscribePriceStream(symbol);
}

Stream<CandleList> ScriptedBroker::subscribeCandles(const QString &symbol, Timeframe timeframe) {
    ++candleSubscriptions;
    return _inner.subscribeCandles(symbol, timeframe);
}

void ScriptedBroker::dispose() {
    ++disposals;
    if (onDispose)
        onDispose();
    if (_owned)
        _owned->dispose();
}

void ScriptedBroker::release() {
    hold = false;
    _gate.open();
}

QCoro::Task<> ScriptedBroker::_passGate() {
    if (!hold)
        co_return;
    co_await qCoro(&_gate, &OrderGate::opened);
}

QCoro::Task<OrderResult> ScriptedBroker::placeMarketOrder(QString symbol, QString side, double volume,
                                                          std::optional<double> slPrice,
                                                          std::optional<double> tpPrice) {
    marketCalls.append({symbol, side, volume, slPrice, tpPrice});
    co_await _passGate();
    if (answer == Answer::raise)
        throw std::runtime_error(thrown.toStdString());
    if (answer == Answer::refuse)
        co_return refusal.value_or(OrderResult{});
    co_return co_await _inner.placeMarketOrder(symbol, side, volume, slPrice, tpPrice);
}

QCoro::Task<OrderResult> ScriptedBroker::placePendingOrder(QString symbol, OrderType orderType, double orderPrice,
                                                           double volume, std::optional<double> slPrice,
                                                           std::optional<double> tpPrice) {
    pendingCalls.append({symbol, orderType, orderPrice, volume, slPrice, tpPrice});
    co_await _passGate();
    if (answer == Answer::raise)
        throw std::runtime_error(thrown.toStdString());
    if (answer == Answer::refuse)
        co_return refusal.value_or(OrderResult{});
    co_return co_await _inner.placePendingOrder(symbol, orderType, orderPrice, volume, slPrice, tpPrice);
}

QCoro::Task<OrderResult> ScriptedBroker::closePosition(QString positionId) {
    closeCalls.append(positionId);
    if (answer == Answer::raise)
        throw std::runtime_error(thrown.toStdString());
    if (answer == Answer::refuse)
        co_return refusal.value_or(OrderResult{});
    co_return co_await _inner.closePosition(positionId);
}

QCoro::Task<OrderResult> ScriptedBroker::cancelPendingOrder(QString orderId) {
    cancelCalls.append(orderId);
    if (answer == Answer::raise)
        throw std::runtime_error(thrown.toStdString());
    if (answer == Answer::refuse)
        co_return refusal.value_or(OrderResult{});
    co_return co_await _inner.cancelPendingOrder(orderId);
}

BrokerOnFakes::BrokerOnFakes(SandboxState stored) {
    EnvLoader::setAllowLoopbackBackend(true);
    if (quotes.port() == 0)
        throw std::runtime_error("the fake trade stream does not listen");
    history.setHandler([](const testing_support::FakeHttpServer::Request &) {
        return testing_support::FakeHttpServer::json(503, "{}");
    });
    SandboxTradingApi::Dependencies d;
    d.source = std::make_unique<FinnhubMarketDataSource>(
        FinnhubMarketDataSource::Settings{quotes.url(), QString(), sandbox_testing::kToken});
    const QString base = history.url().toString(QUrl::StripTrailingSlash);
    d.history = HistoricalCandleFetcher::Settings{base, base, QStringLiteral("AbCdEfGh0123456789IjKlMnOpQrStUv")};
    d.load = [stored] {
        return stored;
    };
    d.save = [](const SandboxState &) {
        return true;
    };
    d.backgroundPass = false;
    real = std::make_unique<SandboxTradingApi>(std::move(d));
    broker = std::make_unique<ScriptedBroker>(*real);
    if (!testing_support::waitUntil([&] { return quotes.connectionCount() > 0 && quotes.newestJoined(); }))
        throw std::runtime_error("the quotes source did not subscribe");
}

SandboxTradingApi::Dependencies BrokerOnFakes::dependencies(std::shared_ptr<SandboxState> store) const {
    SandboxTradingApi::Dependencies d;
    d.source = std::make_unique<FinnhubMarketDataSource>(
        FinnhubMarketDataSource::Settings{quotes.url(), QString(), sandbox_testing::kToken});
    const QString base = history.url().toString(QUrl::StripTrailingSlash);
    d.history = HistoricalCandleFetcher::Settings{base, base, QStringLiteral("AbCdEfGh0123456789IjKlMnOpQrStUv")};
    d.load = [store] {
        return *store;
    };
    d.save = [store](const SandboxState &state) {
        *store = state;
        return true;
    };
    d.backgroundPass = false;
    return d;
}

BrokerOnFakes::~BrokerOnFakes() {
    _tickWatch.clear();
    broker.reset();
    real.reset();
}

bool BrokerOnFakes::trade(const QString &symbol, double price) {
    const SymbolSpec *spec = symbol_catalogue::find(symbol);
    if (!spec)
        throw std::invalid_argument("not a sandbox symbol");
    if (!_tickWatch.count(symbol))
        _tickWatch.emplace(
            symbol, real->subscribePriceStream(symbol).listen([this, symbol](const PriceTick &) { ++_ticks[symbol]; }));
    const int before = _ticks[symbol];
    quotes.sendTrades({{spec->serviceSymbol, price}}, Clock::nowMs());
    return testing_support::waitUntil([&] { return _ticks[symbol] > before; });
}

std::unique_ptr<QWidget> hostWindow(int width, int height) {
    auto window = std::make_unique<QWidget>();
    window->setObjectName(QStringLiteral("sandbox_host"));
    window->setStyleSheet(QStringLiteral("QWidget#sandbox_host { background: black; }"));
    window->resize(width, height);
    window->show();
    return window;
}

} // namespace sandbox_screens
