#pragma once

#include "core/stream.h"
#include "models/trading_sandbox/account_info.h"
#include "models/trading_sandbox/history_item.h"
#include "models/trading_sandbox/order_result.h"
#include "models/trading_sandbox/pending_order.h"
#include "models/trading_sandbox/position.h"
#include "models/trading_sandbox/price_tick.h"
#include "models/trading_sandbox/timeframe.h"
#include "services/trading_sandbox/candle_builder.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace trading_sandbox {

// What the sandbox's screens ask of a broker. Reads and orders are asynchronous; order
// operations never throw but answer a failed OrderResult. Update streams are broadcast and
// deliver after the operation that changed the state has returned.
class TradingApi {
public:
    virtual ~TradingApi() = default;

    virtual QStringList getAvailableSymbols() const = 0;
    virtual QCoro::Task<AccountInfo> getAccount() = 0;
    virtual QCoro::Task<QList<Position>> getOpenPositions() = 0;
    virtual QCoro::Task<QList<PendingOrder>> getPendingOrders() = 0;
    // Newest first.
    virtual QCoro::Task<QList<HistoryItem>> getHistory() = 0;
    // Oldest first.
    virtual QCoro::Task<CandleList> getCandles(QString symbol, Timeframe timeframe) = 0;
    // Whether the bars before the live ones are the simulated walk, as no history could be fetched.
    virtual bool hasSimulatedHistory(const QString &symbol, Timeframe timeframe) const {
        Q_UNUSED(symbol);
        Q_UNUSED(timeframe);
        return false;
    }

    // side "BUY" or "SELL".
    virtual QCoro::Task<OrderResult> placeMarketOrder(QString symbol, QString side, double volume,
                                                      std::optional<double> slPrice, std::optional<double> tpPrice) = 0;
    virtual QCoro::Task<OrderResult> placePendingOrder(QString symbol, OrderType orderType, double orderPrice,
                                                       double volume, std::optional<double> slPrice,
                                                       std::optional<double> tpPrice) = 0;
    virtual QCoro::Task<OrderResult> closePosition(QString positionId) = 0;
    virtual QCoro::Task<OrderResult> cancelPendingOrder(QString orderId) = 0;

    virtual Stream<AccountInfo> subscribeAccountUpdates() = 0;
    virtual Stream<QList<Position>> subscribePositionsUpdates() = 0;
    virtual Stream<QList<PendingOrder>> subscribePendingOrdersUpdates() = 0;
    virtual Stream<QList<HistoryItem>> subscribeHistoryUpdates() = 0;
    // Throws std::invalid_argument for a symbol the broker does not trade.
    virtual Stream<PriceTick> subscribePriceStream(const QString &symbol) = 0;
    virtual Stream<CandleList> subscribeCandles(const QString &symbol, Timeframe timeframe) = 0;
    // Whether the quotes' link is lost and being tried again, and each change of that (a stream
    // that is not valid where the quotes have no link).
    virtual bool quotesOffline() const { return false; }
    virtual Stream<bool> subscribeQuotesOffline() { return {}; }

    virtual void dispose() = 0;
};

} // namespace trading_sandbox
