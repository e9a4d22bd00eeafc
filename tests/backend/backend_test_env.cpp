#include "backend_test_env.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace orvanta::backend_test {

namespace {

std::string trimmed(const std::string &s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

} // namespace

BackendTestEnv BackendTestEnv::parse(const std::string &text) {
    BackendTestEnv env;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#')
            continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string value = trimmed(line.substr(eq + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        env.values[trimmed(line.substr(0, eq))] = value;
    }
    env.url = env.value("SUPABASE_URL");
    env.anonKey = env.value("SUPABASE_ANON_KEY");
    env.serviceKey = env.value("SUPABASE_SERVICE_ROLE_KEY");
    env.jwtSecret = env.value("SUPABASE_JWT_SECRET");
    env.functionsBase = env.value("SUPABASE_FUNCTIONS_BASE");
    env.dbConninfo = env.value("DB_CONNINFO");
    return env;
}

std::optional<BackendTestEnv> BackendTestEnv::fromFile(const std::string &path) {
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    BackendTestEnv env = parse(ss.str());
    if (env.url.empty() || env.anonKey.empty() || env.serviceKey.empty() || env.jwtSecret.empty())
        return std::nullopt;
    return env;
}

std::optional<BackendTestEnv> BackendTestEnv::fromEnvironment() {
    const char *path = std::getenv(kVariable);
    if (!path || !*path)
        return std::nullopt;
    return fromFile(path);
}

std::string BackendTestEnv::value(const std::string &key) const {
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

std::string BackendTestEnv::host() const {
    std::string rest = url.substr(url.find("://") == std::string::npos ? 0 : url.find("://") + 3);
    rest = rest.substr(0, rest.find('/'));
    return rest.substr(0, rest.rfind(':'));
}

unsigned short BackendTestEnv::port() const {
    std::string rest = url.substr(url.find("://") == std::string::npos ? 0 : url.find("://") + 3);
    rest = rest.substr(0, rest.find('/'));
    const auto colon = rest.rfind(':');
    return colon == std::string::npos ? 80 : static_cast<unsigned short>(std::stoi(rest.substr(colon + 1)));
}

} // namespace orvanta::backend_test
