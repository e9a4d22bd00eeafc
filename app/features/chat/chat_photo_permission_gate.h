#pragma once

// Asked before a photo is attached. On the desktop no permission exists to ask for: it allows.
class ChatPhotoPermissionGate final {
public:
    static bool ensurePhotoPermissionBeforeAttachment();
};
