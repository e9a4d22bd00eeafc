#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The reactions of one message under one emoji.
struct ReactionCount {
    QString emoji;
    int count = 0;
    QStringList userIds;

    bool hasUserReacted(const QString &userId) const { return userIds.contains(userId); }

    // Reads a chat_message_reaction_counts row: the count under "reaction_count", else "count",
    // else 0. A wrong kind throws std::invalid_argument.
    static ReactionCount fromMap(const QJsonObject &row);
    // Groups reaction rows (message_id, user_id, emoji) by emoji in the order emojis first appear;
    // rows without an emoji or a user are left out, and each row counts.
    static QList<ReactionCount> fromReactionRows(const QList<QJsonObject> &rows);

    bool operator==(const ReactionCount &) const = default;
};
