#include "ui/toggle_chips.h"

#include "ui/flow_layout.h"
#include "ui/orvanta_theme.h"

#include <QPushButton>

using Theme = OrvantaTheme;

ToggleChips::ToggleChips(const QString &objectName, QWidget *parent) : QWidget(parent), _accent(Theme::deskAccent) {
    setObjectName(objectName);
    new FlowLayout(this, 8, 8);
    layout()->setContentsMargins(0, 0, 0, 0);
}

void ToggleChips::setOptions(const QStringList &options, const QStringList &labels) {
    qDeleteAll(_chips);
    _chips.clear();
    _options = options;
    for (qsizetype i = 0; i < options.size(); ++i) {
        auto *chip = new QPushButton(i < labels.size() ? labels.at(i) : options.at(i), this);
        chip->setObjectName(objectName() + u'_' + QString::number(i));
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        const QString option = options.at(i);
        connect(chip, &QPushButton::clicked, this, [this, chip, option] {
            // The owner's setChosen() decides what shows; undo Qt's own toggle meanwhile.
            const bool wanted = chip->isChecked();
            chip->setChecked(!wanted);
            Q_EMIT toggled(option, wanted);
        });
        layout()->addWidget(chip);
        _chips.append(chip);
    }
    restyle();
}

void ToggleChips::setChosen(const QStringList &chosen) {
    for (qsizetype i = 0; i < _chips.size(); ++i)
        _chips.at(i)->setChecked(chosen.contains(_options.at(i)));
}

void ToggleChips::setAccent(const QColor &accent) {
    _accent = accent;
    restyle();
}

QPushButton *ToggleChips::chip(const QString &option) const {
    const qsizetype index = _options.indexOf(option);
    return index < 0 ? nullptr : _chips.at(index);
}

bool ToggleChips::isShownChosen(const QString &option) const {
    const QPushButton *c = chip(option);
    return c && c->isChecked();
}

void ToggleChips::restyle() {
    setStyleSheet(Theme::css(QStringLiteral("QPushButton { background: @deskRaised; color: @deskText;"
                                            " border: 1px solid @deskBorder; border-radius: 14px;"
                                            " padding: 5px 12px; font-size: 13px; }"
                                            "QPushButton:hover { border-color: @deskTextGrey; }"
                                            "QPushButton:checked { background: %1; color: %2; border-color: %2;"
                                            " font-weight: 600; }"))
                      .arg(Theme::rgba(_accent, 0.18), Theme::hex(_accent)));
}
