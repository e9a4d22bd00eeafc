#pragma once

#include "features/market/impact_selector.h"
#include "features/market/macro_filters.h"

#include <QCoroTask>
#include <QDate>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

// Narrows the calendar to chosen currencies and impact levels. It offers the currencies that occur
// in the calendar's period and pops its route with the new filters (Apply), the empty filters
// (Clear) or nothing (Cancel, back). Saving the result is the calendar's.
class MacroCalendarFiltersScreen final : public QWidget {
    Q_OBJECT
public:
    // `day` is the calendar's day, none for the week and range forms (`weekMode`).
    MacroCalendarFiltersScreen(const MacroFilters &filters, std::optional<QDate> day, bool weekMode,
                               QWidget *parent = nullptr);

    const QStringList &selectedCurrencies() const { return _selectedCurrencies; }
    const ImpactSelection &selectedImpacts() const { return _selectedImpacts; }
    // None while the period's currencies are loading.
    const std::optional<QStringList> &available() const { return _available; }
    // The period's currencies could not be read: the card says so and the selection stands.
    bool availableFailed() const { return _availableFailed; }
    // The currencies shown by group, in the list's order (codes outside the table are not shown).
    QStringList shownCurrencies() const;
    QString summaryText() const;
    bool _isDefaultState() const { return _selectedCurrencies.isEmpty() && _selectedImpacts.isEmpty(); }
    bool _allCurrenciesSelected() const;
    bool _allImpactsSelected() const { return _selectedImpacts.size() == 3; }

    // The period's currencies have arrived (the load ends here).
    void setAvailable(const QStringList &codes);
    void setCurrencies(const QStringList &codes);
    void setImpacts(const ImpactSelection &levels);
    void _toggleAllCurrencies();
    void _toggleAllImpacts();
    void _applyFilters();
    void _clearAllFilters();
    void cancel();

    QPushButton *currencyToggleButton() const { return _currencyToggle; }

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> loadAvailable(std::optional<QDate> day, bool weekMode);
    void rebuild();
    QWidget *_buildSummarySection();
    QWidget *buildCurrencyCard();
    QWidget *buildBottomBar();

    QStringList _selectedCurrencies;
    ImpactSelection _selectedImpacts;
    std::optional<QStringList> _available;
    bool _availableFailed = false;
    QVBoxLayout *_listLayout = nullptr;
    QPushButton *_currencyToggle = nullptr;
    QLabel *_title = nullptr;
    QPushButton *_clear = nullptr;
    QPushButton *_cancel = nullptr;
    QPushButton *_apply = nullptr;
    bool _builtPolish = false;
};
