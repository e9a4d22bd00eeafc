#include "services/trading_plan_service.h"

#include "core/log.h"
#include "supabase/supabase_client.h"

using supabase::Order;
using supabase::SupabaseClient;

QCoro::Task<std::optional<TradingPlanDto>> TradingPlanService::getUserTradingPlan(const QString &userId) {
    const QString id = userId;
    try {
        const auto result = co_await SupabaseClient::instance()
                                .from(QStringLiteral("trading_plan_answers"))
                                .select(QStringLiteral("*"))
                                .eq(QStringLiteral("user_id"), id)
                                .order(QStringLiteral("created_at"), Order::Desc)
                                .limit(1)
                                .execute();
        const auto row = result.row();
        if (!row || result.status > 399)
            co_return std::nullopt;
        TradingPlanDto plan;
        plan.id = row->value(QStringLiteral("id")).toVariant().toString();
        if (row->value(QStringLiteral("generated_plan")).isString())
            plan.generatedPlan = row->value(QStringLiteral("generated_plan")).toString();
        const QDateTime created =
            QDateTime::fromString(row->value(QStringLiteral("created_at")).toString(), Qt::ISODateWithMs);
        if (created.isValid())
            plan.createdAt = created;
        co_return plan;
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [TRADING_PLAN] Could not read the trading plan: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}
