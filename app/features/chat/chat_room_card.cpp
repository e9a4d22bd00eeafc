#include "features/chat/chat_room_card.h"

#include "features/chat/watermarked_image.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {

constexpr int cardHeight = 68;
constexpr int tileSize = 44;
constexpr int markSize = 24;
constexpr int padding = 12;

QImage tintedMark(const QColor &accent, qreal ratio) {
    QImage mark = WatermarkedImage::whiteMark(markSize, ratio);
    QPainter tint(&mark);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(mark.rect(), accent);
    return mark;
}

} // namespace

ChatRoomCard::ChatRoomCard(ChatRoom room, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _room(std::move(room)), _onTap(std::move(onTap)), _accent(accentColor(channelType(_room.name))),
      _scaleAnimation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("chatRoomCard_") + _room.id);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(cardHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(_room.name);
    _scaleAnimation->setDuration(pressMs);
    _scaleAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(_scaleAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _scale = value.toReal();
        update();
    });
}

ChatRoomCard::Kind ChatRoomCard::channelType(const QString &roomName) {
    const QString name = roomName.toLower();
    if (name.contains(u"ogłoszenia") || name.contains(u"broadcast") || name == QStringLiteral("📢 kanał nadawczy"))
        return Kind::Broadcast;
    if (name.contains(u"dyskusja premium") || name.contains(u"premium discussion"))
        return Kind::PremiumDiscussion;
    if (name.contains(u"analizy") || name.contains(u"group analysis"))
        return Kind::GroupAnalysis;
    if (name.contains(u"dyskusja") || name.contains(u"free discussion"))
        return Kind::Discussion;
    return Kind::Other;
}

QColor ChatRoomCard::accentColor(Kind kind) {
    switch (kind) {
    case Kind::Broadcast:
        return OrvantaTheme::roomBroadcast;
    case Kind::PremiumDiscussion:
        return OrvantaTheme::roomPremium;
    case Kind::GroupAnalysis:
        return OrvantaTheme::roomAnalysis;
    case Kind::Discussion:
        return OrvantaTheme::roomDiscussion;
    case Kind::Other:
        break;
    }
    return OrvantaTheme::primary;
}

QSize ChatRoomCard::sizeHint() const {
    return {320, cardHeight};
}

void ChatRoomCard::setPressed(bool pressed) {
    if (_pressed == pressed)
        return;
    _pressed = pressed;
    _scaleAnimation->stop();
    _scaleAnimation->setStartValue(_scale);
    _scaleAnimation->setEndValue(pressed ? pressedScale : 1.0);
    _scaleAnimation->start();
}

void ChatRoomCard::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        setPressed(true);
    event->accept();
}

void ChatRoomCard::mouseReleaseEvent(QMouseEvent *event) {
    const bool tapped = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    setPressed(false);
    event->accept();
    // A light haptic tap would go here; desktops have none.
    if (tapped && _onTap)
        _onTap();
}

void ChatRoomCard::leaveEvent(QEvent *event) {
    // Leaving with the button held cancels the press; releasing elsewhere then taps nothing.
    setPressed(false);
    QWidget::leaveEvent(event);
}

void ChatRoomCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    p.translate(centre);
    p.scale(_scale, _scale);
    p.translate(-centre);

    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(card, 14, 14);
    p.fillPath(outline, OrvantaTheme::roomCardFill);
    p.setPen(QPen(OrvantaTheme::withAlpha(_accent, 64), 1));
    p.drawPath(outline);

    const QRectF tile(padding, (height() - tileSize) / 2.0, tileSize, tileSize);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 12, 12);
    p.fillPath(tilePath, OrvantaTheme::withAlpha(_accent, 31));
    p.setPen(QPen(OrvantaTheme::withAlpha(_accent, 51), 1));
    p.drawPath(tilePath);
    const QImage mark = tintedMark(_accent, devicePixelRatioF());
    const QSizeF markShown = QSizeF(mark.size()) / mark.devicePixelRatio();
    p.drawImage(QPointF(tile.center().x() - markShown.width() / 2, tile.center().y() - markShown.height() / 2), mark);

    const QRectF chevron(width() - padding - 24, (height() - 24) / 2.0, 24, 24);
    Icons::paint(p, QStringLiteral("chevron_right"), chevron, OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 77));

    QFont font = this->font();
    font.setPixelSize(16);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(OrvantaTheme::textPrimary);
    const QRectF text(tile.right() + 14, 0, chevron.left() - tile.right() - 22, height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(font).elidedText(_room.name, Qt::ElideRight, int(text.width())));
}
