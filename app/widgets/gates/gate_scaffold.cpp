#include "widgets/gates/gate_scaffold.h"

#include "features/auth/account_form.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

GateScaffold::GateScaffold(Content content, QWidget *parent) : QWidget(parent), _content(std::move(content)) {
    setObjectName(QStringLiteral("gate_scaffold"));
    QVBoxLayout *column = account_form::centredColumn(this, 600);
    QWidget *host = column->parentWidget();
    column->addStretch();
    _logo = account_form::appLogo(host, 96);
    column->addWidget(_logo, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    if (_content.illustration) {
        _content.illustration->setParent(host);
        column->addWidget(_content.illustration, 0, Qt::AlignHCenter);
    }
    _title = account_form::titleLabel(QStringLiteral("gate_title"), host, 28);
    column->addWidget(_title);
    _message = account_form::greyLine(QStringLiteral("gate_message"), host);
    _message->setStyleSheet(_message->styleSheet() + u"font-size: 15px;");
    column->addWidget(_message);
    column->addSpacing(12);
    _primary = new QPushButton(host);
    _primary->setObjectName(QStringLiteral("gate_primary"));
    _primary->setFixedHeight(54);
    _primary->setCursor(Qt::PointingHandCursor);
    _primary->setStyleSheet(QStringLiteral("QPushButton { font-size: 16px; font-weight: 700; }"));
    column->addWidget(_primary);
    _secondary = new QPushButton(host);
    _secondary->setObjectName(QStringLiteral("gate_secondary"));
    _secondary->setFixedHeight(54);
    _secondary->setCursor(Qt::PointingHandCursor);
    _secondary->setProperty("kind", QStringLiteral("outlined"));
    _secondary->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border-color: %1; font-size: 16px; font-weight: 700; }")
            .arg(OrvantaTheme::hex(_content.secondaryColour)));
    column->addWidget(_secondary);
    column->addStretch();
    // The desktop has no haptic engine; the light feedback of a tap is the button's own press.
    connect(_primary, &QPushButton::clicked, this, [this] {
        if (_content.primaryAction)
            _content.primaryAction();
    });
    connect(_secondary, &QPushButton::clicked, this, [this] {
        if (_content.secondaryAction)
            _content.secondaryAction();
    });
    setTexts(_content.title, _content.message, _content.primaryLabel, _content.secondaryLabel);
}

void GateScaffold::setTexts(const QString &title, const QString &message, const QString &primary,
                            const QString &secondary) {
    _title->setText(title);
    _message->setText(message);
    _primary->setText(primary);
    _secondary->setText(secondary);
}
