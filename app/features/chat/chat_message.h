#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// One chat message as the message view chat_messages_v gives it, also the form the room's local
// cache keeps. A value: every field is set when it is built.
struct ChatMessage {
    QString id; // "temp_" + local ms for the pending copy of a message being sent
    QString chatId;
    QString senderUserId;
    QString body; // possibly empty: the caption of an image message
    std::optional<QString> imageUrl;
    QString messageType = QStringLiteral("text"); // "text", "image", "mixed" or "event"
    QDateTime createdAt;
    std::optional<QDateTime> updatedAt;
    std::optional<QDateTime> editedAt;
    bool isEdited = false;
    std::optional<QString> senderAvatarUrl;
    std::optional<QString> senderDisplayName; // trimmed, none when blank
    int viewsCount = 0;
    std::optional<QJsonObject> metadata; // event cards
    std::optional<QString> replyToMessageId;
    std::optional<QString> replyToBody;
    std::optional<QString> replyToUserId;
    std::optional<QString> replyToSenderDisplayName;
    std::optional<QString> replyToImageUrl;
    std::optional<QString> replyToMessageType;
    std::optional<int> senderStreak;
    std::optional<int> senderLevel;
    std::optional<QString> senderCountryCode; // two upper-case letters
    std::optional<QString> replyToSenderCountryCode;
    bool isTranslated = false;
    std::optional<QString> originalContent;
    std::optional<QString> originalLanguage;
    std::optional<QString> sourceMessageId;
    bool isPending = false;

    // Reads a view row or a cached map. A value of the wrong kind (a numeric id, a text flag)
    // throws std::invalid_argument; only "body" and the country codes take any value. Times
    // without a zone are local wall-clock times.
    static ChatMessage fromMap(const QJsonObject &row);
    // The cached form; fromMap reads it back to an equal record (isPending false).
    QJsonObject toMap() const;

    bool isMine(const QString &userId) const { return senderUserId == userId; }
    bool hasImage() const { return imageUrl && !imageUrl->isEmpty(); }
    bool isImageOnly() const { return messageType == QLatin1String("image") && body.isEmpty(); }
    bool isEventCard() const { return messageType == QLatin1String("event") && metadata.has_value(); }

    // Instants compare as instants (QDateTime's rule); tests check the time kind on their own.
    bool operator==(const ChatMessage &) const = default;
};
