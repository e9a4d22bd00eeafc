#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// Writes one app_errors row per error so that administrators can see what went wrong on members'
// machines. Never fails towards its caller.
class ErrorLogger final {
public:
    static QCoro::Task<> logError(const QString &error, const QString &errorType, const QString &screenName,
                                  const std::optional<QString> &stackTrace = std::nullopt);
    static QCoro::Task<> logNetworkError(const QString &socketError, const QString &screenName);
    static QCoro::Task<> logAuthError(const QString &message);

private:
    static bool isSupabaseInitialized();
};
