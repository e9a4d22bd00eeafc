#include "features/chat/reaction_count.h"

#include "core/json_fields.h"

#include <QJsonArray>

#include <algorithm>

using namespace json_fields;

ReactionCount ReactionCount::fromMap(const QJsonObject &row) {
    constexpr const char *record = "ReactionCount";
    requiredText(row, QStringLiteral("message_id"), record);
    ReactionCount r;
    r.emoji = requiredText(row, QStringLiteral("emoji"), record);
    auto count = optionalInt(row, QStringLiteral("reaction_count"), record);
    if (!count)
        count = optionalInt(row, QStringLiteral("count"), record);
    r.count = count.value_or(0);
    const QJsonValue ids = row.value(QStringLiteral("user_ids"));
    if (!ids.isUndefined() && !ids.isNull()) {
        if (!ids.isArray())
            wrongKind(QStringLiteral("user_ids"), "a list", record);
        for (const QJsonValue &id : ids.toArray()) {
            if (!id.isString())
                wrongKind(QStringLiteral("user_ids"), "a list of texts", record);
            r.userIds.append(id.toString());
        }
    }
    return r;
}

QList<ReactionCount> ReactionCount::fromReactionRows(const QList<QJsonObject> &rows) {
    QList<ReactionCount> groups;
    for (const QJsonObject &row : rows) {
        const QString emoji = row.value(QStringLiteral("emoji")).toString();
        const QString userId = row.value(QStringLiteral("user_id")).toString();
        if (emoji.isEmpty() || userId.isEmpty())
            continue;
        auto it = std::find_if(groups.begin(), groups.end(), [&](const ReactionCount &g) { return g.emoji == emoji; });
        if (it == groups.end()) {
            groups.append(ReactionCount{emoji, 0, {}});
            it = groups.end() - 1;
        }
        it->userIds.append(userId);
        it->count = int(it->userIds.size());
    }
    return groups;
}
