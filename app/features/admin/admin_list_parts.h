#pragma once

#include <QColor>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

// Pieces the account and system screens of the back office share: the header's refresh button,
// the failed-load view with its retry button, framed cards and coloured badges.
namespace admin_parts {

QToolButton *refreshButton(const QString &name, const QString &tooltip, std::function<void()> onClick);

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

// A frame of the desk surface with a one-pixel border of `border`.
QWidget *cardFrame(const QString &name, const QColor &border, QWidget *parent);
void setCardBorder(QWidget *card, const QColor &border);

// A small rounded badge: the text in `colour` on that colour at 20 %.
QLabel *badge(const QString &text, const QColor &colour, QWidget *parent, const QString &name = {});

} // namespace admin_parts
