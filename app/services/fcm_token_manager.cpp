#include "services/fcm_token_manager.h"

#include "core/log.h"
#include "core/stream.h"
#include "services/push_token_service.h"

#include <exception>
#include <stdexcept>

QCoro::Task<> FCMTokenManager::registerIosFcmToken() {
    std::exception_ptr failure;
    try {
        co_await PushTokenService::instance().initialize();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        Log::print(QStringLiteral("⚠️ [FCM] PushTokenService initialize failed (iOS): ") +
                   streamErrorMessage(failure));
    throw std::runtime_error("Mobile messaging token registration is not available on the desktop");
}
