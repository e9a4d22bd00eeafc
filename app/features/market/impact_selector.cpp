/*
 * Turns the three impact levels into names, labels, colours and rocket counts, and builds the
 * filter block from them. The selector makes one chip per level and gives each a callback that
 * works out the next selection from the one passed in; the result goes to the caller through
 * onChanged. Chips and button take their look at construction and have no way to change it, so
 * showing a new selection means building a new selector.
 */
#include "features/market/impact_selector.h"

#include "l10n/s.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

// These strings serve three ends: the names in a filter, the look-up in impactFromName() and the
// object names of the chips. Changing one changes all of them, and it must stay in lower case or
// the look-up can no longer match it.
QString impactName(ImpactLevel level) {
    switch (level) {
    case ImpactLevel::high:
        return QStringLiteral("high");
    case ImpactLevel::medium:
        return QStringLiteral("medium");
    case ImpactLevel::low:
        return QStringLiteral("low");
    }
    // Reached only with a value that is none of the three levels; the result is then a null
    // string.
    return {};
}

// Lowers the given name and compares it with impactName() of each level, so "HIGH" gives high.
// Spaces are not trimmed: " high" matches nothing, and neither does an empty name.
std::optional<ImpactLevel> impactFromName(const QString &name) {
    const QString lower = name.toLower();
    for (ImpactLevel level : {ImpactLevel::high, ImpactLevel::medium, ImpactLevel::low})
        if (impactName(level) == lower)
            return level;
    return std::nullopt;
}

// The widget is passed to S::of() to find the strings to use, so the label is in the language that
// holds when this is called; it does not follow a later change.
QString getImpactLabel(const QWidget *context, ImpactLevel level) {
    const S &s = S::of(context);
    switch (level) {
    case ImpactLevel::high:
        return s.impactHigh();
    case ImpactLevel::medium:
        return s.impactMedium();
    case ImpactLevel::low:
        return s.impactLow();
    }
    return {};
}

QColor impactColor(ImpactLevel level) {
    switch (level) {
    case ImpactLevel::high:
        return OrvantaTheme::signalRed;
    case ImpactLevel::medium:
        return OrvantaTheme::orange;
    case ImpactLevel::low:
        return OrvantaTheme::deskAccent;
    }
    return {};
}

// Three rockets for high, two for medium and one for anything else.
int impactRockets(ImpactLevel level) {
    return level == ImpactLevel::high ? 3 : level == ImpactLevel::medium ? 2 : 1;
}

ImpactChip::ImpactChip(ImpactLevel level, bool selected, std::function<void()> onTap, QWidget *parent)
    : QFrame(parent), _level(level), _selected(selected), _onTap(std::move(onTap)) {
    // The name must be set before the style sheet, which reads it back through objectName() to
    // limit the border to the chip. The labels inside are QFrames too and turn their own borders
    // off.
    setObjectName(QStringLiteral("impact_chip_") + impactName(level));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_StyledBackground);
    const QColor colour = impactColor(level);
    setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                      .arg(objectName(), selected ? OrvantaTheme::rgba(colour, 0.14) : QStringLiteral("transparent"),
                           selected ? OrvantaTheme::hex(colour) : OrvantaTheme::rgba(OrvantaTheme::deskAccent, 0.25)));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(6);
    auto *label = new QLabel(getImpactLabel(this, level), this);
    label->setTextFormat(Qt::PlainText);
    // The label takes the level's colour only when selected, while the rockets below have it in
    // both states, so an unselected chip still shows its level.
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; font-weight: 600; border: none;")
                             .arg(OrvantaTheme::hex(selected ? colour : OrvantaTheme::deskText)));
    row->addWidget(label);
    for (int i = 0; i < impactRockets(level); ++i) {
        auto *rocket = new QLabel(this);
        rocket->setStyleSheet(QStringLiteral("border: none;"));
        rocket->setPixmap(Icons::pixmap(QStringLiteral("rocket_launch"), 16, colour));
        row->addWidget(rocket);
    }
}

// An empty callback is allowed and makes the chip do nothing. The call comes last, after the base
// class has handled the event.
void ImpactChip::mouseReleaseEvent(QMouseEvent *event) {
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && _onTap)
        _onTap();
}

// Both callbacks may be empty. allSelected only chooses the button's wording and is not checked
// against the selection, so the caller has to keep the two in agreement.
ImpactSelector::ImpactSelector(const ImpactSelection &selected, std::function<void(ImpactSelection)> onChanged,
                               std::function<void()> onToggleAll, bool allSelected, QWidget *parent)
    : QWidget(parent) {
    const S &s = S::of(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    auto *title = new QLabel(s.filterImpact(), this);
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(
        OrvantaTheme::css(QStringLiteral("color: @deskTextBright; font-size: 16px; font-weight: 700;")));
    head->addWidget(title, 1);
    _toggleAll = new QPushButton(allSelected ? s.clearFilters() : s.selectAll(), this);
    _toggleAll->setObjectName(QStringLiteral("impact_toggle_all"));
    _toggleAll->setFlat(true);
    _toggleAll->setCursor(Qt::PointingHandCursor);
    _toggleAll->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QPushButton { color: @deskAccent; border: none; font-weight: 600; padding: 4px 8px; }")));
    connect(_toggleAll, &QPushButton::clicked, this, [onToggleAll] {
        if (onToggleAll)
            onToggleAll();
    });
    head->addWidget(_toggleAll);
    column->addLayout(head);
    auto *chips = new QWidget(this);
    auto *flow = new FlowLayout(chips, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (ImpactLevel level : {ImpactLevel::high, ImpactLevel::medium, ImpactLevel::low}) {
        auto *chip = new ImpactChip(
            level, selected.contains(level),
            [selected, level, onChanged] {
                // Starts from a copy of the selection captured at construction, not from the last
                // one reported. With high selected, a tap on medium reports high and medium, and a
                // tap on high reports an empty list. If the same selector were kept, a following
                // tap on low would report high and low, without medium.
                ImpactSelection next = selected;
                if (next.contains(level))
                    next.removeAll(level);
                else
                    next.append(level);
                if (onChanged)
                    onChanged(next);
            },
            chips);
        flow->addWidget(chip);
        _chips.append(chip);
    }
    column->addWidget(chips);
}

// Finds the chip by its level, not by position. The constructor makes one for each level, so null
// comes back only for a value outside the three.
ImpactChip *ImpactSelector::chip(ImpactLevel level) const {
    for (ImpactChip *chip : _chips)
        if (chip->level() == level)
            return chip;
    return nullptr;
}
