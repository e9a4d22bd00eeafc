#include "navigation/push_navigation.h"

NavigatorKey &PushNavigation::navigatorKey() {
    static NavigatorKey key;
    return key;
}
