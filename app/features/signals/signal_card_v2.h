#pragma once

#include "features/signals/signal.h"
#include "features/signals/take_profit_level.h"

#include <QColor>
#include <QFrame>
#include <QList>

#include <functional>
#include <optional>

class QVariantAnimation;
class QLabel;
class QPushButton;
class QVBoxLayout;

// How a signal card is made (SignalCardV2::fromSignal).
struct SignalCardOptions {
    bool isAdmin = false;
    std::optional<bool> isClosed; // default: the signal is not active
    std::function<void()> onDelete;
};

// One trade signal as a card: direction and symbol, publication (and closing) time in the user's
// zone, entry and stop loss, the take-profit levels as a checklist whose pending marks pulse, the
// chart, the analysis, the updates and a disclaimer. Closed cards show the result in the badge; an
// administrator's closed card offers deletion through the caller's callback.
//
// Frame texts follow the string table (S); the analysis and the updates follow the reader's
// language code. The levels are worked out once, when the card is made: a changed signal needs a
// new card. The card marks its signal viewed the first time it is shown.
class SignalCardV2 final : public QFrame {
    Q_OBJECT
public:
    using Options = SignalCardOptions;

    // The parent's locale decides the language, so the parent comes first.
    static SignalCardV2 *fromSignal(const Signal &signal, QWidget *parent, Options options = {});

    const Signal &signal() const { return _signal; }
    const QList<TakeProfitLevel> &levels() const { return _levels; }
    bool isClosed() const { return _isClosed; }
    bool isExpanded() const { return _expanded; }
    QColor accentColour() const;
    QPushButton *deleteButton() const { return _deleteButton; }
    // Repaints of the pending marks since the card was made (the pulse touches nothing else).
    int pulseRepaints() const;

    static QColor directionColour(const QString &type);
    static QColor _getResultColor(const std::optional<QString> &result);
    static QString resultBadgeText(const std::optional<QString> &result, bool polish);
    static QString _getTimezoneAbbreviation();
    // "dd.MM.yyyy – HH:mm" of a stored time, in the user's zone when it is UTC.
    static QString formatTime(const QDateTime &time, const QString &pattern);

    void setExpanded(bool expanded);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    SignalCardV2(const Signal &signal, QWidget *parent, Options options);
    void build();
    void buildHeader(QVBoxLayout *column);
    void buildTimes(QVBoxLayout *column);
    void buildValues(QVBoxLayout *column);
    void buildLevels(QVBoxLayout *column);
    void buildChart(QVBoxLayout *column);
    void buildAnalysis(QVBoxLayout *column);
    void buildUpdates(QVBoxLayout *column);
    void confirmDelete();
    void logDescription(const QString &language, const std::optional<QString> &chosen, const QString &cleaned) const;

    const Signal _signal;
    const QList<TakeProfitLevel> _levels;
    const bool _isClosed;
    const bool _isAdmin;
    const std::function<void()> _onDelete;
    bool _expanded = false;
    bool _markedViewed = false;
    QVariantAnimation *_spinnerController;
    QList<QWidget *> _pendingMarks;
    QWidget *_analysis = nullptr; // the clamped analysis text
    QPushButton *_toggle = nullptr;
    QPushButton *_deleteButton = nullptr;
};
