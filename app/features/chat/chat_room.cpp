#include "features/chat/chat_room.h"

#include "core/iso_date_time.h"
#include "core/json_fields.h"

#include <stdexcept>

using namespace json_fields;

ChatRoom ChatRoom::fromMap(const QJsonObject &row) {
    constexpr const char *record = "ChatRoom";
    ChatRoom room{requiredText(row, QStringLiteral("id"), record), requiredText(row, QStringLiteral("name"), record),
                  requiredText(row, QStringLiteral("type"), record)};
    optionalText(row, QStringLiteral("description"), record);
    optionalFlag(row, QStringLiteral("is_archived"), record);
    const QString created = requiredText(row, QStringLiteral("created_at"), record);
    if (!parseIsoDateTime(created, ZonelessTime::Local))
        throw std::invalid_argument("ChatRoom: \"created_at\" is not a date-time");
    optionalText(row, QStringLiteral("language"), record);
    optionalText(row, QStringLiteral("linked_chat_id"), record);
    return room;
}
