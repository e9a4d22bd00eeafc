#pragma once

#include "features/journal/trading_journal_service.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class CollapsibleSection;
class DeskField;
class FormGroup;
class QCheckBox;
class QPushButton;
namespace journal_ui {
class BusyButton;
}

// The form that closes an open trade: its result, how the member feels after it and a short
// self-evaluation. It starts empty, talks to no back end, and ends its barrier dialog with the
// close payload (a QVariant holding TradingJournalService::Fields, 17 keys in order) when its
// button passes the checks; the cross ends it with nothing.
class CloseTradeModal final : public QWidget {
    Q_OBJECT
public:
    using Payload = TradingJournalService::Fields;

    // Built with the screen that opens it as parent, whose language it takes.
    explicit CloseTradeModal(QWidget *parent = nullptr);
    ~CloseTradeModal() override;

    // The check of the three number fields; its messages follow the language.
    static std::optional<QString> numberCheck(const std::optional<QString> &text, bool polish);
    // "TP HIT", "SL HIT", "BE" and the premature close in the language.
    static QStringList exitReasons(bool polish);
    // The Polish words a group ("positive", "neutral", "negative") stands for, in both languages.
    static QStringList emotionWords(const QString &group);

    QString chosenGroup() const { return _emotionGroup.value_or(QString()); }
    QSize sizeHint() const override;

private:
    void build();
    QWidget *buildResults();
    QWidget *buildEmotions();
    QWidget *buildEvaluation();
    void chooseGroup(const QString &group);
    void _closeTrade();
    Payload payload() const;

    bool _polish;
    FormGroup *_form;
    bool _isLoading = false;
    DeskField *_closePrice = nullptr;
    DeskField *_exitReason = nullptr;
    DeskField *_resultPips = nullptr;
    DeskField *_netPnl = nullptr;
    DeskField *_emotionsDescription = nullptr;
    DeskField *_screenshotUrl = nullptr;
    QString _finalThoughts; // no field edits it
    DeskField *_wouldTakeAgain = nullptr;
    std::optional<QString> _emotionGroup;
    QList<QPushButton *> _groupTiles;
    QCheckBox *_followedPlan = nullptr;
    QCheckBox *_followedMoneyManagement = nullptr;
    CollapsibleSection *_noteSection = nullptr;
    journal_ui::BusyButton *_submit = nullptr;
    QWidget *_scrollContent = nullptr;
};
