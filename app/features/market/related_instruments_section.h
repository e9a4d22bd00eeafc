#pragma once

#include <QFrame>
#include <QMargins>
#include <QString>

// The forex pairs, indices and commodities that usually move with an event's currency, drawn
// from the fixed catalogue (instrument_catalog.h). Reads nothing and changes nothing.
class RelatedInstrumentsSection final : public QWidget {
    Q_OBJECT
public:
    explicit RelatedInstrumentsSection(const QString &currency, QMargins insets = QMargins(16, 12, 16, 12),
                                       QWidget *parent = nullptr);

    QString currency() const { return _currency; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void build();

    QString _currency;
    QMargins _insets;
    QFrame *_card = nullptr;
    bool _builtPolish = false;
};
