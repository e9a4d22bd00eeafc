#pragma once

#include "features/chat/chat_message.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace supabase {
class SupabaseClient;
}

namespace chat_parts {
class SwipeToReplyFrame;
}

// A run of one sender's messages drawn as one bubble: the header (avatar, name, badges, the first
// message's time) on the first block only, then each message's text, image and read-only
// reaction chips. The whole tile swipes to reply to the newest message; holding a block opens
// that message's options.
class GroupedMessageTile final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString currentUserId;
        std::optional<QString> chatId;
        std::function<void(QString)> onSwipeReply;    // with the newest message's id
        // The held block's message and the block's top-left corner (global).
        std::function<void(ChatMessage, QPoint)> onLongPress;
        supabase::SupabaseClient *client = nullptr;
    };

    // `messages` oldest first, two or more.
    GroupedMessageTile(QList<ChatMessage> messages, Options options, QWidget *parent = nullptr);

    const QList<ChatMessage> &messages() const { return _messages; }
    bool isMe() const { return _isMe; }
    chat_parts::SwipeToReplyFrame *swipeFrame() const { return _swipe; }
    QList<QWidget *> blocks() const { return _blocks; }
    QStringList badgeTexts() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildBlock(const ChatMessage &message, bool isFirst, bool isLast, QWidget *parent);
    void applyWidth(int width);

    QList<ChatMessage> _messages;
    Options _options;
    bool _isMe = false;
    QWidget *_box = nullptr;
    chat_parts::SwipeToReplyFrame *_swipe = nullptr;
    QList<QWidget *> _blocks;
    QList<QWidget *> _images;
};
