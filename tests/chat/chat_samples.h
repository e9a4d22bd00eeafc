#pragma once

// A message of the free Polish room as the widget tests draw it, and an action's scripted answer.

#include "features/chat/chat_message.h"
#include "features/chat/social_constants.h"

#include <QCoroTask>

#include <QDateTime>

namespace chat_testing {

inline ChatMessage sampleMessage(const QString &id, const QString &sender, const QString &displayName,
                                 const QString &body) {
    ChatMessage m;
    m.id = id;
    m.chatId = SocialConstants::freeRoomPl;
    m.senderUserId = sender;
    m.body = body;
    m.senderDisplayName = displayName;
    m.createdAt = QDateTime(QDate(2026, 3, 10), QTime(9, 41), Qt::UTC);
    return m;
}

inline QCoro::Task<bool> answer(bool ok) {
    co_return ok;
}

} // namespace chat_testing
