#include "desktop/depth_map_visibility/desktop_depth_map_visibility.h"

#include "providers/auth_provider.h"
#include "supabase/supabase_client.h"

#include <orvanta/build_info.h>

namespace {

QStringList normalised(const QStringList &emails) {
    QStringList out;
    for (const QString &e : emails) {
        const QString clean = e.trimmed().toLower();
        if (!clean.isEmpty())
            out.append(clean);
    }
    return out;
}

QStringList configured() {
    return normalised(QString::fromUtf8(ORVANTA_HEATMAP_STAFF_EMAILS).split(u','));
}

QStringList &current() {
    static QStringList list = configured();
    return list;
}

} // namespace

namespace depth_map_staff {

QStringList emails() {
    return current();
}

void setEmails(const QStringList &emails) {
    current() = normalised(emails);
}

void resetEmails() {
    current() = configured();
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
    return !email.isEmpty() && current().contains(email);
}
