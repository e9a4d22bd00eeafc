#include "desktop/depth_map_visibility/desktop_depth_map_visibility.h"

#include "providers/auth_provider.h"
#include "supabase/supabase_client.h"
#include "utils/email_list.h"

#include <orvanta/build_info.h>

namespace {

EmailList &current() {
    static EmailList list(ORVANTA_HEATMAP_STAFF_EMAILS);
    return list;
}

} // namespace

namespace depth_map_staff {

QStringList emails() {
    return current().emails();
}

void setEmails(const QStringList &emails) {
    current().set(emails);
}

void resetEmails() {
    current().reset();
}

} // namespace depth_map_staff

bool desktopDepthMapSidebarVisible(const AuthProvider &authProvider) {
    if (!authProvider.currentSession() || !authProvider.userProfile || !authProvider.userProfile->isAdmin)
        return false;
    QString email = authProvider.userProfile->email;
    if (email.trimmed().isEmpty() && supabase::SupabaseClient::isInitialized()) {
        if (const auto user = supabase::SupabaseClient::instance().auth().currentUser())
            email = user->email;
    }
    email = email.trimmed().toLower();
    return !email.isEmpty() && current().emails().contains(email);
}
