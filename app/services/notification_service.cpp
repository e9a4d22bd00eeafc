#include "services/notification_service.h"

#include "core/log.h"

QCoro::Task<> NotificationService::init() {
    Log::print(QStringLiteral("[PUSH] disabled (not Android)"));
    co_return;
}
