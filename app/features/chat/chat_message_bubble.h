#pragma once

#include "features/chat/chat_message.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class TelegramMessageMenu;

namespace supabase {
class SupabaseClient;
}

namespace chat_parts {
class BubbleBox;
class ReactionChips;
class SwipeToReplyFrame;
} // namespace chat_parts

// One chat message as a bubble of the room's list or of a trading-room replay: the sender line on
// the first of a run, the reply quote, the linked body, the image, the live reaction chips, the
// swipe to reply and the press-and-hold. An event message is its meeting's card instead.
class ChatMessageBubble final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool isMe = false;
        std::optional<QString> chatId;                // none in the replays
        std::function<void()> onReply;                // none: no swipe, no reply option
        std::function<void(QString)> onReplyTap;      // brings the quoted message into view
        std::function<void(ChatMessage)> onLongPress; // in place of the message's own options
        bool isFirstInGroup = true;
        bool isLastInGroup = true;
        bool hideReplyQuote = false;
        bool quotesBlockedMember = false; // the quoted message is a blocked member's: neither name nor text
        bool isAiPersona = false;
        QString currentUserId;                      // empty when signed out
        supabase::SupabaseClient *client = nullptr; // the live reactions; none in tests
        QWidget *actionsHost = nullptr;             // the options' dialogs and snack bars; the window when none
    };

    ChatMessageBubble(ChatMessage message, Options options, QWidget *parent = nullptr);

    const ChatMessage &message() const { return _message; }
    bool isEventCard() const { return _message.isEventCard(); }
    chat_parts::SwipeToReplyFrame *swipeFrame() const { return _swipe; }
    chat_parts::ReactionChips *reactions() const { return _reactions; }
    QWidget *box() const;

    // The long press: the message menu with this bubble's options (copy, reply, reactions through
    // its chips, own edit and delete, report and block, the administrator's entries).
    TelegramMessageMenu *showMessageOptions();

    // The badges the sender line shows, by text, in order.
    QStringList badgeTexts() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildBubble();
    QWidget *buildReplyQuote(QWidget *parent);
    QWidget *buildImage(QWidget *parent);
    void openImage();
    // The bubble's widths follow the list's: 85 % for the box, 65 % for the image.
    void applyWidth(int width);

    ChatMessage _message;
    Options _options;
    chat_parts::BubbleBox *_box = nullptr;
    chat_parts::SwipeToReplyFrame *_swipe = nullptr;
    chat_parts::ReactionChips *_reactions = nullptr;
    QWidget *_image = nullptr;
};
