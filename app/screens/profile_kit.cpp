#include "screens/profile_kit.h"

#include "features/auth/account_form.h"
#include "screens/profile_texts.h"
#include "toolkit/overlays.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

namespace profile_parts {

using Theme = OrvantaTheme;

QString headingCss() {
    return QStringLiteral("color: %1; font-size: 13px; font-weight: 600; background: transparent;")
        .arg(Theme::hex(Theme::textLabel));
}

QFrame *card(const QString &objectName, QWidget *parent) {
    auto *frame = new QFrame(parent);
    frame->setObjectName(objectName);
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }")
                             .arg(objectName, Theme::hex(Theme::deskRaised), Theme::hex(Theme::deskBorder)));
    return frame;
}

QWidget *divider(QWidget *parent) {
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::rgba(Theme::deskBorder, 0.7)));
    return line;
}

WrappingRow::WrappingRow(QWidget *first, QWidget *second, int spacing, QWidget *parent, int firstStretch,
                         int secondStretch)
    : QWidget(parent), _first(first), _second(second) {
    _layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(spacing);
    // The row's narrowest is the stacked form's; the width decides the form.
    _layout->setSizeConstraint(QLayout::SetNoConstraint);
    _layout->addWidget(first, firstStretch);
    _layout->addWidget(second, secondStretch);
}

QSize WrappingRow::minimumSizeHint() const {
    const QSize a = _first->minimumSizeHint();
    const QSize b = _second->minimumSizeHint();
    if (_layout->direction() == QBoxLayout::TopToBottom)
        return {std::max(a.width(), b.width()), a.height() + _layout->spacing() + b.height()};
    return {std::max(a.width(), b.width()), std::max(a.height(), b.height())};
}

void WrappingRow::resizeEvent(QResizeEvent *event) {
    const int sideBySide = _first->minimumSizeHint().width() + _layout->spacing() + _second->minimumSizeHint().width();
    const auto direction = event->size().width() < sideBySide ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (_layout->direction() != direction) {
        _layout->setDirection(direction);
        updateGeometry();
    }
    QWidget::resizeEvent(event);
}

QFrame *leaveDialog(const profile_rules::Texts &texts) {
    auto *dialog = new QFrame;
    dialog->setObjectName(QStringLiteral("profile_leave_dialog"));
    dialog->setStyleSheet(QStringLiteral("QFrame#profile_leave_dialog { background: %1; border: 1px solid %2; "
                                         "border-radius: 20px; }")
                              .arg(Theme::hex(Theme::deskRaised), Theme::hex(Theme::deskBorder)));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(14);
    layout->addWidget(account_form::iconBadge(QStringLiteral("edit"), Theme::amber, dialog, 56), 0, Qt::AlignHCenter);
    auto *title = plainLabel(
        {}, QStringLiteral("color: %1; font-size: 19px; font-weight: 700;").arg(Theme::hex(Theme::deskTextBright)),
        dialog, QStringLiteral("profile_leave_title"));
    title->setText(texts.unsavedTitle);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto *text = plainLabel({}, QStringLiteral("color: %1; font-size: 14px;").arg(Theme::hex(Theme::deskText)), dialog,
                            QStringLiteral("profile_leave_text"));
    text->setText(texts.unsavedText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto *discard = new QPushButton(texts.discard, dialog);
    discard->setObjectName(QStringLiteral("profile_leave_discard"));
    discard->setMinimumHeight(42);
    discard->setCursor(Qt::PointingHandCursor);
    discard->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2; "
                                          "border-radius: 12px; font-size: 14px; padding: 0 14px; min-height: 42px; }")
                               .arg(Theme::hex(Theme::error), Theme::rgba(Theme::error, 0.6)));
    QObject::connect(discard, &QPushButton::clicked, dialog,
                     [dialog] { closeBarrierDialog(dialog, int(LeaveChoice::Discard)); });
    auto *save = new QPushButton(texts.saveChanges, dialog);
    save->setObjectName(QStringLiteral("profile_leave_save"));
    save->setMinimumHeight(42);
    save->setCursor(Qt::PointingHandCursor);
    save->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 12px; "
                                       "font-size: 14px; font-weight: 700; padding: 0 14px; min-height: 42px; }")
                            .arg(Theme::hex(Theme::onPrimary), Theme::hex(Theme::primary)));
    QObject::connect(save, &QPushButton::clicked, dialog,
                     [dialog] { closeBarrierDialog(dialog, int(LeaveChoice::Save)); });
    buttons->addWidget(discard, 1);
    buttons->addWidget(save, 1);
    layout->addLayout(buttons);
    // The wrapped text needs the final width to know its height.
    dialog->setFixedWidth(420);
    dialog->ensurePolished();
    text->ensurePolished();
    text->setFixedHeight(text->heightForWidth(420 - 48));
    dialog->setFixedHeight(layout->totalSizeHint().height());
    return dialog;
}

} // namespace profile_parts
