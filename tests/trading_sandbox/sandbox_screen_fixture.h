#pragma once

// The sandbox's screens over a real broker: quotes from the fake trade stream, histories from fake
// provider and exchange endpoints (a refusal by default, so the broker simulates), both on
// 127.0.0.1. Between the screens and that broker sits a pass-through that records the orders,
// closes and cancels and, on demand, holds orders, refuses or throws; it can own its broker, as a
// sandbox page does.

#include "fake_http_server.h"
#include "fake_quotes_service.h"

#include "models/trading_sandbox/sandbox_stored_state.h"
#include "services/trading_sandbox/sandbox_trading_api.h"

#include <QList>
#include <QObject>
#include <QWidget>

#include <functional>
#include <map>

#include <memory>
#include <optional>

namespace sandbox_screens {

using namespace trading_sandbox;

// Lets held orders go on.
class OrderGate final : public QObject {
    Q_OBJECT
public:
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

class ScriptedBroker final : public TradingApi {
public:
    enum class Answer { pass, refuse, raise };

    struct MarketCall {
        QString symbol;
        QString side;
        double volume;
        std::optional<double> sl;
        std::optional<double> tp;
    };
    struct PendingCall {
        QString symbol;
        OrderType type;
        double price;
        double volume;
        std::optional<double> sl;
        std::optional<double> tp;
    };

    explicit ScriptedBroker(TradingApi &inner) : _inner(inner) {}
    // Owns its broker, as a sandbox page owns the one it creates, and passes dispose() on.
    explicit ScriptedBroker(std::unique_ptr<TradingApi> owned) : _owned(std::move(owned)), _inner(*_owned) {}

    QStringList getAvailableSymbols() const override { return _inner.getAvailableSymbols(); }
    QCoro::Task<AccountInfo> getAccount() override { return _inner.getAccount(); }
    QCoro::Task<QList<Position>> getOpenPositions() override { return _inner.getOpenPositions(); }
    QCoro::Task<QList<PendingOrder>> getPendingOrders() override { return _inner.getPendingOrders(); }
    QCoro::Task<QList<HistoryItem>> getHistory() override { return _inner.getHistory(); }
    QCoro::Task<CandleList> getCandles(QString symbol, Timeframe timeframe) override;
    bool hasSimulatedHistory(const QString &symbol, Timeframe timeframe) const override {
        return _inner.hasSimulatedHistory(symbol, timeframe);
    }
    QCoro::Task<OrderResult> placeMarketOrder(QString symbol, QString side, double volume,
                                              std::optional<double> slPrice, std::optional<double> tpPrice) override;
    QCoro::Task<OrderResult> placePendingOrder(QString symbol, OrderType orderType, double orderPrice, double volume,
                                               std::optional<double> slPrice, std::optional<double> tpPrice) override;
    // Closes and cancels pass, or are refused or throw as `answer` says, without waiting.
    QCoro::Task<OrderResult> closePosition(QString positionId) override;
    QCoro::Task<OrderResult> cancelPendingOrder(QString orderId) override;
    Stream<AccountInfo> subscribeAccountUpdates() override { return _inner.subscribeAccountUpdates(); }
    Stream<QList<Position>> subscribePositionsUpdates() override { return _inner.subscribePositionsUpdates(); }
    Stream<QList<PendingOrder>> subscribePendingOrdersUpdates() override {
        return _inner.subscribePendingOrdersUpdates();
    }
    Stream<QList<HistoryItem>> subscribeHistoryUpdates() override { return _inner.subscribeHistoryUpdates(); }
    Stream<PriceTick> subscribePriceStream(const QString &symbol) override;
    Stream<CandleList> subscribeCandles(const QString &symbol, Timeframe timeframe) override;
    bool quotesOffline() const override { return _inner.quotesOffline(); }
    Stream<bool> subscribeQuotesOffline() override { return _inner.subscribeQuotesOffline(); }
    void dispose() override;

    // Orders wait at the gate while `hold` is set, until release().
    bool hold = false;
    void release();
    Answer answer = Answer::pass;
    std::optional<OrderResult> refusal; // the answer of a refusal; none: a failure without a message
    QString thrown = QStringLiteral("boom");

    QList<MarketCall> marketCalls;
    QList<PendingCall> pendingCalls;
    QStringList closeCalls;
    QStringList cancelCalls;
    int candleLoads = 0;
    int candleSubscriptions = 0;
    int priceSubscriptions = 0;
    int disposals = 0;
    // Told of every dispose(), also once this broker is gone.
    std::function<void()> onDispose;

private:
    QCoro::Task<> _passGate();

    std::unique_ptr<TradingApi> _owned;
    TradingApi &_inner;
    OrderGate _gate;
};

class BrokerOnFakes {
public:
    explicit BrokerOnFakes(SandboxState stored = {});
    ~BrokerOnFakes();

    // One trade of the stream at the current time; answers once the broker has its quote.
    bool trade(const QString &symbol, double price);

    // What another broker on the same fakes is made of (a sandbox page's, say): its state is read
    // from and stored into `store`, so that the next one restores it.
    SandboxTradingApi::Dependencies dependencies(std::shared_ptr<SandboxState> store) const;

    sandbox_testing::FakeQuotesService quotes;
    testing_support::FakeHttpServer history;
    std::unique_ptr<SandboxTradingApi> real;
    std::unique_ptr<ScriptedBroker> broker;

private:
    std::map<QString, int> _ticks;
    std::map<QString, StreamSubscription> _tickWatch;
};

// A window of the given size, shown, to hold a screen or be a dialog's parent.
std::unique_ptr<QWidget> hostWindow(int width, int height);

} // namespace sandbox_screens
