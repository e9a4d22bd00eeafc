#include "services/trading_plan_service.h"

#include "core/iso_date_time.h"
#include "supabase/backend_error.h"
#include "supabase/supabase_client.h"

#include <stdexcept>

using supabase::Order;
using supabase::SupabaseClient;

namespace {

// The columns the read relies on hold text or nothing; anything else is a row it cannot use.
std::optional<QString> textOrNull(const QJsonObject &row, const QString &key) {
    const QJsonValue v = row.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        throw std::invalid_argument("trading plan: a column is not text");
    return v.toString();
}

} // namespace

QCoro::Task<std::optional<TradingPlanDto>> TradingPlanService::getUserTradingPlan(const QString &userId) {
    const QString id = userId;
    try {
        const auto result = co_await SupabaseClient::instance()
                                .from(QStringLiteral("trading_plan_answers"))
                                .select(QStringLiteral("*"))
                                .eq(QStringLiteral("user_id"), id)
                                .order(QStringLiteral("created_at"), Order::Desc)
                                .limit(1)
                                .maybeSingle()
                                .execute();
        const auto row = result.row();
        if (!row)
            co_return std::nullopt;
        textOrNull(*row, QStringLiteral("plan_text"));
        textOrNull(*row, QStringLiteral("updated_at"));
        TradingPlanDto plan;
        plan.id = textOrNull(*row, QStringLiteral("id")).value_or(QString());
        plan.generatedPlan = textOrNull(*row, QStringLiteral("generated_plan"));
        if (const auto created = textOrNull(*row, QStringLiteral("created_at")))
            plan.createdAt = parseIsoDateTime(*created, ZonelessTime::Local);
        co_return plan;
    } catch (const std::exception &) {
        // The account code logs it; a failure is no "no plan yet".
        throw supabase::BackendError::of(std::current_exception(), supabase::BackendError::Source::Database);
    }
}
