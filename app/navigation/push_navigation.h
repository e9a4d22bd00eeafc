#pragma once

#include "toolkit/navigator.h"

// The app-wide navigator key: code without a screen of its own (the notification router, the
// account provider, the update check) navigates and opens dialogs through it.
class PushNavigation final {
public:
    static NavigatorKey &navigatorKey();
};
