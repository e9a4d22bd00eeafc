#pragma once

#include <map>
#include <optional>
#include <string>

namespace orvanta::backend_test {

// The address and keys of the local back end that the CTest fixture started, read from the file
// named by the environment variable ORVANTA_BACKEND_ENV (KEY=VALUE lines).
struct BackendTestEnv {
    std::string url;           // SUPABASE_URL, e.g. http://127.0.0.1:41234
    std::string anonKey;       // SUPABASE_ANON_KEY
    std::string serviceKey;    // SUPABASE_SERVICE_ROLE_KEY
    std::string jwtSecret;     // SUPABASE_JWT_SECRET
    std::string functionsBase; // SUPABASE_FUNCTIONS_BASE
    std::string dbConninfo;    // DB_CONNINFO, libpq keywords for the gateway's own login role
    std::map<std::string, std::string> values;

    static constexpr const char *kVariable = "ORVANTA_BACKEND_ENV";

    // nullopt when the variable is unset or the file cannot be read or lacks the URL and keys.
    static std::optional<BackendTestEnv> fromEnvironment();
    static std::optional<BackendTestEnv> fromFile(const std::string &path);
    static BackendTestEnv parse(const std::string &text);

    std::string value(const std::string &key) const;
    // host and port of the URL
    std::string host() const;
    unsigned short port() const;
};

} // namespace orvanta::backend_test
