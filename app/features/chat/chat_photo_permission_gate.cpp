#include "features/chat/chat_photo_permission_gate.h"

#include "core/log.h"

bool ChatPhotoPermissionGate::ensurePhotoPermissionBeforeAttachment() {
    Log::print(QStringLiteral("[PHOTO_GATE] ========================================"));
    Log::print(QStringLiteral("[PHOTO_GATE] ensurePhotoPermissionBeforeAttachment called"));
    Log::print(QStringLiteral("[PHOTO_GATE] Non-mobile platform, allowing without permission check."));
    return true;
}
