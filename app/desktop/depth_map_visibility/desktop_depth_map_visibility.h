#pragma once

class AuthProvider;

// Whether the order-flow heat-map is offered: only to a signed-in administrator whom the server
// has on its heat-map staff list (the provider's staff lists).
bool desktopDepthMapSidebarVisible(const AuthProvider &authProvider);
