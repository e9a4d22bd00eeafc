#include "ui/plain_label.h"

#include "ui/orvanta_theme.h"

#include <QLabel>

QLabel *plainLabel(const QString &text, const QString &css, QWidget *parent, const QString &name) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(css);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

QString labelCss(const QColor &colour, int size, int weight, qreal letterSpacing) {
    QString css = QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent;")
                      .arg(OrvantaTheme::rgba(colour), QString::number(size), QString::number(weight));
    if (letterSpacing != 0)
        css += QStringLiteral(" letter-spacing: %1px;").arg(letterSpacing);
    return css;
}
