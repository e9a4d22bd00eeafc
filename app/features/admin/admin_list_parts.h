#pragma once

#include <QColor>
#include <QString>

#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

// Pieces the back-office screens share: the header's refresh button, icon buttons, the failed-load
// view with its retry button, framed cards, boxes and dialogs, fields, coloured badges and the
// list content a screen rebuilds on every render.
namespace admin_parts {

QToolButton *refreshButton(const QString &name, const QString &tooltip, std::function<void()> onClick);

// A borderless icon button whose tooltip is also its accessible name; hovering tints it in `colour`.
QToolButton *iconButton(const QString &name, const QString &icon, const QColor &colour, const QString &tip,
                        QWidget *parent, int iconSize = 20);

// An error icon, an optional heading, the failure text (object name `textName`) and a retry button
// (object name `retryName`).
struct ErrorView {
    QWidget *widget = nullptr;
    QLabel *text = nullptr;
    QPushButton *retry = nullptr;
};
ErrorView errorView(const QString &name, const QString &heading, const QString &retryLabel, QWidget *parent);

// An empty-state block: an icon over a title and a line.
QWidget *emptyView(const QString &name, const QString &icon, const QColor &iconColour, const QString &title,
                   const QString &line, QWidget *parent, QLabel **titleOut = nullptr, QLabel **lineOut = nullptr);

// A filled button with rounded corners.
QPushButton *filledButton(const QString &text, const QString &name, const QColor &fill, const QColor &ink,
                          QWidget *parent);

// A push button dressed by `css`.
QPushButton *styledButton(const QString &text, const QString &name, const QString &css, QWidget *parent);

// The outlined button that declines a confirmation dialog.
QPushButton *cancelButton(const QString &text, const QString &name, QWidget *parent);
// The orange send button of the push composers' confirmations.
QString sendButtonCss();
// The foot of a confirmation dialog: `cancel` and `confirm` to the right, each closing `dialog` with
// its answer (false, true).
void confirmButtons(QWidget *dialog, QVBoxLayout *column, QPushButton *cancel, QPushButton *confirm);

// A dialog's frame: the desk surface, the desk border and 16-pixel corners.
QWidget *dialogFrame(const QString &name, QWidget *parent);
// The column a dialog lays its content in: the dialogs' margins, `spacing` apart.
QVBoxLayout *dialogColumn(QWidget *dialog, int spacing);

// A raised box with a one-pixel border of `border`.
QFrame *raisedBox(const QString &name, QWidget *parent, const QColor &border, int radius = 14);

// A single-line field on the desk surface; its border takes `focus` while it has the focus.
QLineEdit *deskLineEdit(const QString &name, const QString &hint, const QColor &focus, QWidget *parent);

// A frame of the desk surface with a one-pixel border of `border`.
QWidget *cardFrame(const QString &name, const QColor &border, QWidget *parent);
void setCardBorder(QWidget *card, const QColor &border);

// A small rounded badge: the text in `colour` on that colour at 20 %.
QLabel *badge(const QString &text, const QColor &colour, QWidget *parent, const QString &name = {});

// Replaces `content` with a new empty widget named `name` and returns its column (no margins,
// `spacing` apart). The old content is hidden at once, so it never shows beside the new one, and
// deleted later. The caller places the new widget.
QVBoxLayout *freshContent(QWidget *&content, const QString &name, int spacing);

} // namespace admin_parts
