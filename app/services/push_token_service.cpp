#include "services/push_token_service.h"

#include "core/log.h"

PushTokenService &PushTokenService::instance() {
    static PushTokenService service;
    return service;
}

QCoro::Task<bool> PushTokenService::updateLanguage(const QString &language) {
    Q_UNUSED(language)
    // Until registration exists the service is never initialised and holds no token, so every update is
    // skipped.
    Log::print(QStringLiteral("[PUSH] Service not initialized or no token, skipping language update"));
    co_return false;
}
