#pragma once

#include "features/market/macro_event.h"

#include <QColor>
#include <QFrame>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <optional>

class QGraphicsOpacityEffect;
class QLabel;
class QVariantAnimation;

// The calendar's card of one event: its time in the user's zone with the impact marks, the name
// with the previous, forecast and actual badges, and the currency's flag and code. A tap opens the
// event page for a signed-in member and the profile gate for anyone else.
class MacroEventCard final : public QFrame {
    Q_OBJECT
public:
    static constexpr int height = 100;
    static constexpr int timeColumnWidth = 55;
    static constexpr int markSize = 14;

    explicit MacroEventCard(const MacroEvent &event, QWidget *parent = nullptr);
    ~MacroEventCard() override;

    const MacroEvent &event() const { return _event; }
    bool pulses() const { return _pulse != nullptr; }
    int impactMarks() const;
    // The three badge texts ("Prev: 2.0%") and the actual badge's colour; empty without badges.
    QStringList badgeTexts() const;
    QColor actualBadgeColor() const;

    // A figure that counts as none: blank, "-", "—", "Brak" or "no data" in any case.
    static bool isNoData(const QString &text);
    // The badge's value: the shown value, or "—" for a missing, blank or no-data field.
    static QString badgeValue(const std::optional<QString> &field, const QString &display);
    // Every character but digits, "." and "-" removed, then read as a decimal; "1,5%" gives 15.
    static std::optional<double> numberOf(const QString &text);
    // Above the forecast green, below red; a tie or no numeric forecast falls to the previous
    // value (equal or not numeric: blue); grey when the record has no forecast or no previous.
    static QColor actualColor(const MacroEvent &event, const QString &actualText);
    // The flag of a currency code of the fixed table (exact, case-sensitive), else a white flag.
    static QString flagFor(const QString &code);
    static int marksFor(const QString &impact);
    // The mark image; the product's logo asset, else our drawn mark.
    static QPixmap markPixmap();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void build();
    void _handleEventTap();

    MacroEvent _event;
    QGraphicsOpacityEffect *_fade = nullptr;
    QVariantAnimation *_entry = nullptr;
    QVariantAnimation *_pulse = nullptr;
    QList<QPointer<QLabel>> _badges;
    QPointer<QWidget> _marks;
    bool _builtPolish = false;
};
