#pragma once

#include "models/trading_sandbox/sandbox_stored_state.h"
#include "services/trading_sandbox/candle_builder.h"
#include "services/trading_sandbox/historical_candle_fetcher.h"
#include "services/trading_sandbox/market_data_source.h"
#include "services/trading_sandbox/trading_api.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <functional>
#include <map>
#include <memory>

namespace trading_sandbox {

// The sandbox's broker: one demo account in US dollars on live quotes, market and pending orders,
// floating and realised profit, no leverage, commission, swap or stop-out. Stop-loss and
// take-profit prices are recorded, never acted on. Fills happen only at a quote received since
// the broker started. Every change of the positions, pending orders or history is stored at once.
//
// The stored state is read in the constructor, so the first reads already answer it; the
// background pass that gives every instrument and timeframe its history starts after the
// constructor has returned.
class SandboxTradingApi final : public QObject, public TradingApi {
public:
    // What the broker works with; the defaults are those of a real sandbox page.
    struct Dependencies {
        std::unique_ptr<MarketDataSource> source;                 // none: the quotes service of the environment file
        std::optional<HistoricalCandleFetcher::Settings> history; // none: those of the environment file
        std::function<SandboxState()> load = sandbox_store::load;
        std::function<bool(const SandboxState &)> save = sandbox_store::save;
        bool backgroundPass = true;
    };

    SandboxTradingApi();
    explicit SandboxTradingApi(Dependencies dependencies);
    ~SandboxTradingApi() override;

    QStringList getAvailableSymbols() const override;
    QCoro::Task<AccountInfo> getAccount() override;
    QCoro::Task<QList<Position>> getOpenPositions() override;
    QCoro::Task<QList<PendingOrder>> getPendingOrders() override;
    QCoro::Task<QList<HistoryItem>> getHistory() override;
    QCoro::Task<CandleList> getCandles(QString symbol, Timeframe timeframe) override;

    QCoro::Task<OrderResult> placeMarketOrder(QString symbol, QString side, double volume,
                                              std::optional<double> slPrice, std::optional<double> tpPrice) override;
    QCoro::Task<OrderResult> placePendingOrder(QString symbol, OrderType orderType, double orderPrice, double volume,
                                               std::optional<double> slPrice, std::optional<double> tpPrice) override;
    QCoro::Task<OrderResult> closePosition(QString positionId) override;
    QCoro::Task<OrderResult> cancelPendingOrder(QString orderId) override;

    Stream<AccountInfo> subscribeAccountUpdates() override;
    Stream<QList<Position>> subscribePositionsUpdates() override;
    Stream<QList<PendingOrder>> subscribePendingOrdersUpdates() override;
    Stream<QList<HistoryItem>> subscribeHistoryUpdates() override;
    Stream<PriceTick> subscribePriceStream(const QString &symbol) override;
    Stream<CandleList> subscribeCandles(const QString &symbol, Timeframe timeframe) override;
    bool quotesOffline() const override { return _marketDataSource && _marketDataSource->isOffline(); }
    Stream<bool> subscribeQuotesOffline() override {
        return _marketDataSource ? _marketDataSource->offlineChanges() : Stream<bool>();
    }
    bool hasSimulatedHistory(const QString &symbol, Timeframe timeframe) const override {
        return _simulatedHistories.contains(symbol + u'|' + timeframeLabel(timeframe));
    }

    void dispose() override;

    // Whether the background pass has gone through every instrument and timeframe.
    bool isPreHistoryDone() const { return _preHistoryDone; }

    // A seeded random walk from the instrument's reference price: `count` bars on UTC boundaries,
    // the newest in the bar of `nowMs`. The same symbol and timeframe always give the same walk.
    static CandleList generateSimulatedCandles(const QString &symbol, Timeframe timeframe, int count, qint64 nowMs);

private:
    void _onTick(const PriceTick &tick);
    void _updatePositions(const PriceTick &tick);
    void _checkPendingOrders(const PriceTick &tick);
    void _executePendingOrder(const PendingOrder &order, const PriceTick &tick);
    // Drops restored records whose figures are not real numbers and rebuilds the account's; true
    // when something was repaired.
    bool _repairRestoredState();
    void _recalculateAccount();
    void _announcePositions();
    void _announceAccount();
    void _announcePendingOrders();
    void _announceHistory();
    void _store();
    QString _nextId();
    void _seedIds();

    QCoro::Task<> _generatePreHistoryCandles();
    QCoro::Task<> _generatePreHistoryCandlesForSymbol(QString symbol, Timeframe timeframe);

    AccountInfo _account = AccountInfo::initial();
    QList<Position> _positions;
    QList<PendingOrder> _pendingOrders;
    QList<HistoryItem> _history;
    std::unique_ptr<MarketDataSource> _marketDataSource;
    std::unique_ptr<CandleBuilder> _candleBuilder;
    HistoricalCandleFetcher::Settings _historySettings;
    QSet<QString> _simulatedHistories; // "symbol|timeframe" whose history is the simulated walk
    std::function<bool(const SandboxState &)> _save;
    QStringList _symbols;
    std::map<QString, StreamSubscription> _quoteSubscriptions;
    QHash<QString, PriceTick> _lastQuotes;
    StreamController<AccountInfo> _accountUpdates{true};
    StreamController<QList<Position>> _positionsUpdates{true};
    StreamController<QList<PendingOrder>> _pendingOrdersUpdates{true};
    StreamController<QList<HistoryItem>> _historyUpdates{true};
    std::map<QString, StreamController<PriceTick>> _priceStreams;
    TradingDataMode _priceMode = TradingDataMode::live;
    qint64 _lastId = 0;
    bool _preHistoryDone = false;
    bool _disposed = false;
};

} // namespace trading_sandbox
