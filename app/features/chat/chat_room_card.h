#pragma once

#include "features/chat/chat_room.h"

#include <QColor>
#include <QWidget>

#include <functional>

class QVariantAnimation;

// One room of the social page's list: the brand mark tinted in the colour of the room's kind, the
// room's name and a chevron. A press shrinks the card a little; only a release over the card taps it.
class ChatRoomCard final : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Broadcast, PremiumDiscussion, GroupAnalysis, Discussion, Other };

    static constexpr qreal pressedScale = 0.98;
    static constexpr int pressMs = 100;

    ChatRoomCard(ChatRoom room, std::function<void()> onTap, QWidget *parent = nullptr);

    // By the lower-cased name, the first matching rule winning: "dyskusja premium" is tested
    // before "dyskusja".
    static Kind channelType(const QString &roomName);
    static QColor accentColor(Kind kind);

    const ChatRoom &room() const { return _room; }
    QColor accent() const { return _accent; }
    bool isPressed() const { return _pressed; }
    qreal scale() const { return _scale; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setPressed(bool pressed);

    ChatRoom _room;
    std::function<void()> _onTap;
    QColor _accent;
    bool _pressed = false;
    qreal _scale = 1.0;
    QVariantAnimation *_scaleAnimation;
};
