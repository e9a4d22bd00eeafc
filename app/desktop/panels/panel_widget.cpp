#include "desktop/panels/panel_widget.h"

#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

PanelWidget::PanelWidget(const QString &title, QWidget *body, Options options, QWidget *parent)
    : QWidget(parent), _title(title), _body(body), _titleAction(std::move(options.titleAction)) {
    setObjectName(QStringLiteral("dashboard_panel"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("PanelWidget#dashboard_panel { background: %1; border: 1px solid %2; "
                                 "border-radius: %3px; }")
                      .arg(OrvantaTheme::hex(OrvantaTheme::deskSurface), OrvantaTheme::hex(OrvantaTheme::deskBorder))
                      .arg(radius));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    column->addWidget(_buildHeader(options.headerWidgets));

    auto *divider = new QWidget(this);
    divider->setObjectName(QStringLiteral("panel_divider"));
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(OrvantaTheme::hex(OrvantaTheme::deskBorder)));
    column->addWidget(divider);

    auto *bodyBox = new QWidget(this);
    auto *bodyLayout = new QVBoxLayout(bodyBox);
    const int padding = options.bodyPadding.value_or(defaultPadding);
    bodyLayout->setContentsMargins(padding, padding, padding, padding);
    bodyLayout->setSpacing(0);
    if (_body) {
        _body->setParent(bodyBox);
        bodyLayout->addWidget(_body);
    }
    column->addWidget(bodyBox);
    // Beside a taller panel the extra height goes below the body.
    column->addStretch(1);
}

QWidget *PanelWidget::_buildHeader(const QList<QWidget *> &headerWidgets) {
    auto *band = new QWidget(this);
    band->setObjectName(QStringLiteral("panel_header"));
    auto *row = new QHBoxLayout(band);
    row->setContentsMargins(14, 10, 12, 10);
    row->setSpacing(6);

    _titleButton = new QWidget(band);
    _titleButton->setObjectName(QStringLiteral("panel_title"));
    auto *titleRow = new QHBoxLayout(_titleButton);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(4);
    titleRow->addWidget(plainLabel(_title, labelCss(OrvantaTheme::deskTextGrey, 12, 600, 0.3), _titleButton,
                                   QStringLiteral("panel_title_text")));
    if (_titleAction) {
        titleRow->addWidget(
            Icons::label(QStringLiteral("arrow_forward_ios"), 10, OrvantaTheme::deskTextGrey, _titleButton));
        _titleButton->setCursor(Qt::PointingHandCursor);
        _titleButton->installEventFilter(this);
    }
    row->addWidget(_titleButton);
    row->addStretch(1);
    for (QWidget *widget : headerWidgets) {
        widget->setParent(band);
        row->addWidget(widget);
    }
    return band;
}

void PanelWidget::triggerTitleAction() {
    if (_titleAction)
        _titleAction();
}

bool PanelWidget::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _titleButton && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && _titleButton->rect().contains(mouse->position().toPoint())) {
            // The action may replace this panel (a rebuild): run it after the event is done.
            QMetaObject::invokeMethod(
                this, [this] { triggerTitleAction(); }, Qt::QueuedConnection);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
