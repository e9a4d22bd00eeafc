#pragma once

#include "features/journal/trading_journal_service.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class CollapsibleSection;
class DeskField;
class FormGroup;
class QPushButton;
class ToggleChips;
namespace journal_ui {
class BusyButton;
}

// The form in which the member records a new trade for one day: instrument, direction, size,
// order type, the three prices, the setup with its rating and timeframes, and an optional
// screenshot address. Checks run only when the member saves; a saved trade replaces the form by
// its detail, so that going back from there leads to the page below the form.
class JournalEntryScreen final : public QWidget {
    Q_OBJECT
public:
    // Only the calendar date of `selectedDate` is used.
    explicit JournalEntryScreen(QDateTime selectedDate, QWidget *parent = nullptr);
    ~JournalEntryScreen() override;

    static const QStringList &timeframes();
    static const QStringList &setupRatings();

    // The new-entry payload from what the form holds now, keys in order.
    TradingJournalService::Fields payload() const;
    std::optional<QString> setupRating() const { return _setupRating; }
    QStringList selectedTimeframes() const { return _selectedTimeframes; }
    bool isSaving() const { return _isLoading; }

private:
    void build();
    QWidget *buildPositionParameters();
    QWidget *buildPriceLevels();
    QWidget *buildSetup();
    QWidget *_buildSetupRatingChip();
    QWidget *_buildTimeframesSection();
    QWidget *_buildCollapsibleScreenshotSection();
    void refreshRating();
    void toggleTimeframe(const QString &timeframe, bool chosen);
    QCoro::Task<> _showSetupRatingDialog();
    QCoro::Task<> _saveEntry();

    QDateTime _selectedDate;
    bool _polish;
    bool _isLoading = false;
    // One form makes one entry: every save of it sends this key.
    QString _writeKey = TradingJournalService::newWriteKey();
    FormGroup *_form;
    DeskField *_instrument = nullptr;
    DeskField *_tradeType = nullptr;
    DeskField *_positionSize = nullptr;
    DeskField *_orderType = nullptr;
    DeskField *_entryPrice = nullptr;
    DeskField *_takeProfit = nullptr;
    DeskField *_stopLoss = nullptr;
    DeskField *_setupDescription = nullptr;
    DeskField *_screenshotUrl = nullptr;
    std::optional<QString> _setupRating;
    QPushButton *_ratingBox = nullptr;
    ToggleChips *_timeframes = nullptr;
    QStringList _selectedTimeframes;
    CollapsibleSection *_screenshotSection = nullptr;
    journal_ui::BusyButton *_submit = nullptr;
};
