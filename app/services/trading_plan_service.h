#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>

// A member's trading plan as the account code reads it.
struct TradingPlanDto {
    QString id;
    std::optional<QString> generatedPlan;
    std::optional<QDateTime> createdAt;
};

// The trading plan answers of the journal. Never throws: a missing row or any failure is none.
class TradingPlanService final {
public:
    static QCoro::Task<std::optional<TradingPlanDto>> getUserTradingPlan(const QString &userId);
};
