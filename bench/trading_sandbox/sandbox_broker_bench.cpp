#include "core/log.h"
#include "services/trading_sandbox/finnhub_market_data_source.h"
#include "services/trading_sandbox/sandbox_trading_api.h"
#include "services/trading_sandbox/symbol_catalogue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using namespace trading_sandbox;

namespace {

// Reads a trade message as the quotes source does and hands each quote on at once.
class MessageSource final : public MarketDataSource {
public:
    QStringList getAvailableSymbols() const override { return symbol_catalogue::symbols(); }
    StreamSubscription subscribeTicks(const QString &symbol, std::function<void(const PriceTick &)> onTick) override {
        _listeners[symbol] = std::move(onTick);
        return StreamSubscription([this, symbol] { _listeners.erase(symbol); });
    }
    void dispose() override {}

    void feed(const QByteArray &message) {
        const QJsonArray trades = QJsonDocument::fromJson(message).object().value(QStringLiteral("data")).toArray();
        for (const QJsonValue &trade : trades)
            if (const std::optional<PriceTick> tick = FinnhubMarketDataSource::tradeToTick(trade))
                if (const auto found = _listeners.find(tick->symbol); found != _listeners.end())
                    found->second(*tick);
    }

private:
    std::map<QString, std::function<void(const PriceTick &)>> _listeners;
};

QByteArray tradeMessage(int trades, qint64 timeMs, double base) {
    const QString service = symbol_catalogue::find(QStringLiteral("EURUSD"))->serviceSymbol;
    QJsonArray data;
    for (int i = 0; i < trades; ++i)
        data.append(QJsonObject{{"p", base + (i % 7) * 0.00003}, {"s", service}, {"t", double(timeMs + i)}, {"v", 1}});
    return QJsonDocument(QJsonObject{{"data", data}, {"type", "trade"}}).toJson(QJsonDocument::Compact);
}

void BM_TradeMessageOf50(benchmark::State &state) {
    const Log::Sink quiet = Log::setSink([](const QString &) {});
    auto owned = std::make_unique<MessageSource>();
    MessageSource *source = owned.get();
    SandboxTradingApi::Dependencies d;
    d.source = std::move(owned);
    d.history = HistoricalCandleFetcher::Settings{};
    d.load = [] {
        return SandboxState{};
    };
    d.save = [](const SandboxState &) {
        return true;
    };
    d.backgroundPass = false;
    SandboxTradingApi broker(std::move(d));

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Eight simulated histories, trimmed to 500 bars by the first quote.
    for (Timeframe timeframe : allTimeframes)
        broker.getCandles(QStringLiteral("EURUSD"), timeframe);
    source->feed(tradeMessage(1, now, 1.085));
    for (int i = 0; i < 10; ++i)
        broker.placeMarketOrder(QStringLiteral("EURUSD"), i % 2 ? QStringLiteral("SELL") : QStringLiteral("BUY"), 0.1,
                                std::nullopt, std::nullopt);
    size_t delivered = 0;
    auto m1 = broker.subscribeCandles(QStringLiteral("EURUSD"), Timeframe::m1).listen([&](const CandleList &l) {
        delivered += l.size();
    });
    auto h1 = broker.subscribeCandles(QStringLiteral("EURUSD"), Timeframe::h1).listen([&](const CandleList &l) {
        delivered += l.size();
    });
    QCoreApplication::processEvents();

    const QByteArray message = tradeMessage(50, now, 1.0852);
    for (auto _ : state) {
        source->feed(message);
        QCoreApplication::processEvents(); // the announcements and candle lists reach their listeners
    }
    benchmark::DoNotOptimize(delivered);
    state.SetItemsProcessed(state.iterations() * 50);
    broker.dispose();
    Log::setSink(quiet);
}
BENCHMARK(BM_TradeMessageOf50)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
