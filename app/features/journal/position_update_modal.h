#pragma once

#include "features/journal/position_update.h"
#include "features/journal/trading_journal_service.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>

class DeskField;
class FormGroup;
class ToggleChips;
namespace journal_ui {
class BusyButton;
}

// The form that adds an in-trade note to an open trade: what happens with the position, the
// emotions felt (in the order chosen), a description of them and a screenshot address. It saves
// the note itself and ends its barrier dialog with the created PositionUpdate (a QVariant holding
// one); the cross ends it with nothing, and a failed save keeps it open with what was typed.
class PositionUpdateModal final : public QWidget {
    Q_OBJECT
public:
    // Built with the screen that opens it as parent, whose language it takes.
    explicit PositionUpdateModal(QString entryId, QWidget *parent = nullptr);
    ~PositionUpdateModal() override;

    // The twelve emotions in the language.
    static QStringList availableEmotions(bool polish);
    // The update data the service gets, keys in order.
    static TradingJournalService::Fields updateData(const QString &updateText, const QStringList &emotions,
                                                    const QString &emotionsDescription, const QString &screenshotUrl);

    QStringList selectedEmotions() const { return _selectedEmotions; }
    bool isSaving() const { return _isSaving; }
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void build();
    void toggleEmotion(const QString &emotion, bool chosen);
    QCoro::Task<> _saveUpdate();

    QString _entryId;
    bool _polish;
    bool _isSaving = false;
    // One form adds one update: every save of it sends this key.
    QString _writeKey = TradingJournalService::newWriteKey();
    FormGroup *_form;
    DeskField *_updateText = nullptr;
    DeskField *_emotionsDescription = nullptr;
    DeskField *_screenshotUrl = nullptr;
    ToggleChips *_emotions = nullptr;
    QStringList _selectedEmotions;
    journal_ui::BusyButton *_submit = nullptr;
    QWidget *_scrollContent = nullptr;
};
