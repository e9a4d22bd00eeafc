#include "features/masterclass/widgets/masterclass_widgets.h"

#include "toolkit/navigator.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "widgets/clamped_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>

namespace masterclass_ui {

QLabel *plainLabel(const QString &text, const QString &css, QWidget *parent, const char *name) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(css);
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    return label;
}

QLabel *iconLabel(const QString &name, int size, const QColor &colour, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setPixmap(Icons::pixmap(name, size, colour));
    label->setFixedSize(size, size);
    label->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    return label;
}

QString white(qreal alpha) {
    return OrvantaTheme::rgba(OrvantaTheme::textPrimary, alpha);
}

QLabel *pillLabel(const QString &text, const QColor &colour, QWidget *parent, const char *name) {
    QLabel *pill = plainLabel(
        text,
        QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 10px;"
                       " padding: 3px 10px; font-size: 12px; font-weight: 700;")
            .arg(OrvantaTheme::hex(colour), OrvantaTheme::rgba(colour, 0.15), OrvantaTheme::rgba(colour, 0.3)),
        parent, name);
    pill->setWordWrap(false);
    return pill;
}

QWidget *backButton(QWidget *screen, QWidget *parent) {
    auto *back = new QPushButton(parent);
    back->setObjectName(QStringLiteral("masterclass_back"));
    back->setFlat(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setIcon(Icons::icon(QStringLiteral("arrow_back"), OrvantaTheme::textPrimary));
    back->setIconSize(QSize(22, 22));
    back->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; padding: 6px; }"));
    QObject::connect(back, &QPushButton::clicked, screen, [screen] {
        if (Navigator *navigator = Navigator::maybeOf(screen))
            navigator->pop();
    });
    return back;
}

QWidget *statLabel(const QString &icon, const QString &text, const QColor &colour, QWidget *parent) {
    auto *stat = new QWidget(parent);
    auto *row = new QHBoxLayout(stat);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(iconLabel(icon, 14, colour, stat));
    QLabel *label =
        plainLabel(text, QStringLiteral("color: %1; font-size: 12px; border: none;").arg(OrvantaTheme::rgba(colour)),
                   stat, "stat");
    label->setWordWrap(false);
    row->addWidget(label);
    return stat;
}

QWidget *screenHeader(QWidget *screen, const QString &icon, const QColor &iconColour, const QString &title,
                      const QColor &pillColour, QLabel **pill) {
    auto *header = new QWidget(screen);
    header->setObjectName(QStringLiteral("masterclass_header"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("QWidget#masterclass_header { background: %1; }")
                              .arg(OrvantaTheme::hex(OrvantaTheme::deskSurface)));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 20, 12);
    row->setSpacing(12);
    QWidget *back = backButton(screen, header);
    row->addWidget(back);
    row->addWidget(iconLabel(icon, 24, iconColour, header));
    auto *titleLabel = new ClampedLabel(1, header);
    titleLabel->setObjectName(QStringLiteral("masterclass_title"));
    titleLabel->setFullText(title);
    titleLabel->setStyleSheet(QStringLiteral("color: white; font-size: 18px; font-weight: 700;"));
    row->addWidget(titleLabel, 1);
    *pill = pillLabel(QString(), pillColour, header, "header_pill");
    row->addWidget(*pill);
    return header;
}

QScrollArea *scrollArea(QWidget *parent, const char *name) {
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(QString::fromLatin1(name));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette palette = scroll->viewport()->palette();
    palette.setColor(QPalette::Window, OrvantaTheme::shellBackground);
    palette.setColor(QPalette::Base, OrvantaTheme::shellBackground);
    scroll->viewport()->setPalette(palette);
    scroll->viewport()->setAutoFillBackground(true);
    return scroll;
}

void discard(QWidget *widget) {
    if (!widget)
        return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

void clearLayout(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            discard(w);
        else if (QLayout *inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

void TapCard::mouseReleaseEvent(QMouseEvent *event) {
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
        onTap();
}

ThinBar::ThinBar(const QColor &colour, int height, QWidget *parent) : QWidget(parent), _colour(colour) {
    setFixedHeight(height);
}

void ThinBar::setFraction(double fraction) {
    _fraction = qBound(0.0, fraction, 1.0);
    update();
}

void ThinBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal radius = height() / 2.0;
    painter.setBrush(OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 20));
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    if (_fraction > 0) {
        painter.setBrush(_colour);
        painter.drawRoundedRect(QRectF(0, 0, width() * _fraction, height()), radius, radius);
    }
}

} // namespace masterclass_ui
