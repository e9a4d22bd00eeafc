#include "desktop/workspace/workspace_widgets.h"

#include "services/timezone_service.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"

#include <QLabel>
#include <QMouseEvent>

namespace workspace {

TapFrame::TapFrame(const QString &name, std::function<void()> onTap, QWidget *parent)
    : QFrame(parent), _onTap(std::move(onTap)) {
    setObjectName(name);
    setCursor(Qt::PointingHandCursor);
}

void TapFrame::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        QMetaObject::invokeMethod(this, _onTap, Qt::QueuedConnection);
    QFrame::mouseReleaseEvent(event);
}

QLabel *text(const QString &value, const QColor &colour, int size, int weight, QWidget *parent, const QString &name) {
    return plainLabel(value, labelCss(colour, size, weight), parent, name);
}

QString tinted(const QColor &colour, qreal alpha) {
    return OrvantaTheme::rgba(colour, alpha);
}

QWidget *tintedChip(const QString &name, const QColor &colour) {
    auto *chip = new QWidget;
    chip->setObjectName(name);
    chip->setAttribute(Qt::WA_StyledBackground);
    chip->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; border: 1px solid %3; border-radius: 6px; }")
                            .arg(name, tinted(colour, 0.1), tinted(colour, 0.35)));
    return chip;
}

QDateTime shownTime(const QDateTime &instant) {
    return instant.timeSpec() == Qt::LocalTime ? instant : TimezoneService::toUserTimezone(instant);
}

} // namespace workspace
