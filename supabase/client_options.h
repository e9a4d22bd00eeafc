#pragma once

#include <chrono>
#include <memory>

namespace supabase {

class SessionStorage;

// How the one client behaves beyond its URL and public key. The defaults suit the app.
struct ClientOptions {
    // Where the session persists; none picks defaultSessionStorage(url) (keyring, else a
    // private file), unless persistSession is false.
    std::shared_ptr<SessionStorage> sessionStorage;
    bool persistSession = true;

    // The access token is renewed once less than `refreshMargin` of its lifetime is left (at
    // most half its lifetime), checked every `autoRefreshTick` and before each request.
    bool autoRefreshToken = true;
    std::chrono::milliseconds autoRefreshTick{10000};
    std::chrono::seconds refreshMargin{60};
};

} // namespace supabase
