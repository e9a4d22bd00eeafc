#include "ui/collapsible_section.h"

#include "ui/icons.h"
#include "ui/orvanta_theme.h"

#include <QPushButton>
#include <QVBoxLayout>

using Theme = OrvantaTheme;

CollapsibleSection::CollapsibleSection(const QString &objectName, const QString &title, QWidget *body, QWidget *parent)
    : QWidget(parent), _toggle(new QPushButton(title, this)), _body(body) {
    setObjectName(objectName);
    _toggle->setObjectName(objectName + QStringLiteral("_toggle"));
    _toggle->setCursor(Qt::PointingHandCursor);
    _toggle->setStyleSheet(Theme::css(QStringLiteral(
        "QPushButton { text-align: left; background: transparent; color: @deskAccent; border: 1px dashed @deskBorder;"
        " border-radius: 8px; padding: 8px 12px; font-size: 13px; font-weight: 600; }"
        "QPushButton:hover { border-color: @deskAccent; }")));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(_toggle);
    body->setParent(this);
    layout->addWidget(body);
    connect(_toggle, &QPushButton::clicked, this, [this] { setOpen(!_open); });
    refresh();
}

void CollapsibleSection::setOpen(bool open) {
    if (_open == open)
        return;
    _open = open;
    refresh();
    Q_EMIT openChanged(open);
}

void CollapsibleSection::setTitle(const QString &title) {
    _toggle->setText(title);
}

void CollapsibleSection::refresh() {
    _toggle->setIcon(Icons::icon(_open ? QStringLiteral("remove") : QStringLiteral("add"), Theme::deskAccent));
    _body->setVisible(_open);
}
