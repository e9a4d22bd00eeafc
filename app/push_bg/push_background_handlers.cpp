#include "push_bg/push_background_handlers.h"

#include "core/env_loader.h"
#include "core/log.h"

namespace push_bg {

QCoro::Task<> firebaseMessagingBackgroundHandler(QVariantMap message) {
    Q_UNUSED(message)
    [[maybe_unused]] const bool pushOn = EnvLoader::getBool(QStringLiteral("ENABLE_PUSH"));
    Log::print(QStringLiteral("[PUSH] background handler disabled (not Android or flag off)"));
    co_return;
}

QCoro::Task<> backgroundMessageHandler(QVariantMap message) {
    Q_UNUSED(message)
    co_return;
}

} // namespace push_bg
