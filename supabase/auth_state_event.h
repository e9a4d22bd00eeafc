#pragma once

#include "supabase/session.h"

#include <QString>

#include <optional>

namespace supabase {

enum class AuthChangeEvent {
    InitialSession,   // first event of every listener: the session held when it started listening
    SignedIn,         // a password sign-in or a sign-up that came with a session
    SignedOut,        // sign-out, a dropped session, or a refresh token the service refused
    TokenRefreshed,   // the access token was renewed
    UserUpdated,      // the user record changed through updateUser
    PasswordRecovery, // a recovery token was exchanged for a recovery session
};

// "initialSession", "signedIn", "signedOut", "tokenRefreshed", "userUpdated", "passwordRecovery".
QString authChangeEventName(AuthChangeEvent event);

struct AuthStateEvent {
    AuthChangeEvent event;
    std::optional<Session> session; // the session after the change; none when signed out
};

} // namespace supabase
