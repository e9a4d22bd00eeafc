#include "widgets/course_parts.h"

#include "ui/icons.h"
#include "ui/orvanta_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace course_parts {

QLabel *plainLabel(const QString &text, const QString &css, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(OrvantaTheme::css(css));
    return label;
}

TopBar topBar(QWidget *parent, const QString &objectName, const QString &iconName, std::function<void()> onBack) {
    auto *bar = new QWidget(parent);
    bar->setObjectName(objectName);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(OrvantaTheme::css(QStringLiteral("QWidget#%1 { background: @shellBackground;"
                                                        " border-bottom: 1px solid @deskBorder; }")
                                             .arg(objectName)));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 12, 24, 12);
    row->setSpacing(10);
    auto *back = new QPushButton(bar);
    back->setObjectName(QStringLiteral("back_button"));
    back->setFlat(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setIcon(Icons::icon(QStringLiteral("arrow_back"), OrvantaTheme::textPrimary));
    back->setIconSize(QSize(22, 22));
    back->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; padding: 4px; }"));
    QObject::connect(back, &QPushButton::clicked, bar, std::move(onBack));
    row->addWidget(back);
    auto *icon = new QLabel(bar);
    icon->setPixmap(Icons::pixmap(iconName, 22, OrvantaTheme::primary));
    row->addWidget(icon);
    return {bar, row, icon};
}

} // namespace course_parts
