#pragma once

#include <QJsonObject>
#include <QString>

// One room of the chats table, as the chat keeps it.
struct ChatRoom {
    QString id;
    QString name;
    QString type; // "announcements", "public", "results", "trading_room" or "group"

    // Reads a chats row. The columns it does not keep must still be of their kind; a wrong kind or
    // a missing id, name, type or created_at throws std::invalid_argument.
    static ChatRoom fromMap(const QJsonObject &row);

    bool operator==(const ChatRoom &) const = default;
};
