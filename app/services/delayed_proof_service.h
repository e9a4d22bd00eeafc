#pragma once

#include "features/chat/chat_message.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// The delayed replay of the trading rooms: for a slot ("velko", "brast", "orvanta") and a
// language, the messages of that room's chat that are at least a day old, a page at a time.
class DelayedProofService final {
public:
    DelayedProofService() = delete;

    static constexpr int delaySeconds = 86400;
    static constexpr int pageSize = 50;

    // The room of a slot in a language: "en" exactly picks the English room, every other code
    // (Polish, "EN") the Polish one; an unknown slot is "velko".
    static QString getRoomId(const QString &slotKey, const QString &languageCode);

    // At most a page of the room's messages created strictly before `beforeIso` (default: the
    // cut-off a day ago), newest first. Pass the oldest shown message's created_at to page back.
    // Catches nothing: a failed query, an answer that is not a list or a row that does not read
    // throws to the caller.
    static QCoro::Task<QList<ChatMessage>> fetchDelayedMessages(QString roomId,
                                                                std::optional<QString> beforeIso = std::nullopt);

    // Now minus the delay, in UTC, as ISO-8601 text with milliseconds.
    static QString _cutoffIso();
};
