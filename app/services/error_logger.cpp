#include "services/error_logger.h"

#include "core/log.h"

bool ErrorLogger::isSupabaseInitialized() {
    // The back-end client is not part of the build yet; until it is, nothing is written.
    return false;
}

QCoro::Task<> ErrorLogger::logError(const QString &error, const QString &errorType, const QString &screenName,
                                    const std::optional<QString> &stackTrace) {
    Q_UNUSED(errorType);
    Q_UNUSED(stackTrace);
    if (!isSupabaseInitialized()) {
        Log::print(QStringLiteral("⚠️ [ERROR_LOGGER] Supabase not initialized, skipping DB log"));
        Log::print(QStringLiteral("   Error: ") + screenName + QStringLiteral(" - ") + error.left(100) +
                   QStringLiteral("..."));
        co_return;
    }
}

QCoro::Task<> ErrorLogger::logNetworkError(const QString &socketError, const QString &screenName) {
    co_await logError(socketError, QStringLiteral("network_error"), screenName);
}

QCoro::Task<> ErrorLogger::logAuthError(const QString &message) {
    co_await logError(message, QStringLiteral("auth_error"), QStringLiteral("LoginScreen"));
}
