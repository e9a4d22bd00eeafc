#include "screens/edukacja_cards.h"

#include "features/masterclass/widgets/masterclass_widgets.h"
#include "screens/edukacja_parts.h"
#include "screens/edukacja_rules.h"
#include "ui/orvanta_theme.h"
#include "ui/painted_glow.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <memory>
#include <utility>

using masterclass_ui::iconLabel;
using masterclass_ui::plainLabel;

namespace edukacja_parts {

// ---- hub card ----------------------------------------------------------------------------------

HubCard::HubCard(Kind kind, const QColor &colour, QWidget *parent) : QFrame(parent), _kind(kind), _colour(colour) {
    setAttribute(Qt::WA_Hover);
    // The glow lies in the parent beside the card; a card drawn alone for a picture has none.
    if (parent)
        _glow = new GlowUnderlay(this, radius);
    setGlow(0);
}

void HubCard::setGlow(qreal v) {
    _v = v;
    QColor glow = _colour;
    glow.setAlphaF(0.3 * v);
    if (_glow)
        _glow->setLook({glow, 20, 5 * v});
    update();
}

void HubCard::setTappable(bool tappable) {
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void HubCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool step = _kind == Kind::Step;
    const qreal width = step ? 1 + _v : 1.5;
    QColor border = step ? OrvantaTheme::primary : _colour;
    border.setAlphaF(step ? 0.3 + 0.4 * _v : 0.4 + 0.3 * _v);
    const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    p.setPen(QPen(border, width));
    p.setBrush(underMouse() && onTap ? OrvantaTheme::deskRaised : OrvantaTheme::deskSurface);
    p.drawRoundedRect(box, radius, radius);
}

void HubCard::mouseReleaseEvent(QMouseEvent *event) {
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
        onTap();
}

// ---- adaptive grid -----------------------------------------------------------------------------

AdaptiveGrid::AdaptiveGrid(QWidget *parent) : QWidget(parent) {
    _grid = new QGridLayout(this);
    _grid->setContentsMargins(0, 0, 0, 0);
    _grid->setSpacing(12);
}

void AdaptiveGrid::addCard(QWidget *card) {
    _cards.append(card);
    arrange(_columns);
}

void AdaptiveGrid::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const int columns = edukacja_rules::gridColumns(width());
    if (columns != _columns)
        arrange(columns);
}

void AdaptiveGrid::arrange(int columns) {
    _columns = columns;
    for (QWidget *card : std::as_const(_cards))
        _grid->removeWidget(card);
    for (int c = 0; c < 2; ++c)
        _grid->setColumnStretch(c, c < columns ? 1 : 0);
    for (qsizetype i = 0; i < _cards.size(); ++i)
        _grid->addWidget(_cards[i], int(i / columns), int(i % columns));
}

// ---- blurred course card -----------------------------------------------------------------------

BlurredCourseCard::BlurredCourseCard(Builder build, const QString &badgeText, QWidget *parent)
    : QWidget(parent), _build(std::move(build)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *badge = new QFrame(this);
    badge->setObjectName(QStringLiteral("edu_soon_badge"));
    badge->setStyleSheet(
        QStringLiteral("QFrame#edu_soon_badge { background: %1; border: 1px solid %2;"
                       " border-radius: 14px; }")
            .arg(OrvantaTheme::rgba(OrvantaTheme::shellBackground, 0.9), OrvantaTheme::rgba(OrvantaTheme::amber, 0.8)));
    auto *row = new QHBoxLayout(badge);
    row->setContentsMargins(12, 6, 14, 6);
    row->setSpacing(6);
    row->addWidget(iconLabel(QStringLiteral("schedule"), 16, OrvantaTheme::amber, badge));
    row->addWidget(plainLabel(badgeText.toUpper(), css(OrvantaTheme::amber, 12, 700), badge));
    layout->addWidget(badge, 0, Qt::AlignCenter);
    render(360);
}

void BlurredCourseCard::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (width() != _renderedWidth && width() > 0)
        render(width());
}

void BlurredCourseCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.drawImage(QRectF(QPointF(0, 0), _image.deviceIndependentSize()), _image);
}

void BlurredCourseCard::render(int width) {
    _renderedWidth = width;
    std::unique_ptr<QWidget> source(_build());
    source->setAttribute(Qt::WA_DontShowOnScreen);
    source->setFixedWidth(width);
    source->show();
    source->adjustSize();
    QImage image = source->grab().toImage();
    _image = painted_glow::blurred(image, 3);
    QPainter p(&_image);
    p.fillRect(QRectF(QPointF(0, 0), _image.deviceIndependentSize()), OrvantaTheme::withAlpha(OrvantaTheme::shade, 77));
    p.end();
    setFixedHeight(int(_image.deviceIndependentSize().height()));
    update();
}

} // namespace edukacja_parts
