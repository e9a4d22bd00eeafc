#include "features/admin/admin_list_parts.h"

#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using Theme = OrvantaTheme;

namespace admin_parts {

QToolButton *refreshButton(const QString &name, const QString &tooltip, std::function<void()> onClick) {
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setIcon(Icons::icon(QStringLiteral("refresh"), Theme::primary, Theme::textDisabled));
    button->setIconSize({22, 22});
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; padding: 4px; }"));
    QObject::connect(button, &QToolButton::clicked, button, [onClick = std::move(onClick)] { onClick(); });
    return button;
}

ErrorView errorView(const QString &name, const QString &heading, const QString &retryLabel, QWidget *parent) {
    ErrorView view;
    view.widget = new QWidget(parent);
    view.widget->setObjectName(name);
    auto *column = new QVBoxLayout(view.widget);
    column->setSpacing(10);
    column->addStretch();
    column->addWidget(Icons::label(QStringLiteral("error_outline"), 64, Theme::error, view.widget), 0,
                      Qt::AlignHCenter);
    if (!heading.isEmpty()) {
        QLabel *title = plainLabel(heading, labelCss(Theme::deskTextBright, 18, 700), view.widget);
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
    }
    view.text = plainLabel({}, labelCss(Theme::deskTextGrey, 13), view.widget, name + QStringLiteral("Text"));
    view.text->setAlignment(Qt::AlignCenter);
    view.text->setWordWrap(true);
    view.text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(view.text);
    column->addSpacing(6);
    view.retry =
        filledButton(retryLabel, name + QStringLiteral("Retry"), Theme::primary, Theme::onPrimary, view.widget);
    column->addWidget(view.retry, 0, Qt::AlignHCenter);
    column->addStretch();
    return view;
}

QWidget *emptyView(const QString &name, const QString &icon, const QColor &iconColour, const QString &title,
                   const QString &line, QWidget *parent, QLabel **titleOut, QLabel **lineOut) {
    auto *view = new QWidget(parent);
    view->setObjectName(name);
    auto *column = new QVBoxLayout(view);
    column->setSpacing(8);
    column->addStretch();
    column->addWidget(Icons::label(icon, 64, iconColour, view), 0, Qt::AlignHCenter);
    QLabel *titleLabel =
        plainLabel(title, labelCss(Theme::deskTextBright, 18, 700), view, name + QStringLiteral("Title"));
    titleLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(titleLabel);
    QLabel *lineLabel = plainLabel(line, labelCss(Theme::deskTextGrey, 14), view, name + QStringLiteral("Line"));
    lineLabel->setAlignment(Qt::AlignCenter);
    lineLabel->setWordWrap(true);
    column->addWidget(lineLabel);
    column->addStretch();
    if (titleOut)
        *titleOut = titleLabel;
    if (lineOut)
        *lineOut = lineLabel;
    return view;
}

QPushButton *filledButton(const QString &text, const QString &name, const QColor &fill, const QColor &ink,
                          QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                                    " padding: 10px 18px; font-size: 14px; font-weight: 700; }"
                                    "QPushButton:hover { background: %3; }"
                                    "QPushButton:disabled { background: %4; color: %5; }")
                         .arg(Theme::rgba(fill), Theme::rgba(ink), Theme::rgba(fill, 0.85), Theme::rgba(fill, 0.4),
                              Theme::rgba(ink, 0.7)));
    return b;
}

QWidget *cardFrame(const QString &name, const QColor &border, QWidget *parent) {
    auto *frame = new QWidget(parent);
    frame->setObjectName(name);
    frame->setAttribute(Qt::WA_StyledBackground);
    setCardBorder(frame, border);
    return frame;
}

void setCardBorder(QWidget *card, const QColor &border) {
    card->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }")
                            .arg(card->objectName(), Theme::hex(Theme::deskSurface), Theme::rgba(border)));
}

QLabel *badge(const QString &text, const QColor &colour, QWidget *parent, const QString &name) {
    QLabel *label = plainLabel(text,
                               QStringLiteral("color: %1; background: %2; border-radius: 6px; padding: 3px 8px;"
                                              " font-size: 12px; font-weight: 700;")
                                   .arg(Theme::rgba(colour), Theme::rgba(colour, 0.2)),
                               parent, name);
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return label;
}

} // namespace admin_parts
