#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>

#include <optional>

// The thin client of the back end's daily-use streak procedures. Never throws: failures are
// logged and give none or an empty list.
class UserStreakService final {
public:
    static UserStreakService &instance();

    QCoro::Task<std::optional<QJsonObject>> updateUserStreak(const QString &userId);
    QCoro::Task<std::optional<QJsonObject>> getUserStreak(const QString &userId);
    QCoro::Task<QList<QJsonObject>> getTopStreakUsers(int limit);

private:
    UserStreakService() = default;
};
