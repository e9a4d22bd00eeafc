#include "features/social/invite.h"

#include <QDateTime>

#include <stdexcept>

namespace social {

namespace {

void requireText(const QJsonObject &row, const char *key) {
    if (!row.value(QLatin1String(key)).isString())
        throw std::invalid_argument(std::string("invite: ") + key + " is not text");
}

} // namespace

Invite Invite::fromMap(const QJsonObject &row) {
    requireText(row, "id");
    requireText(row, "sender_user_id");
    requireText(row, "receiver_user_id");
    requireText(row, "status");
    const QJsonValue avatar = row.value(QStringLiteral("sender_avatar_url"));
    if (!avatar.isString() && !avatar.isNull() && !avatar.isUndefined())
        throw std::invalid_argument("invite: sender_avatar_url is not text");
    requireText(row, "created_at");
    if (!QDateTime::fromString(row.value(QStringLiteral("created_at")).toString(), Qt::ISODateWithMs).isValid())
        throw std::invalid_argument("invite: created_at is not a date-time");
    return Invite{};
}

} // namespace social
