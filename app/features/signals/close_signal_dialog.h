#pragma once

#include "features/admin/trader_type.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

class DeskField;
class ProgressRing;
class QPushButton;
class QRadioButton;

// The administrator's dialog that closes one active signal: with a profit or a loss of a number
// of pips, or at break-even, through SignalsService::closeSignal. Only the back end's policies
// let a close through; a refused one closes the dialog with the service's message in a red snack
// bar. The trader is carried for the manager that opens it.
class CloseSignalDialog final : public QWidget {
    Q_OBJECT
public:
    // The kinds of close.
    static inline const QString profit = QStringLiteral("profit");
    static inline const QString loss = QStringLiteral("loss");
    static inline const QString breakeven = QStringLiteral("breakeven");

    CloseSignalDialog(QString signalId, QString symbol, TraderType trader, QWidget *parent = nullptr);

    // Opens the dialog over the window of `context`; true after a successful close, false after
    // Cancel, a failure or when the window goes away.
    static QCoro::Task<bool> open(QWidget *context, QString signalId, QString symbol, TraderType trader);

    // The leading part of `text` that reads as digits with at most one point.
    static QString filterPips(const QString &text);
    // The pips a close sends: the number for a profit, its negation for a loss, 0 at break-even.
    // Throws std::invalid_argument when the text of a profit or loss is no number.
    static double pipsFor(const QString &kind, const QString &trimmedText, const QString &notANumberMessage);

    const QString &kind() const { return _kind; }
    bool isBusy() const { return _busy; }
    TraderType trader() const { return _trader; }
    DeskField *pipsField() const { return _pips; }

    void chooseKind(const QString &kind);
    // The red button.
    QCoro::Task<> _closeSignal();

    QSize sizeHint() const override;

private:
    QWidget *buildChoice(const QString &kind, const QString &title, const QString &line, const QColor &colour);
    void refresh();
    void setBusy(bool busy);

    QString _signalId;
    QString _symbol;
    TraderType _trader;
    QString _kind = profit;
    bool _busy = false;

    QList<std::pair<QString, QRadioButton *>> _choices;
    DeskField *_pips = nullptr;
    QPushButton *_cancel = nullptr;
    QPushButton *_confirm = nullptr;
    ProgressRing *_ring = nullptr;
};
