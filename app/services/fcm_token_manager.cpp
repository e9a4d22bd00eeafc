#include "services/fcm_token_manager.h"

#include <stdexcept>

QCoro::Task<> FCMTokenManager::registerIosFcmToken() {
    throw std::runtime_error("Mobile messaging token registration is not available on the desktop");
    co_return;
}
