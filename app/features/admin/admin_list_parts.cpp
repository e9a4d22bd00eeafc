/*
 * Builds the styled buttons, panels, input fields and placeholder views that admin screens put
 * together. The functions keep no state: they create widgets, give them object names and style
 * sheets, and return them for the caller to place, fill and mostly to connect. Ownership follows
 * Qt's parent rule, so a widget made without a parent belongs to the caller until a layout or
 * another parent takes it. Several frames use their object name as the style sheet selector, which
 * keeps the rule off their children and means the name has to be set and must work as a CSS id.
 */
#include "features/admin/admin_list_parts.h"

#include "toolkit/overlays.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using Theme = OrvantaTheme;

namespace admin_parts {

// Has no parent parameter, so the caller must put the button into a layout or give it a parent.
// `onClick` must hold a callable, because calling an empty std::function throws.
QToolButton *refreshButton(const QString &name, const QString &tooltip, std::function<void()> onClick) {
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setIcon(Icons::icon(QStringLiteral("refresh"), Theme::primary, Theme::textDisabled));
    button->setIconSize({22, 22});
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; padding: 4px; }"));
    // The button owns the moved callback and is also the connection's context, so both end with
    // it. Whatever the callback captures by pointer has to live at least as long as the button.
    QObject::connect(button, &QToolButton::clicked, button, [onClick = std::move(onClick)] { onClick(); });
    return button;
}

// Connects nothing; the caller attaches the click. The tip is also the accessible name, because a
// button with only an icon has no text for a screen reader.
QToolButton *iconButton(const QString &name, const QString &icon, const QColor &colour, const QString &tip,
                        QWidget *parent, int iconSize) {
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(Icons::icon(icon, colour));
    b->setIconSize({iconSize, iconSize});
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; padding: 4px; }"
                                    "QToolButton:hover { background: %1; border-radius: 8px; }")
                         .arg(Theme::rgba(colour, 0.12)));
    return b;
}

// Returns the view with its message label empty and its retry button unconnected; the caller sets
// `text` and connects `retry`. The parts take their names from `name`: "loadError" gives
// "loadErrorText" and "loadErrorRetry".
ErrorView errorView(const QString &name, const QString &heading, const QString &retryLabel, QWidget *parent) {
    ErrorView view;
    view.widget = new QWidget(parent);
    view.widget->setObjectName(name);
    auto *column = new QVBoxLayout(view.widget);
    column->setSpacing(10);
    // This stretch and the one at the end share the spare height, which keeps the block in the
    // middle.
    column->addStretch();
    column->addWidget(Icons::label(QStringLiteral("error_outline"), 64, Theme::error, view.widget), 0,
                      Qt::AlignHCenter);
    // Without a heading no label is created, so no empty line or extra spacing is left above the
    // message.
    if (!heading.isEmpty()) {
        QLabel *title = plainLabel(heading, labelCss(Theme::deskTextBright, 18, 700), view.widget);
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
    }
    view.text = plainLabel({}, labelCss(Theme::deskTextGrey, 13), view.widget, name + QStringLiteral("Text"));
    view.text->setAlignment(Qt::AlignCenter);
    view.text->setWordWrap(true);
    // Lets the user mark and copy the message with the mouse.
    view.text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(view.text);
    column->addSpacing(6);
    view.retry =
        filledButton(retryLabel, name + QStringLiteral("Retry"), Theme::primary, Theme::onPrimary, view.widget);
    column->addWidget(view.retry, 0, Qt::AlignHCenter);
    column->addStretch();
    return view;
}

// Both out pointers may be null. A caller that wants to change the title or the line later passes
// them and gets labels that belong to the view.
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

// Hover and disabled states are derived from the same two colours by opacity: the fill drops to
// 0.85 under the mouse and to 0.4 when disabled, with the ink at 0.7. A new colour pair therefore
// needs no further rules.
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

// Uses `css` as it is, so @ colour tokens must already have been resolved, as cancelButton() does
// with OrvantaTheme::css().
QPushButton *styledButton(const QString &text, const QString &name, const QString &css, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(css);
    return b;
}

