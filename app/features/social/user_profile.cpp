#include "features/social/user_profile.h"

#include "core/iso_date_time.h"
#include "core/json_fields.h"

#include <QJsonArray>

using namespace json_fields;

namespace social {

namespace {

constexpr const char *record = "UserProfile";

const QStringList columns = {
    QStringLiteral("user_id"),    QStringLiteral("member_id"),   QStringLiteral("nickname"),
    QStringLiteral("bio"),        QStringLiteral("instruments"), QStringLiteral("sessions"),
    QStringLiteral("strategy"),   QStringLiteral("visibility"),  QStringLiteral("country_code"),
    QStringLiteral("updated_at"),
};

QStringList textList(const QJsonObject &row, const QString &key) {
    const QJsonValue v = row.value(key);
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isArray())
        wrongKind(key, "a list", record);
    QStringList list;
    const QJsonArray items = v.toArray();
    for (int i = 0; i < items.size(); ++i) {
        const QString item =
            anyAsText(QJsonObject{{QStringLiteral("v"), items.at(i)}}, QStringLiteral("v")).value_or(QString());
        if (!item.isEmpty())
            list.append(item);
    }
    return list;
}

void putIfSet(QJsonObject &map, const QString &key, const std::optional<QString> &value) {
    if (value)
        map.insert(key, *value);
}

} // namespace

UserProfile UserProfile::fromMap(const QJsonObject &row) {
    UserProfile p;
    p.userId = requiredText(row, QStringLiteral("user_id"), record);
    p.memberId = optionalText(row, QStringLiteral("member_id"), record);
    p.nickname = optionalText(row, QStringLiteral("nickname"), record);
    p.bio = optionalText(row, QStringLiteral("bio"), record);
    p.instruments = textList(row, QStringLiteral("instruments"));
    p.sessions = textList(row, QStringLiteral("sessions"));
    p.strategy = optionalText(row, QStringLiteral("strategy"), record);
    p.visibility = optionalFlag(row, QStringLiteral("visibility"), record).value_or(true);
    if (const auto code = optionalText(row, QStringLiteral("country_code"), record)) {
        const QString trimmed = code->trimmed();
        if (!trimmed.isEmpty())
            p.countryCode = trimmed;
    }
    if (const auto updated = anyAsText(row, QStringLiteral("updated_at")))
        p.updatedAt = parseIsoDateTime(*updated, ZonelessTime::Local);
    return p;
}

QJsonObject UserProfile::toUpsert() const {
    QJsonObject map{{QStringLiteral("user_id"), userId}};
    putIfSet(map, QStringLiteral("member_id"), memberId);
    putIfSet(map, QStringLiteral("nickname"), nickname);
    putIfSet(map, QStringLiteral("bio"), bio);
    map.insert(QStringLiteral("instruments"), QJsonArray::fromStringList(instruments));
    map.insert(QStringLiteral("sessions"), QJsonArray::fromStringList(sessions));
    putIfSet(map, QStringLiteral("strategy"), strategy);
    map.insert(QStringLiteral("visibility"), visibility);
    putIfSet(map, QStringLiteral("country_code"), countryCode);
    return map;
}

QJsonObject UserProfile::cacheForm(const QJsonObject &row) {
    QJsonObject map;
    for (const QString &column : columns) {
        const QJsonValue v = row.value(column);
        map.insert(column, v.isUndefined() ? QJsonValue(QJsonValue::Null) : v);
    }
    if (const auto updated = anyAsText(row, QStringLiteral("updated_at")))
        map.insert(QStringLiteral("updated_at"), *updated);
    return map;
}

} // namespace social
