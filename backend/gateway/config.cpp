#include "config.h"

#include "env_file.h"

#include <cctype>
#include <sstream>
#include <stdexcept>

namespace gateway {

namespace {

long number(const EnvFile &env, const std::string &key, long fallback, long min, long max) {
    const std::string text = env.value(key);
    if (text.empty())
        return fallback;
    std::size_t used = 0;
    long v = 0;
    try {
        v = std::stol(text, &used);
    } catch (const std::exception &) {
        used = 0;
    }
    if (used != text.size() || v < min || v > max)
        throw std::runtime_error("setting " + key + " must be a number from " + std::to_string(min) + " to " +
                                 std::to_string(max));
    return v;
}

bool flag(const EnvFile &env, const std::string &key, bool fallback) {
    const std::string v = env.value(key);
    if (v.empty())
        return fallback;
    return v == "true" || v == "1" || v == "yes" || v == "on";
}

// Comma-separated values, trimmed, empty ones left out.
std::vector<std::string> list(const EnvFile &env, const std::string &key) {
    std::vector<std::string> out;
    std::stringstream in(env.value(key));
    std::string item;
    while (std::getline(in, item, ',')) {
        const auto first = item.find_first_not_of(" \t");
        if (first != std::string::npos)
            out.push_back(item.substr(first, item.find_last_not_of(" \t") - first + 1));
    }
    return out;
}

// A libpq keyword value in single quotes, with quotes and backslashes escaped.
std::string quoted(const std::string &v) {
    std::string out = "'";
    for (char c : v) {
        if (c == '\'' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    return out + "'";
}

} // namespace

Config Config::fromEnv(const EnvFile &env) {
    Config c;
    c.listenHost = env.value("GATEWAY_HOST", c.listenHost);
    if (!isLoopbackHost(c.listenHost))
        throw std::runtime_error("GATEWAY_HOST must be a loopback address");
    c.port = static_cast<std::uint16_t>(number(env, "GATEWAY_PORT", 0, 0, 65535));
    c.dbHost = env.value("DB_HOST");
    c.dbPort = env.value("DB_PORT", c.dbPort);
    c.dbName = env.value("DB_NAME", c.dbName);
    c.dbUser = env.value("DB_USER", c.dbUser);
    c.dbPassword = env.value("DB_PASSWORD");
    c.jwtSecret = env.value("JWT_SECRET");
    if (c.jwtSecret.size() < 32)
        throw std::runtime_error("JWT_SECRET is missing or shorter than 32 characters");
    c.accessTokenSeconds = number(env, "JWT_EXPIRY", c.accessTokenSeconds, 60, 7 * 24 * 3600);
    c.refreshReuseSeconds =
        static_cast<int>(number(env, "REFRESH_TOKEN_REUSE_INTERVAL", c.refreshReuseSeconds, 0, 3600));
    c.maxBodyBytes = static_cast<std::size_t>(number(env, "MAX_BODY_BYTES", static_cast<long>(c.maxBodyBytes), 1024,
                                                     64L * 1024 * 1024));
    c.statementTimeoutMs = static_cast<int>(number(env, "STATEMENT_TIMEOUT_MS", c.statementTimeoutMs, 100, 600000));
    c.poolSize = static_cast<int>(number(env, "POOL_SIZE", c.poolSize, 1, 200));
    c.poolWait = std::chrono::seconds(number(env, "POOL_WAIT_SECONDS", c.poolWait.count(), 1, 600));
    c.threads = static_cast<int>(number(env, "GATEWAY_THREADS", c.threads, 1, 64));
    c.maxConnections = static_cast<std::size_t>(number(env, "MAX_CONNECTIONS", long(c.maxConnections), 1, 100000));
    c.maxConnectionsPerAddress = static_cast<std::size_t>(
        number(env, "MAX_CONNECTIONS_PER_ADDRESS", long(c.maxConnectionsPerAddress), 1, 100000));
    c.maxWebSockets = static_cast<std::size_t>(number(env, "MAX_WEBSOCKETS", long(c.maxWebSockets), 1, 100000));
    c.maxWebSocketsPerAddress =
        static_cast<std::size_t>(number(env, "MAX_WEBSOCKETS_PER_ADDRESS", long(c.maxWebSocketsPerAddress), 1, 100000));
    c.idleTimeout = std::chrono::seconds(number(env, "IDLE_TIMEOUT_SECONDS", c.idleTimeout.count(), 1, 600));
    c.corsOrigins = list(env, "CORS_ALLOWED_ORIGINS");
    c.storageDir = env.value("STORAGE_DIR");
    c.siteUrl = env.value("SITE_URL", c.siteUrl);
    c.additionalRedirectUrls = list(env, "ADDITIONAL_REDIRECT_URLS");
    c.autoconfirm = flag(env, "AUTH_AUTOCONFIRM", c.autoconfirm);
    c.authCallerByConnection = flag(env, "AUTH_CALLER_BY_CONNECTION", c.authCallerByConnection);
    if (auto hosts = list(env, "APP_DOWNLOAD_HOSTS"); !hosts.empty()) {
        for (auto &host : hosts)
            for (auto &ch : host)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        c.downloadHosts = std::move(hosts);
    }
    c.accessLog = flag(env, "ACCESS_LOG", c.accessLog);
    c.courseContentBaseUrl = env.value("COURSE_CONTENT_BASE_URL");
    c.courseContentToken = env.value("WEBFLOW_API_TOKEN");
    c.exchangeRestUrl = env.value("SANDBOX_EXCHANGE_REST_URL");
    c.providerRestUrl = env.value("SANDBOX_PROVIDER_REST_URL");
    c.providerApiKey = env.value("SANDBOX_PROVIDER_API_KEY");
    c.forwardMaxBytes = static_cast<std::size_t>(
        number(env, "FORWARD_MAX_ANSWER_BYTES", static_cast<long>(c.forwardMaxBytes), 1024, 64L * 1024 * 1024));
    c.forwardTimeout =
        std::chrono::milliseconds(number(env, "FORWARD_TIMEOUT_MS", c.forwardTimeout.count(), 100, 120000));
    c.forwardRatePerMinute =
        static_cast<int>(number(env, "FORWARD_RATE_PER_MINUTE", c.forwardRatePerMinute, 1, 1000000));
    c.forwardRateBurst = static_cast<int>(number(env, "FORWARD_RATE_BURST", c.forwardRateBurst, 1, 1000000));
    return c;
}

std::string Config::conninfo() const {
    std::string s = "dbname=" + quoted(dbName) + " user=" + quoted(dbUser) + " port=" + quoted(dbPort) +
                    " application_name='orvanta_gateway' connect_timeout=5";
    if (!dbHost.empty())
        s += " host=" + quoted(dbHost);
    if (!dbPassword.empty())
        s += " password=" + quoted(dbPassword);
    return s;
}

bool isLoopbackHost(const std::string &host) {
    return host == "127.0.0.1" || host == "::1" || host == "localhost" || host.rfind("127.", 0) == 0;
}

} // namespace gateway