// Gives only the look; closing the dialog is wired separately, for example by confirmButtons().
QPushButton *cancelButton(const QString &text, const QString &name, QWidget *parent) {
    return styledButton(text, name,
                        OrvantaTheme::css(QStringLiteral(
                            "QPushButton { background: transparent; color: @deskText; border: 1px solid @deskBorder;"
                            " border-radius: 10px; padding: 10px 18px; font-size: 14px; }")),
                        parent);
}

// Returns the sheet as text, so it can be given to styledButton() or set on an existing button. It
// has no hover or disabled rule, so those states look the same as the normal one.
QString sendButtonCss() {
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                          " padding: 10px 18px; font-size: 14px; font-weight: 700; }")
        .arg(OrvantaTheme::hex(OrvantaTheme::orange), OrvantaTheme::hex(OrvantaTheme::onPrimary));
}

// Closes the dialog with false for cancel and true for confirm. The dialog is the context of both
// connections, so they end with it and cannot call into a destroyed dialog.
void confirmButtons(QWidget *dialog, QVBoxLayout *column, QPushButton *cancel, QPushButton *confirm) {
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { closeBarrierDialog(dialog, false); });
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog] { closeBarrierDialog(dialog, true); });
    auto *buttons = new QHBoxLayout;
    // The leading stretch pushes both buttons to the right edge, with confirm last.
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
}

QWidget *dialogFrame(const QString &name, QWidget *parent) {
    auto *frame = new QWidget(parent);
    frame->setObjectName(name);
    // Makes a plain QWidget paint the background given in its style sheet. The rule below names
    // this object, since a bare QWidget rule would pass on to the widgets inside.
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }")
                             .arg(name, Theme::hex(Theme::deskSurface), Theme::hex(Theme::deskBorder)));
    return frame;
}

QVBoxLayout *dialogColumn(QWidget *dialog, int spacing) {
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 18);
    column->setSpacing(spacing);
    return column;
}

// The first arg() call fills %1 to %3 and leaves %4, which the second call replaces with the
// radius in pixels.
QFrame *raisedBox(const QString &name, QWidget *parent, const QColor &border, int radius) {
    auto *box = new QFrame(parent);
    box->setObjectName(name);
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                           .arg(name, Theme::hex(Theme::deskRaised), Theme::rgba(border))
                           .arg(radius));
    return box;
}

// `focus` colours the border only while the field has the keyboard focus; otherwise the border is
// the common desk colour.
QLineEdit *deskLineEdit(const QString &name, const QString &hint, const QColor &focus, QWidget *parent) {
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                                        " border-radius: 10px; padding: 10px 12px; font-size: 14px; }"
                                        "QLineEdit:focus { border-color: %4; }")
                             .arg(Theme::hex(Theme::deskSurface), Theme::hex(Theme::deskTextBright),
                                  Theme::hex(Theme::deskBorder), Theme::hex(focus)));
    return field;
}

// The object name must be set before setCardBorder() runs, because that function builds its
// selector from it.
QWidget *cardFrame(const QString &name, const QColor &border, QWidget *parent) {
    auto *frame = new QWidget(parent);
    frame->setObjectName(name);
    frame->setAttribute(Qt::WA_StyledBackground);
    setCardBorder(frame, border);
    return frame;
}

// Can be called again later to recolour a card. It replaces the whole style sheet, so rules added
// to the card by other means are lost, and a card renamed since needs another call for the
// selector to match.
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
    // Maximum keeps the badge from growing wider than its text and padding need, so a row with
    // spare width does not stretch the coloured background.
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return label;
}

// Replaces the widget behind `content` and returns the new one's column. The caller fills the
// column and must then add `content` to a layout, since it starts without a parent. A null
// `content`, as on the first call, simply skips the clean-up.
QVBoxLayout *freshContent(QWidget *&content, const QString &name, int spacing) {
    if (content) {
        // The old widget is hidden at once but deleted only when control is back in the event
        // loop. A rebuild may be started by a signal from a widget inside it, and deleting that
        // sender during its own signal would crash; without hide() the old and new content could
        // show together until then.
        content->hide();
        content->deleteLater();
    }
    content = new QWidget;
    content->setObjectName(name);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

} // namespace admin_parts
