#pragma once

#include <QColor>
#include <QFrame>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

// The impact levels a calendar filter offers, in the order the chips show them.
enum class ImpactLevel { high, medium, low };

// "high", "medium", "low": the names a MacroFilters holds.
QString impactName(ImpactLevel level);
// A filter's impact name in any case; none for other names.
std::optional<ImpactLevel> impactFromName(const QString &name);
QString getImpactLabel(const QWidget *context, ImpactLevel level);
QColor impactColor(ImpactLevel level);
int impactRockets(ImpactLevel level);

using ImpactSelection = QList<ImpactLevel>;

// One level's chip: its label and rockets in the level's colour, bordered when selected.
class ImpactChip final : public QFrame {
    Q_OBJECT
public:
    ImpactChip(ImpactLevel level, bool selected, std::function<void()> onTap, QWidget *parent = nullptr);
    ImpactLevel level() const { return _level; }
    bool isSelected() const { return _selected; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ImpactLevel _level;
    bool _selected;
    std::function<void()> _onTap;
};

// The impact block of the filters screen: its title with the all-or-clear button and the three
// chips. It reports a new selection and never changes the one it was given.
class ImpactSelector final : public QWidget {
    Q_OBJECT
public:
    ImpactSelector(const ImpactSelection &selected, std::function<void(ImpactSelection)> onChanged,
                   std::function<void()> onToggleAll, bool allSelected, QWidget *parent = nullptr);

    QPushButton *toggleAllButton() const { return _toggleAll; }
    ImpactChip *chip(ImpactLevel level) const;

private:
    QPushButton *_toggleAll;
    QList<ImpactChip *> _chips;
};
