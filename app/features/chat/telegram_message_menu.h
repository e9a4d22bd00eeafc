#pragma once

#include "features/chat/chat_message.h"

#include "toolkit/blurred_window_overlay.h"

#include <QHash>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

class QFrame;
class QVariantAnimation;

// The menu's actions beyond copy, edit, delete and reactions; each entry shows only when its
// action is given (and the menu's rules allow it).
struct TelegramMessageMenuExtras {
    std::function<void()> onReply;
    std::function<void()> onReport;
    std::function<void()> onBlock;
    std::function<void()> onAdminDelete;
    std::function<void()> onAdminBlock;
    // The message's row in global coordinates: the menu keeps to its width, beside the message.
    // Empty: the whole window.
    QRect row;
};

// The reactions the menu offers, in their order.
const QStringList &telegramMenuReactions();

// Where the menu goes in an area of `area` (the window): 0.7 of its width, at most half its height,
// 16 px from the left for another's message or from the right for one's own; its top 60 px above
// `pressY`, not higher than `safeTop` + 100, and lifted so that half the height fits above
// `safeBottom` + 50 from the bottom. The rectangle's height is the limit, not the content's.
QRect telegramMenuGeometry(QSize area, int pressY, bool isMe, int safeTop = 0, int safeBottom = 0);

// The pop-up menu of one chat message over the blurred window: the seven reactions, then the
// actions whose callbacks are given. It knows nothing about chats: every action is a callback.
class TelegramMessageMenu final : public BlurredWindowOverlay {
    Q_OBJECT
public:
    static constexpr int animationMs = 200;
    static constexpr int emojiMs = 300;
    // Actions that may open a dialog run this long after the menu has gone.
    static constexpr int actionDelayMs = 100;

    struct Actions {
        std::function<void()> onCopy;
        std::function<void()> onEdit;
        std::function<void()> onDelete;
        std::function<void(const QString &)> onReaction;
        TelegramMessageMenuExtras extras;
    };

    TelegramMessageMenu(QWidget *context, bool isAdmin, bool isMe, ChatMessage message, QPoint position,
                        Actions actions);

    const ChatMessage &message() const { return _message; }
    bool isMe() const { return _isMe; }
    bool isAdmin() const { return _isAdmin; }
    QFrame *panel() const { return _panel; }
    // The entries' names in order ("separator" for the line before the administrator's entries).
    QStringList entryNames() const;
    const QString &selectedEmoji() const { return _selectedEmoji; }

    // Runs the exit animation, then closes; `then` runs 100 ms after the menu has gone.
    void dismiss(std::function<void()> then = {});

protected:
    void paintOverBackdrop(QPainter &painter) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QFrame *buildEmojiRow();
    QFrame *buildActionList();
    void placePanel();
    void tapEmoji(const QString &emoji);
    void setProgress(qreal value);

    ChatMessage _message;
    bool _isAdmin;
    bool _isMe;
    QPoint _position;
    Actions _actions;
    QFrame *_panel = nullptr;
    QFrame *_list = nullptr;
    QVariantAnimation *_controller = nullptr;
    QHash<QString, QVariantAnimation *> _emojiControllers;
    QString _selectedEmoji;
    QPixmap _panelImage; // the panel drawn while it scales in or out
    bool _closing = false;
};

// Opens the menu of `message` over the window of `context`; `position` is the message's top-left
// corner (global). The menu deletes itself when it closes.
TelegramMessageMenu *showTelegramMessageMenu(QWidget *context, bool isAdmin, bool isMe, const ChatMessage &message,
                                             std::function<void()> onCopy, std::function<void()> onDelete,
                                             std::function<void()> onEdit,
                                             std::function<void(const QString &)> onReaction, QPoint position,
                                             TelegramMessageMenuExtras extras = {});
