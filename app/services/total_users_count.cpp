#include "services/total_users_count.h"

#include "supabase/supabase_client.h"

#include <QJsonArray>
#include <QJsonObject>

using supabase::SupabaseClient;

int TotalUsersCount::fromAnswer(const QJsonValue &answer) {
    if (answer.isDouble())
        return answer.toInt();
    if (answer.isArray() && !answer.toArray().isEmpty()) {
        const QJsonValue total = answer.toArray().first().toObject().value(QStringLiteral("total_count"));
        return total.isDouble() ? total.toInt() : 0;
    }
    return 0;
}

QCoro::Task<int> TotalUsersCount::fetch() {
    if (!SupabaseClient::isInitialized())
        co_return 0;
    try {
        const auto result = co_await SupabaseClient::instance().rpc(QStringLiteral("get_total_users_count")).execute();
        co_return fromAnswer(result.data);
    } catch (const std::exception &) {
    }
    try {
        const auto rows = co_await SupabaseClient::instance()
                              .from(QStringLiteral("users_auth"))
                              .select(QStringLiteral("id, deleted_at"))
                              .execute();
        // Row-level security shows a member their own row only: a count of that one row is no count
        // of the community ("1 users"), so it shows nothing.
        if (rows.rows().size() <= 1)
            co_return 0;
        int count = 0;
        for (const QJsonObject &row : rows.rows()) {
            const QJsonValue deletedAt = row.value(QStringLiteral("deleted_at"));
            count += deletedAt.isNull() || deletedAt.isUndefined() || deletedAt.toString().isEmpty() ? 1 : 0;
        }
        co_return count;
    } catch (const std::exception &) {
        co_return 0;
    }
}
