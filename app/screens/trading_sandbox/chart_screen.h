#pragma once

#include "core/stream.h"
#include "models/trading_sandbox/candle.h"
#include "models/trading_sandbox/position.h"
#include "models/trading_sandbox/price_tick.h"
#include "models/trading_sandbox/timeframe.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class DeferredRebuild;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace trading_sandbox {

class MT5CandlestickChartV2;
class TradingApi;

// The sandbox's Chart tab: the candlestick chart of one instrument with the timeframe picker above
// it and a quick order panel under it. It follows the broker's candle list of the
// symbol and timeframe, the symbol's quotes and the open positions for as long as it lives (the
// page keeps it alive while other tabs show). Every change of state is seen by one rebuild at the
// next turn of the event loop. Its texts are fixed, mixed Polish and English, in both languages.
class ChartScreen final : public QWidget {
    Q_OBJECT
public:
    ChartScreen(TradingApi &broker, QString symbol, QWidget *parent = nullptr);
    ~ChartScreen() override;

    // The page hands in the instrument picked in the market watch; the same one changes nothing.
    void setSymbol(const QString &symbol);

    // "Euro vs US Dollar", "Gold vs US Dollar", else the symbol itself.
    static QString descriptionFor(const QString &symbol);

    QString selectedSymbol() const { return _selectedSymbol; }
    Timeframe selectedTimeframe() const { return _selectedTimeframe; }
    const std::optional<PriceTick> &lastTick() const { return _lastTick; }
    const QList<Candle> &candles() const { return _candles; }
    const QList<Position> &positions() const { return _positions; }
    bool isPlacingOrder() const { return _isPlacingOrder; }
    // The positions of the selected symbol (blanks and case aside).
    QList<Position> symbolPositions() const;
    // The quote's mid price, else the last close of the selected symbol's candles.
    std::optional<double> currentPriceValue() const;
    MT5CandlestickChartV2 *chart() const { return _chart; }
    // Over the chart while its bars before the live ones are the simulated walk.
    QLabel *simulatedMark() const { return _simulatedMark; }

private:
    // What a load was asked for; its answer counts only while it is still the current one.
    struct LoadKey {
        QString symbol;
        Timeframe timeframe;
        int generation;
    };

    void _startFollowing();
    void _loadCandles();
    QCoro::Task<> _loadCandlesFor(LoadKey key);
    void _subscribeToCandles();
    void _subscribeToPrice();
    void _subscribeToPositions();
    QCoro::Task<> _loadInitialPositions(LoadKey key);
    bool _isCurrent(const LoadKey &key) const;
    void _onPositionsUpdated(const QList<Position> &positions);

    void _showTimeframeSelector();
    QCoro::Task<> _runTimeframeSelector();
    void _onTimeframeChanged(Timeframe timeframe);
    void _onAutoScrollChanged();
    void _placeOrder(const QString &side);
    QCoro::Task<> _sendMarketOrder(QString side, double volume);
    void _openNewOrderDialog();

    void build();
    QWidget *buildTopBar();
    QWidget *buildOrderPanelOverlay();
    void rebuild();
    void _logSymbolPositions(const QList<Position> &mine) const;

    TradingApi &_broker;
    QString _selectedSymbol;
    Timeframe _selectedTimeframe = Timeframe::m5;
    std::optional<PriceTick> _lastTick;
    QList<Candle> _candles;
    QList<Position> _positions;
    StreamSubscription _priceSubscription;
    StreamSubscription _candleSubscription;
    StreamSubscription _positionsSubscription;
    bool _isPlacingOrder = false;
    bool _following = false;
    int _candleGeneration = 0;
    int _positionsGeneration = 0;
    std::unique_ptr<DeferredRebuild> _setState;

    QPushButton *_timeframeButton = nullptr;
    MT5CandlestickChartV2 *_chart = nullptr;
    QLabel *_simulatedMark = nullptr;
    QPushButton *_buyButton = nullptr;
    QPushButton *_sellButton = nullptr;
    QLineEdit *_volumeController = nullptr;
    QToolButton *_pendingButton = nullptr;
};

} // namespace trading_sandbox
