#pragma once

#include <QStringList>

class AuthProvider;

// Whether the order-flow heat-map is offered: only to a signed-in administrator whose account
// e-mail is on the configured staff list (compared trimmed and in lower case).
bool desktopDepthMapSidebarVisible(const AuthProvider &authProvider);

namespace depth_map_staff {

// The configured addresses, lower-cased (the build's list unless replaced).
QStringList emails();
// Replaces the list (tests, deployments that set it at run time); an empty list offers it to nobody.
void setEmails(const QStringList &emails);
void resetEmails();

} // namespace depth_map_staff
