#pragma once

#include "features/depth_map/data/models/agg_trade.h"
#include "features/depth_map/domain/capped_list.h"
#include "features/depth_map/presentation/depth_map_screen.h"
#include "features/depth_map/presentation/depth_map_view.h"

#include <QWidget>

#include <optional>

namespace depth_map {

// The volume profile beside the chart, as tall as it: every trade the engine keeps (the chart's
// minimum trade size does not apply here), bucketed over the chart's price range.
class VolumeProfilePanel final : public QWidget, public DepthMapScreenPart {
    Q_OBJECT
public:
    explicit VolumeProfilePanel(QWidget *parent = nullptr);

    // Reads `trades` in place until the next call.
    // `priceDigits`: the instrument's tick, as the ladder writes its prices.
    void setInputs(const CappedList<AggTrade> &trades, const DepthMapView &view, double currentPrice,
                   int priceDigits = 0);
    void refreshFrom(const DepthMapScreen &screen, const DepthMapView &view) override;

    const CappedList<AggTrade> *trades() const { return _trades; }
    double currentPrice() const { return _currentPrice; }
    int priceDigits() const { return _priceDigits; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // What the profile is drawn from: a new view that moves only in time (a pan, a beat without a
    // trade) leaves the picture as it is and repaints nothing.
    struct Drawn {
        const CappedList<AggTrade> *trades = nullptr;
        std::size_t count = 0;
        long long first = 0;
        qint64 newestTime = 0;
        double newestPrice = 0, newestQuantity = 0;
        double priceMin = 0, priceMax = 0, volumeBandHeight = 0, currentPrice = 0;
        int priceDigits = 0;
        bool operator==(const Drawn &) const = default;
    };
    static Drawn drawnOf(const CappedList<AggTrade> &trades, const DepthMapView &view, double currentPrice,
                         int priceDigits);

    std::optional<Drawn> _drawn;
    const CappedList<AggTrade> *_trades = nullptr;
    DepthMapView _view;
    double _currentPrice = 0;
    int _priceDigits = 0;
};

} // namespace depth_map
