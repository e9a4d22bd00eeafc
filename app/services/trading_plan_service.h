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

// The newest generated trading plan of a member (by member id, not the back-end user id). Logs
// nothing: no row is none; a failed read or a row of the wrong shape throws BackendError.
class TradingPlanService final {
public:
    static QCoro::Task<std::optional<TradingPlanDto>> getUserTradingPlan(const QString &userId);
};
