#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>

#include <optional>

// The thin client of the back end's daily-use streak procedures. Failures are logged; an update
// that fails gives none, a read that fails throws BackendError.
class UserStreakService final {
public:
    static UserStreakService &instance();

    QCoro::Task<std::optional<QJsonObject>> updateUserStreak(const QString &userId);
    // None while the member has no streak row yet.
    QCoro::Task<std::optional<QJsonObject>> getUserStreak(const QString &userId);
    // The ranking; throws BackendError when it cannot be read, so that a failure is never shown
    // as a ranking of nobody.
    QCoro::Task<QList<QJsonObject>> getTopStreakUsers(int limit);

private:
    UserStreakService() = default;
};
