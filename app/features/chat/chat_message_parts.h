#pragma once

#include "features/chat/reaction_count.h"

#include "core/stream.h"

#include <QColor>
#include <QCoroTask>
#include <QFrame>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class NetworkImage;
class QLabel;
class QTimer;
class QVariantAnimation;

namespace supabase {
class SupabaseClient;
}

// What the message bubble and the grouped tile share: initials, badge colours, linked bodies,
// the avatar, the reaction chips and the swipe-to-reply frame with its press-and-hold.
namespace chat_parts {

// "?" for an empty name; the first letters of the first two words (runs of spaces count as one),
// or the first letter of a one-word name, upper-cased.
QString initials(const QString &name);

// The bubble colours the level by bands and has its own 30+ streak colour; the tile's level badge
// is always green.
QColor bubbleLevelColour(int level);
QColor bubbleStreakColour(int streak);
QColor tileLevelColour();
QColor tileStreakColour(int streak);

// One address found in a message: the text as written and where a tap goes.
struct Link {
    qsizetype start = 0;
    QString text;
    QUrl target;
};
// Web addresses (http://, https://, www.) and e-mail addresses; a final period stays outside.
QList<Link> findLinks(const QString &text);
// The message text escaped, then its addresses as links: no markup of a message reaches a label.
QString linkedHtml(const QString &text, const QColor &linkColour);
// Opens http, https and mailto addresses only; answers whether it did.
bool openLink(const QUrl &url);
// A message's body: 15 px, line height 1.5, its addresses as links that openLink() follows.
QLabel *linkedBody(const QString &text, QWidget *parent);

// A small chip: background the colour at 15 %, border at `borderAlpha`.
QLabel *badge(const QString &text, const QColor &colour, QWidget *parent, qreal borderAlpha = 0.3);

// A 40-px avatar circle on the avatar fill with a 2-px ring: solid green for traders, a gold sweep
// for everybody else; the picture, else the initials; the AI persona's robot in its green.
class ChatAvatar final : public QWidget {
    Q_OBJECT
public:
    enum class Ring { Trader, Member, Ai };
    ChatAvatar(const std::optional<QString> &avatarUrl, const QString &initials, Ring ring, QWidget *parent = nullptr);
    Ring ring() const { return _ring; }
    QString initialsText() const { return _initials; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ring _ring;
    QString _initials;
    NetworkImage *_image = nullptr;
};

// The reacted state a member's own taps assume until the live counts agree: a tap flips it at
// once; a toggle that succeeded lets go 500 ms later, one that failed at once; an entry the live
// data agrees with goes after the current frame.
class PendingReactions final : public QObject {
    Q_OBJECT
public:
    static constexpr int settleMs = 500;

    explicit PendingReactions(QObject *parent = nullptr) : QObject(parent) {}

    bool shownState(const QString &emoji, bool live) const { return _pending.value(emoji, live); }
    bool isPending(const QString &emoji) const { return _pending.contains(emoji); }
    void set(const QString &emoji, bool reacted);
    void toggleFinished(const QString &emoji, bool success);
    // Schedules dropping the entries that the live states now agree with.
    void reconcile(const QHash<QString, bool> &live);

Q_SIGNALS:
    void changed();

private:
    void drop(const QString &emoji);

    QHash<QString, bool> _pending;
};

// The reactions row of one message: the broadcast rooms' three fixed emojis, then the live ones
// in their order, each once. Live counts come from the repository while the row exists; chips
// that take taps toggle through it (the bubble), the others only show (the tile).
class ReactionChips final : public QWidget {
    Q_OBJECT
public:
    static const QStringList &broadcastDefaults();

    struct Options {
        QString messageId;
        QString roomId; // the room's one reactions feed serves the row; none: a feed of its own
        bool broadcastRoom = false;
        bool interactive = false;
        bool withInitialRead = false; // the tile reads the counts once before listening
        QString currentUserId;        // empty when signed out: matches nobody
    };
    ReactionChips(supabase::SupabaseClient *client, Options options, QWidget *parent = nullptr);

    // Shows a live list (the subscription does this; tests call it directly).
    void setLive(const QList<ReactionCount> &live);
    QStringList emojis() const;
    bool isReacted(const QString &emoji) const;
    int count(const QString &emoji) const;
    PendingReactions &pending() { return _pending; }
    // A tap on a chip: flips it and asks the back end.
    void toggle(const QString &emoji);
    // Replaces the back-end toggle (tests).
    void setToggler(std::function<QCoro::Task<bool>(QString)> toggler) { _toggler = std::move(toggler); }

private:
    void rebuild();
    QCoro::Task<> runToggle(QString emoji);

    supabase::SupabaseClient *_client;
    Options _options;
    QList<ReactionCount> _live;
    PendingReactions _pending;
    StreamSubscription _subscription;
    std::function<QCoro::Task<bool>(QString)> _toggler;
};

// Holds a message's drawing and lets it be swiped to reply: a drag to the right moves it (to
// the right for others' messages, to the left for own ones) up to 72 px, uncovering the reply
// marker; let go beyond 50 px it replies once the 300 ms marker run ends, else it snaps back.
// A press held without moving is the long press. Without a reply action nothing swipes.
class SwipeToReplyFrame final : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal maxOffset = 72;
    static constexpr qreal replyThreshold = 50;
    static constexpr int longPressMs = 500;
    // What a long press reports when the menu key or Shift+F10 asks for the options instead.
    static constexpr QPoint keyboardPoint{-1, -1};

    SwipeToReplyFrame(QWidget *content, bool isMe, std::function<void()> onReply, QWidget *parent = nullptr);

    // Called with where the press was held, in the frame's coordinates.
    // A right click and the keyboard (menu key, Shift+F10) open the same options.
    void setOnLongPress(std::function<void(QPoint)> onLongPress);
    qreal dragOffset() const { return _dragOffset; }
    QWidget *marker() const { return _marker; }
    QWidget *content() const { return _content; }

    // The gesture's steps, also driven by tests.
    void dragBy(qreal delta);
    void endDrag();
    void cancelDrag();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setOffset(qreal offset, bool animateToZero);
    void place();

    QWidget *_content;
    QWidget *_marker;
    bool _isMe;
    std::function<void()> _onReply;
    std::function<void(QPoint)> _onLongPress;
    qreal _dragOffset = 0;
    qreal _previousDragOffset = 0;
    qreal _shownOffset = 0;
    QVariantAnimation *_return;
    QTimer *_longPress;
    bool _pressed = false;
    bool _dragging = false;
    bool _replying = false;
    QPointF _pressAt;
    QPointF _lastAt;
};

// The rounded box of a bubble or a tile: own messages on the own fill with a cyan border, others'
// on the dark fill with a faint white one. A run of bubbles reads as one block: the top corners
// and border only on the first, the bottom ones only on the last, whose corner on the sender's
// side is 4 px.
class BubbleBox final : public QFrame {
public:
    BubbleBox(bool isMe, bool isFirst, bool isLast, QWidget *parent = nullptr);
    bool isMe() const { return _isMe; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _isMe;
    bool _isFirst;
    bool _isLast;
};

// The first line of a message or a group: avatar, flag, name, badges, and the time under them.
struct SenderHeader {
    std::optional<QString> avatarUrl;
    QString initials;
    ChatAvatar::Ring ring = ChatAvatar::Ring::Member;
    QString flag; // empty: none
    QString name;
    QList<QLabel *> badges; // made by badge(), owned by the header once built
    QString time;
    QString editedMark; // empty: none
};
QWidget *buildSenderHeader(const SenderHeader &header, QWidget *parent);

} // namespace chat_parts
