#pragma once

#include "features/chat/chat_message.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

class QFrame;
class QWidget;

// The actions of the message menu beyond copy, edit, delete and reactions; each entry shows only
// when its action is given (and the rules of showTelegramMessageMenu allow it).
struct TelegramMessageMenuExtras {
    std::function<void()> onReply;
    std::function<void()> onReport;
    std::function<void()> onBlock;
    std::function<void()> onModerate;
};

// The reactions the menu offers, in their order.
const QStringList &telegramMenuReactions();

// Opens the context menu of a message at `position` (global): a row of the seven reactions (a tap
// calls `onReaction` and closes the menu 100 ms later), then copy when `onCopy` is given; edit and
// delete for one's own message; reply when given; report and block only for another's message;
// moderation only for an administrator on another's message. Copy runs at once and closes the
// menu; edit and delete close it and run 100 ms later. Answers the open menu (it deletes itself
// when closed).
QFrame *showTelegramMessageMenu(QWidget *context, bool isAdmin, bool isOwnMessage, const ChatMessage &message,
                                std::function<void()> onCopy, std::function<void()> onDelete,
                                std::function<void()> onEdit, std::function<void(const QString &)> onReaction,
                                QPoint position, TelegramMessageMenuExtras extras = {});
