#pragma once

#include "features/chat/chat_message.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// One change event of a room's realtime channel, with the message as re-read from the view.
struct RealtimeMessage {
    QJsonObject raw;                       // the change payload, its "eventType" set to "INSERT", "UPDATE" or "DELETE"
    std::optional<ChatMessage> newMessage; // inserted or updated
    std::optional<ChatMessage> oldMessage; // deleted

    // "INSERT", "UPDATE", "DELETE", or "unknown" when the payload names none.
    QString op() const;
};
