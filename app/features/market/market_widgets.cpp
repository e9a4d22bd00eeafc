#include "features/market/market_widgets.h"

#include "ui/icons.h"
#include "ui/orvanta_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace market_widgets {

QLabel *plainLabel(const QString &text, const QString &css, QWidget *parent, const char *name) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(OrvantaTheme::css(css));
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    return label;
}

QFrame *hairline(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("hairline"));
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(OrvantaTheme::css(QStringLiteral("QFrame#hairline { background: @deskBorder; }")));
    return line;
}

QToolButton *iconButton(const QString &icon, QWidget *parent, const char *name) {
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(Icons::icon(icon, OrvantaTheme::deskText));
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

CentredColumn fillCentredScroll(QScrollArea *scroll, int maxWidth, int left, int top, int right, int bottom) {
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("centred_page"));
    page->setStyleSheet(QStringLiteral("QWidget#centred_page { background: transparent; }"));
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(left, top, right, bottom);
    auto *column = new QWidget(page);
    column->setMaximumWidth(maxWidth);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(column, 1, Qt::AlignTop);
    scroll->setWidget(page);
    return {column, layout};
}

} // namespace market_widgets
