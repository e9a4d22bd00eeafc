#pragma once

#include "features/depth_map/presentation/depth_map_screen.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

namespace depth_map {

// The order-entry panel at the left of the heat-map's main row, for the look of a workstation only:
// it sends no order and keeps no order or position. Its buttons and chips show a hand cursor and
// have no handler; the size always reads "0.001" and both sections keep their empty texts.
class TradingPanel final : public QWidget, public DepthMapScreenPart {
    Q_OBJECT
public:
    static constexpr int panelWidth = 160;
    static constexpr int headerHeight = 26;

    // Two decimals above 0, else "---".
    static QString priceText(double currentPrice);
    // The symbol without "USDT".
    static QString baseAsset(const QString &symbol);

    explicit TradingPanel(QWidget *parent = nullptr);

    void setInputs(double currentPrice, const QString &symbol);
    void refreshFrom(const DepthMapScreen &screen, const DepthMapView &view) override;

    QLabel *symbolText() const { return _symbol; }
    QLabel *priceValue() const { return _price; }
    QLabel *sizeText() const { return _size; }
    QLabel *assetText() const { return _asset; }
    QLabel *ordersText() const { return _orders; }
    QLabel *positionsText() const { return _positions; }

private:
    QWidget *buildHeader();
    QWidget *buildBody();

    QLabel *_symbol = nullptr;
    QLabel *_price = nullptr;
    QLabel *_size = nullptr;
    QLabel *_asset = nullptr;
    QLabel *_orders = nullptr;
    QLabel *_positions = nullptr;
};

} // namespace depth_map
