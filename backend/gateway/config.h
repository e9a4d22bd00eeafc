#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gateway {

class EnvFile;
class TokenVerifier;

// The gateway's settings, read from the back end's local environment file. Secrets (the JWT
// secret, the database password) come only from there; nothing secret has a default.
struct Config {
    std::string listenHost = "127.0.0.1";
    std::uint16_t port = 0; // 0: any free port, reported through the port file
    std::string portFile;

    std::string dbHost; // a socket folder or a loopback address
    std::string dbPort = "5432";
    std::string dbName = "orvanta";
    std::string dbUser = "authenticator";
    std::string dbPassword;

    std::string jwtSecret;
    std::string jwtAudience = "authenticated";
    std::vector<std::string> roles{"anon", "authenticated", "service_role"};
    std::int64_t accessTokenSeconds = 3600;
    // A just-rotated refresh token still answers its session this long (crossing refreshes).
    int refreshReuseSeconds = 10;
    // The tests' gateway only: every test program reaches it from 127.0.0.1, so the sign-in service's
    // per-address counts take a connection from 127.0.0.1 as a caller of its own (address and port).
    bool authCallerByConnection = false;

    std::size_t maxBodyBytes = 1024 * 1024;
    std::size_t maxHeaderBytes = 16 * 1024;
    // HTTP connections and web sockets are counted apart, each in total and per peer address.
    std::size_t maxConnections = 1024;
    std::size_t maxConnectionsPerAddress = 256;
    std::size_t maxWebSockets = 4096;
    std::size_t maxWebSocketsPerAddress = 1024;
    std::chrono::seconds headerTimeout{10}; // a new connection's first request header
    std::chrono::seconds idleTimeout{5};    // a kept-alive connection waiting for its next request
    std::chrono::seconds bodyTimeout{30};
    // Origins whose pages may read answers (CORS); none by default, the desktop app needs none.
    std::vector<std::string> corsOrigins;
    int statementTimeoutMs = 8000;
    int poolSize = 16;
    int threads = 4;
    std::chrono::seconds poolWait{10};

    std::string storageDir;
    std::string siteUrl = "http://127.0.0.1";
    // Origins besides the site's that mail links may send the browser to.
    std::vector<std::string> additionalRedirectUrls;
    bool autoconfirm = true;
    // Hosts a published version's download address may name (https only); the database refuses others.
    std::vector<std::string> downloadHosts{"orvanta.pl"};
    bool accessLog = true;

    // Outside services the server functions forward to, with the keys that stay on the server.
    std::string courseContentBaseUrl; // the course-content service's API address
    std::string courseContentToken;   // its bearer token
    std::string exchangeRestUrl;      // the crypto exchange's public REST base (klines)
    std::string providerRestUrl;      // the market-data provider's REST base (aggregates)
    std::string providerApiKey;       // its API key
    // Forwarded answers: at most this large and this late.
    std::size_t forwardMaxBytes = 4 * 1024 * 1024;
    std::chrono::milliseconds forwardTimeout{20000};
    // Forwarding calls per caller (signed-in user, else peer address): a bucket of `burst` calls
    // refilled at `perMinute`.
    int forwardRatePerMinute = 600;
    int forwardRateBurst = 300;

    // The verdicts on tokens already checked under jwtSecret, shared by the copies of these
    // settings; the gateway sets it up (without it every token is checked afresh).
    std::shared_ptr<const TokenVerifier> tokens;

    static Config fromEnv(const EnvFile &env);
    std::string conninfo() const;
};

// Loopback only: the local back end never listens on another interface.
bool isLoopbackHost(const std::string &host);

} // namespace gateway
