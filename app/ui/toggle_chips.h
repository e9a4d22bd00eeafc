#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPushButton;

// A set of toggle chips that wrap onto further lines as the width requires. The chips only show
// what the owner says is chosen (setChosen); a tap reports the wish (toggled) and the owner decides,
// so that the order of choosing stays the owner's.
class ToggleChips final : public QWidget {
    Q_OBJECT
public:
    explicit ToggleChips(const QString &objectName, QWidget *parent = nullptr);

    // `labels` shows each option (the option itself where it has none).
    void setOptions(const QStringList &options, const QStringList &labels = {});
    QStringList options() const { return _options; }
    void setChosen(const QStringList &chosen);
    void setAccent(const QColor &accent);

    // The chip of an option (object name "<name>_<index>"), null for an unknown one.
    QPushButton *chip(const QString &option) const;
    bool isShownChosen(const QString &option) const;

Q_SIGNALS:
    // A tap on a chip: `chosen` is what it asks for (true on a chip not shown as chosen).
    void toggled(const QString &option, bool chosen);

private:
    void restyle();

    QStringList _options;
    QList<QPushButton *> _chips;
    QColor _accent;
};
