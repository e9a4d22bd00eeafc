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

// The newest generated trading plan of a member (by member id, not the back-end user id). Never
// throws and logs nothing: no row, a row of the wrong shape and any failure are all none.
class TradingPlanService final {
public:
    static QCoro::Task<std::optional<TradingPlanDto>> getUserTradingPlan(const QString &userId);
};
