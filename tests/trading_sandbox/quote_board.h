#pragma once

// A broker for one screen at a time: quotes a test sends per symbol, and reads that answer the
// state a test sets, at once or once let through. It places, closes and cancels nothing.

#include "sandbox_screen_fixture.h"

#include "services/trading_sandbox/symbol_catalogue.h"
#include "services/trading_sandbox/trading_api.h"

#include <QCoroSignal>

#include <map>
#include <stdexcept>

namespace sandbox_screens {

class QuoteBoard final : public TradingApi {
public:
    explicit QuoteBoard(QStringList symbols = symbol_catalogue::symbols()) : _symbols(std::move(symbols)) {}

    // Reads of the account wait while `holdReads` is set, until releaseReads().
    bool holdReads = false;
    void releaseReads() {
        holdReads = false;
        _gate.open();
    }
    AccountInfo account = AccountInfo::initial();
    int accountReads = 0;

    void announce(const AccountInfo &update) { _account.add(update); }
    void quote(const QString &symbol, double bid, double ask) {
        _streams.at(symbol).add(PriceTick{symbol, bid, ask, IsoTimestamp::nowUtc()});
    }
    bool hasListener(const QString &symbol) const {
        const auto it = _streams.find(symbol);
        return it != _streams.end() && it->second.hasListener();
    }

    QStringList getAvailableSymbols() const override { return _symbols; }
    Stream<PriceTick> subscribePriceStream(const QString &symbol) override {
        if (!_symbols.contains(symbol))
            throw std::invalid_argument("not traded");
        return _streams.try_emplace(symbol, true).first->second.stream();
    }

    QCoro::Task<AccountInfo> getAccount() override {
        ++accountReads;
        if (holdReads)
            co_await qCoro(&_gate, &OrderGate::opened);
        co_return account;
    }
    QCoro::Task<QList<Position>> getOpenPositions() override { co_return {}; }
    QCoro::Task<QList<PendingOrder>> getPendingOrders() override { co_return {}; }
    QCoro::Task<QList<HistoryItem>> getHistory() override { co_return {}; }
    QCoro::Task<CandleList> getCandles(QString, Timeframe) override { co_return {}; }
    QCoro::Task<OrderResult> placeMarketOrder(QString, QString, double, std::optional<double>,
                                              std::optional<double>) override {
        co_return OrderResult::failure(QStringLiteral("unused"));
    }
    QCoro::Task<OrderResult> placePendingOrder(QString, OrderType, double, double, std::optional<double>,
                                               std::optional<double>) override {
        co_return OrderResult::failure(QStringLiteral("unused"));
    }
    QCoro::Task<OrderResult> closePosition(QString) override { co_return OrderResult::failure("unused"); }
    QCoro::Task<OrderResult> cancelPendingOrder(QString) override { co_return OrderResult::failure("unused"); }
    Stream<AccountInfo> subscribeAccountUpdates() override { return _account.stream(); }
    Stream<QList<Position>> subscribePositionsUpdates() override { return _positions.stream(); }
    Stream<QList<PendingOrder>> subscribePendingOrdersUpdates() override { return _pending.stream(); }
    Stream<QList<HistoryItem>> subscribeHistoryUpdates() override { return _history.stream(); }
    Stream<CandleList> subscribeCandles(const QString &, Timeframe) override { return _candles.stream(); }
    void dispose() override {}

private:
    QStringList _symbols;
    OrderGate _gate;
    std::map<QString, StreamController<PriceTick>> _streams;
    StreamController<AccountInfo> _account{true};
    StreamController<QList<Position>> _positions{true};
    StreamController<QList<PendingOrder>> _pending{true};
    StreamController<QList<HistoryItem>> _history{true};
    StreamController<CandleList> _candles{true};
};

} // namespace sandbox_screens
