#include "desktop/depth_map_visibility/desktop_depth_map_visibility.h"

#include "providers/auth_provider.h"

bool desktopDepthMapSidebarVisible(const AuthProvider &authProvider) {
    if (!authProvider.currentSession() || !authProvider.userProfile || !authProvider.userProfile->isAdmin)
        return false;
    return authProvider.staffLists && authProvider.staffLists->heatmap;
}
