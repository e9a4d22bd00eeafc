#pragma once

#include "core/stream.h"
#include "models/trading_sandbox/pending_order.h"
#include "models/trading_sandbox/price_tick.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QString>

#include <array>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QStackedWidget;
class QToolButton;

namespace trading_sandbox {

class TradingApi;

// The order ticket of one instrument: a market order at the live quote, or a pending order at a
// typed price, with optional stop-loss and take-profit prices. It opens with the quote the chart last
// had and follows the symbol's quotes while open, so the prices it shows are those a market order
// fills at. It sends the order to the
// broker and closes with an accepted result once the broker has taken it; a refusal keeps it open
// with its inputs. Its texts are fixed, mixed Polish and English, whatever the app's language.
class NewOrderDialog final : public QDialog {
    Q_OBJECT
public:
    enum class Mode { market, pending };

    static constexpr double minVolume = 0.01;
    static constexpr double maxVolume = 100;
    static constexpr double volumeStep = 0.01;
    static constexpr std::array<double, 5> volumePresets = {0.01, 0.05, 0.1, 0.5, 1.0};

    NewOrderDialog(TradingApi &broker, QString symbol, std::optional<PriceTick> quote, QWidget *parent);
    ~NewOrderDialog() override;

    // Opens the dialog modal over the window of `context`; true when the broker accepted an order,
    // false when the dialog was closed without one.
    static QCoro::Task<bool> show(QWidget *context, TradingApi &broker, QString symbol, std::optional<PriceTick> quote);

    // A price or volume text read with "." as the only decimal point and blanks around it ignored;
    // none for anything else, an infinite or not-a-number reading included.
    static std::optional<double> readDecimal(const QString &text);
    // The volume on the 0.01 grid, so that steps never drift away from the chips' values.
    static double snapVolume(double volume);

    // What a volume chip does: the volume kept within 0.01 to 100 and on the 0.01 grid.
    void setVolume(double volume);

    Mode mode() const { return _mode; }
    OrderType pendingType() const { return _pendingType; }
    double volume() const { return _volume; }
    bool isPlacing() const { return _placing; }
    const std::optional<PriceTick> &quote() const { return _quote; }

private:
    void buildHeader();
    void buildQuoteChips();
    void buildModeToggle();
    void buildPendingSection();
    void buildVolumeSelector();
    void buildProtection();
    void buildActions();
    void refresh();
    void showQuote();
    // The middle part scrolls where the screen is lower than the whole dialog.
    void fitToScreen();

    void setMode(Mode mode);
    void setPendingType(OrderType type);
    void stepVolume(int direction);
    QCoro::Task<> placeOrder(std::optional<QString> side);
    void showError(const QString &text);

    TradingApi &_broker;
    const QString _symbol;
    std::optional<PriceTick> _quote;
    StreamSubscription _quoteSubscription;

    Mode _mode = Mode::market;
    OrderType _pendingType = OrderType::buyLimit;
    double _volume = minVolume;
    bool _placing = false;
    bool _closed = false;

    QPushButton *_marketHalf = nullptr;
    QPushButton *_pendingHalf = nullptr;
    QWidget *_pendingSection = nullptr;
    QList<QPushButton *> _typeChips;
    QLineEdit *_priceField = nullptr;
    QToolButton *_minus = nullptr;
    QToolButton *_plus = nullptr;
    QLabel *_volumeText = nullptr;
    QList<QPushButton *> _volumeChips;
    QAbstractButton *_slSwitch = nullptr;
    QLineEdit *_slField = nullptr;
    QAbstractButton *_tpSwitch = nullptr;
    QLineEdit *_tpField = nullptr;
    QStackedWidget *_actions = nullptr;
    QWidget *_marketButtons = nullptr;
    QPushButton *_placeButton = nullptr;
    QLabel *_placeLabel = nullptr;
    QWidget *_header = nullptr;
    QScrollArea *_scroll = nullptr;
    QVBoxLayout *_body = nullptr;
    QWidget *_quoteChips = nullptr;
    QLabel *_bidPrice = nullptr;
    QLabel *_askPrice = nullptr;
    QLabel *_sellPrice = nullptr;
    QLabel *_buyPrice = nullptr;
    QWidget *_progress = nullptr;
};

} // namespace trading_sandbox
