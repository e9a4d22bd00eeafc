#pragma once

#include "core/stream.h"
#include "models/trading_sandbox/price_tick.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class DeferredRebuild;
class QLabel;

namespace trading_sandbox {

class TradingApi;

// The sandbox's Market tab: one row of bid, ask, change and spread per instrument, grouped by the
// catalogue's category. It follows every instrument's quotes from its creation to its end (the
// page keeps it alive while other tabs show); a tap on a row hands the symbol to the page. Its
// texts are the same in both languages.
class MarketWatchScreen final : public QWidget {
    Q_OBJECT
public:
    struct Category {
        QString name; // the catalogue's category, shown unchanged
        QString icon;
        QColor accent;
    };
    // In display order; an instrument of any other category is not shown.
    static const QList<Category> &categories();

    MarketWatchScreen(TradingApi &broker, std::function<void(const QString &)> onSymbolSelected,
                      QWidget *parent = nullptr);
    ~MarketWatchScreen() override;

    // The fixed price the change is measured against; 1 for a symbol outside the catalogue.
    static double referencePrice(const QString &symbol);
    // ask − bid in the instrument's unit: pips, dollars or points.
    static QString spreadText(const QString &symbol, double spread);
    // "+0.02%", "-0.33%", "0.00%" for exactly 0.
    static QString changeText(double change);

    std::optional<PriceTick> latestQuote(const QString &symbol) const;
    // In percent against the reference price; none before the symbol's first quote.
    std::optional<double> change(const QString &symbol) const;
    // The symbols shown, in display order.
    QStringList shownSymbols() const { return _shown; }

private:
    struct Row {
        QLabel *bid = nullptr;
        QLabel *ask = nullptr;
        QLabel *change = nullptr;
        QLabel *spread = nullptr;
    };

    void _subscribe();
    void _onQuote(const PriceTick &tick);

    void build();
    QWidget *buildCategory(const Category &category, const QStringList &symbols, QWidget *parent);
    QWidget *buildRow(const QString &symbol, QWidget *parent);
    void rebuild();

    TradingApi &_broker;
    std::function<void(const QString &)> _onSymbolSelected;
    QHash<QString, PriceTick> _latestQuotes;
    std::map<QString, StreamSubscription> _subscriptions;
    QHash<QString, double> _priceChanges;
    QHash<QString, double> _initialPrices;
    QStringList _shown;
    QHash<QString, Row> _rows;
    bool _disposed = false;
    std::unique_ptr<DeferredRebuild> _setState;
};

} // namespace trading_sandbox
