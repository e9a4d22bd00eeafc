#pragma once

#include <QString>
#include <QWidget>

class QBoxLayout;
class QFrame;

namespace profile_rules {
struct Texts;
} // namespace profile_rules

// The blocks the profile screen lays out with: headings, cards, dividers, the row that
// stacks where it is too narrow, and the dialog that guards unsaved edits.
namespace profile_parts {

// The style of a heading over a set of choices.
QString headingCss();
// A raised card with rounded corners.
QFrame *card(const QString &objectName, QWidget *parent);
// A one-pixel line between the rows of a card.
QWidget *divider(QWidget *parent);

// Two parts side by side, or the second under the first where the row is too narrow for both (the
// smallest window), so that the page scrolls down instead of sideways.
class WrappingRow final : public QWidget {
public:
    WrappingRow(QWidget *first, QWidget *second, int spacing, QWidget *parent, int firstStretch = 1,
                int secondStretch = 0);
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *_first;
    QWidget *_second;
    QBoxLayout *_layout;
};

// The answers of the leave dialog; a dismissal beside it answers neither.
enum class LeaveChoice { Discard = 1, Save = 2 };
// The dialog that asks whether to discard or save unsaved edits; its buttons close it with their
// choice.
QFrame *leaveDialog(const profile_rules::Texts &texts);

} // namespace profile_parts
