#include "features/chat/chat_message.h"

#include "core/iso_date_time.h"
#include "core/json_fields.h"

#include <stdexcept>

using namespace json_fields;

namespace {

constexpr const char *record = "ChatMessage";

QDateTime requiredTime(const QJsonObject &row, const QString &key) {
    const QString text = requiredText(row, key, record);
    const auto time = parseIsoDateTime(text, ZonelessTime::Local);
    if (!time)
        throw std::invalid_argument(
            QStringLiteral("ChatMessage: \"%1\" is not a date-time: %2").arg(key, text).toStdString());
    return *time;
}

std::optional<QDateTime> optionalTime(const QJsonObject &row, const QString &key) {
    if (!optionalText(row, key, record))
        return std::nullopt;
    return requiredTime(row, key);
}

std::optional<QString> countryCode(const QJsonObject &row, const QString &key) {
    const auto text = anyAsText(row, key);
    if (!text)
        return std::nullopt;
    const QString code = text->trimmed().toUpper();
    return code.size() == 2 ? std::optional(code) : std::nullopt;
}

QJsonValue orNull(const std::optional<QString> &value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

} // namespace

ChatMessage ChatMessage::fromMap(const QJsonObject &row) {
    ChatMessage m;
    m.id = requiredText(row, QStringLiteral("id"), record);
    m.chatId = requiredText(row, QStringLiteral("chat_id"), record);
    const auto sender = optionalText(row, QStringLiteral("sender_user_id"), record);
    m.senderUserId = sender ? *sender : requiredText(row, QStringLiteral("user_id"), record);
    const auto body = anyAsText(row, QStringLiteral("body"));
    m.body = body ? *body : anyAsText(row, QStringLiteral("content")).value_or(QString());
    m.imageUrl = optionalText(row, QStringLiteral("image_url"), record);
    m.messageType = optionalText(row, QStringLiteral("message_type"), record).value_or(QStringLiteral("text"));
    m.createdAt = requiredTime(row, QStringLiteral("created_at"));
    m.updatedAt = optionalTime(row, QStringLiteral("updated_at"));
    m.editedAt = optionalTime(row, QStringLiteral("edited_at"));
    m.isEdited = optionalFlag(row, QStringLiteral("is_edited"), record).value_or(false);
    m.senderAvatarUrl = optionalText(row, QStringLiteral("sender_avatar_url"), record);
    if (const auto name = optionalText(row, QStringLiteral("sender_display_name"), record)) {
        const QString trimmed = name->trimmed();
        if (!trimmed.isEmpty())
            m.senderDisplayName = trimmed;
    }
    m.viewsCount = optionalInt(row, QStringLiteral("views_count"), record).value_or(0);
    m.metadata = optionalMap(row, QStringLiteral("metadata"), record);
    m.replyToMessageId = optionalText(row, QStringLiteral("reply_to_message_id"), record);
    m.replyToBody = optionalText(row, QStringLiteral("reply_to_body"), record);
    m.replyToUserId = optionalText(row, QStringLiteral("reply_to_user_id"), record);
    m.replyToSenderDisplayName = optionalText(row, QStringLiteral("reply_to_sender_display_name"), record);
    m.replyToImageUrl = optionalText(row, QStringLiteral("reply_to_image_url"), record);
    m.replyToMessageType = optionalText(row, QStringLiteral("reply_to_message_type"), record);
    m.senderStreak = optionalInt(row, QStringLiteral("sender_streak"), record);
    m.senderLevel = optionalInt(row, QStringLiteral("sender_level"), record);
    m.senderCountryCode = countryCode(row, QStringLiteral("sender_country_code"));
    m.replyToSenderCountryCode = countryCode(row, QStringLiteral("reply_to_sender_country_code"));
    m.isTranslated = optionalFlag(row, QStringLiteral("is_translated"), record).value_or(false);
    m.originalContent = optionalText(row, QStringLiteral("original_content"), record);
    m.originalLanguage = optionalText(row, QStringLiteral("original_language"), record);
    m.sourceMessageId = optionalText(row, QStringLiteral("source_message_id"), record);
    return m;
}

QJsonObject ChatMessage::toMap() const {
    QJsonObject map;
    map.insert(QStringLiteral("id"), id);
    map.insert(QStringLiteral("chat_id"), chatId);
    map.insert(QStringLiteral("sender_user_id"), senderUserId);
    map.insert(QStringLiteral("body"), body);
    map.insert(QStringLiteral("image_url"), orNull(imageUrl));
    map.insert(QStringLiteral("message_type"), messageType);
    map.insert(QStringLiteral("created_at"), formatIsoDateTime(createdAt));
    if (updatedAt)
        map.insert(QStringLiteral("updated_at"), formatIsoDateTime(*updatedAt));
    if (editedAt)
        map.insert(QStringLiteral("edited_at"), formatIsoDateTime(*editedAt));
    map.insert(QStringLiteral("is_edited"), isEdited);
    map.insert(QStringLiteral("sender_avatar_url"), orNull(senderAvatarUrl));
    map.insert(QStringLiteral("sender_display_name"), orNull(senderDisplayName));
    map.insert(QStringLiteral("views_count"), viewsCount);
    if (metadata)
        map.insert(QStringLiteral("metadata"), *metadata);
    const std::pair<const char *, const std::optional<QString> *> replies[] = {
        {"reply_to_message_id", &replyToMessageId}, {"reply_to_body", &replyToBody},
        {"reply_to_user_id", &replyToUserId},       {"reply_to_sender_display_name", &replyToSenderDisplayName},
        {"reply_to_image_url", &replyToImageUrl},   {"reply_to_message_type", &replyToMessageType},
    };
    for (const auto &[key, value] : replies)
        if (*value)
            map.insert(QLatin1String(key), **value);
    if (senderStreak)
        map.insert(QStringLiteral("sender_streak"), *senderStreak);
    if (senderLevel)
        map.insert(QStringLiteral("sender_level"), *senderLevel);
    if (senderCountryCode)
        map.insert(QStringLiteral("sender_country_code"), *senderCountryCode);
    if (replyToSenderCountryCode)
        map.insert(QStringLiteral("reply_to_sender_country_code"), *replyToSenderCountryCode);
    map.insert(QStringLiteral("is_translated"), isTranslated);
    if (originalContent)
        map.insert(QStringLiteral("original_content"), *originalContent);
    if (originalLanguage)
        map.insert(QStringLiteral("original_language"), *originalLanguage);
    if (sourceMessageId)
        map.insert(QStringLiteral("source_message_id"), *sourceMessageId);
    return map;
}
