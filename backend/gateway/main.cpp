// orvanta_gateway: the local back end's HTTP server, and the small tools the scripts use.
//   orvanta_gateway serve --env FILE [--port-file FILE] [--port N]
//   orvanta_gateway init-secrets --env FILE
//   orvanta_gateway mint --env FILE --role ROLE [--sub ID] [--email E] [--expires-in SECONDS]
#include "config.h"
#include "env_file.h"
#include "gateway.h"
#include "jwt.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <thread>

#include <sys/stat.h>

namespace {

using namespace gateway;

std::int64_t now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::map<std::string, std::string> options(int argc, char **argv, int from) {
    std::map<std::string, std::string> out;
    for (int i = from; i < argc; ++i) {
        std::string key = argv[i];
        if (key.rfind("--", 0) != 0)
            throw std::runtime_error("unexpected argument " + key);
        key = key.substr(2);
        if (i + 1 >= argc)
            throw std::runtime_error("--" + key + " needs a value");
        out[key] = argv[++i];
    }
    return out;
}

std::string required(const std::map<std::string, std::string> &opts, const std::string &key) {
    auto it = opts.find(key);
    if (it == opts.end() || it->second.empty())
        throw std::runtime_error("--" + key + " is required");
    return it->second;
}

std::string keyFor(const std::string &role, const std::string &secret) {
    const std::int64_t issued = now();
    return signJwt({{"iss", "orvanta-local"}, {"role", role}, {"iat", issued}, {"exp", issued + 10LL * 365 * 24 * 3600}},
                   secret);
}

bool validKey(const std::string &token, const std::string &secret, const std::string &role) {
    JwtPolicy policy;
    policy.roles = {role};
    policy.now = now() + 30LL * 24 * 3600; // renew a key a month before it runs out
    return !token.empty() && verifyJwt(token, secret, policy).ok;
}

// Fills in what is missing; the values never reach the output.
int initSecrets(const std::map<std::string, std::string> &opts) {
    const std::string path = required(opts, "env");
    EnvFile env = std::filesystem::exists(path) ? EnvFile::read(path) : EnvFile();
    bool changed = false;
    if (env.value("JWT_SECRET").size() < 32) {
        env.set("JWT_SECRET", randomHex(32));
        changed = true;
    }
    if (env.value("DB_PASSWORD").empty()) {
        env.set("DB_PASSWORD", randomHex(24));
        changed = true;
    }
    const std::string secret = env.value("JWT_SECRET");
    for (const auto &[key, role] : {std::pair{"ANON_KEY", "anon"}, std::pair{"SERVICE_ROLE_KEY", "service_role"}}) {
        if (!validKey(env.value(key), secret, role)) {
            env.set(key, keyFor(role, secret));
            changed = true;
        }
    }
    if (changed)
        env.write(path);
    std::cout << (changed ? "secrets written to " : "secrets already present in ") << path << std::endl;
    return 0;
}

int mint(const std::map<std::string, std::string> &opts) {
    const EnvFile env = EnvFile::read(required(opts, "env"));
    const std::string secret = env.value("JWT_SECRET");
    if (secret.empty())
        throw std::runtime_error("the environment file holds no JWT_SECRET");
    const std::int64_t issued = now();
    const std::int64_t lifetime = opts.count("expires-in") ? std::stoll(opts.at("expires-in")) : 3600;
    nlohmann::json claims = {{"role", required(opts, "role")}, {"iat", issued}, {"exp", issued + lifetime}};
    if (opts.count("sub")) {
        claims["sub"] = opts.at("sub");
        claims["aud"] = "authenticated";
    }
    if (opts.count("email"))
        claims["email"] = opts.at("email");
    std::cout << signJwt(claims, secret) << std::endl;
    return 0;
}

int serve(const std::map<std::string, std::string> &opts) {
    // Stored objects and the port file are for the gateway's own user only.
    ::umask(077);
    Config config = Config::fromEnv(EnvFile::read(required(opts, "env")));
    if (opts.count("port-file"))
        config.portFile = opts.at("port-file");
    if (opts.count("port"))
        config.port = static_cast<std::uint16_t>(std::stoi(opts.at("port")));
    // The accept loop, the schema watch and the change feed share one thread; each connection then
    // lives on one session thread, so that a request's steps never hand over between threads.
    boost::asio::io_context io(1);
    std::vector<std::unique_ptr<boost::asio::io_context>> sessions;
    std::vector<boost::asio::io_context *> sessionContexts;
    std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> keepRunning;
    for (int i = 0; i < config.threads; ++i) {
        sessions.push_back(std::make_unique<boost::asio::io_context>(1));
        sessionContexts.push_back(sessions.back().get());
        keepRunning.push_back(boost::asio::make_work_guard(*sessions.back()));
    }
    Gateway gateway(io, config);
    gateway.setSessionContexts(sessionContexts);
    const std::uint16_t port = gateway.start();
    if (!config.portFile.empty()) {
        EnvFile portFile;
        portFile.set("GATEWAY_PORT", std::to_string(port));
        portFile.set("GATEWAY_PID", std::to_string(::getpid()));
        portFile.write(config.portFile);
    }
    std::cerr << "🚀 [GATEWAY] listening on http://" << config.listenHost << ":" << port << std::endl;

    boost::asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code &, int) {
        gateway.stop();
        io.stop();
        for (auto &s : sessions)
            s->stop();
    });
    std::vector<std::thread> workers;
    for (auto &s : sessions)
        workers.emplace_back([&s] { s->run(); });
    io.run();
    for (auto &w : workers)
        w.join();
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::cerr << "usage: orvanta_gateway serve|init-secrets|mint --env FILE ..." << std::endl;
        return 2;
    }
    const std::string command = argv[1];
    try {
        const auto opts = options(argc, argv, 2);
        if (command == "serve")
            return serve(opts);
        if (command == "init-secrets")
            return initSecrets(opts);
        if (command == "mint")
            return mint(opts);
        std::cerr << "unknown command " << command << std::endl;
        return 2;
    } catch (const std::exception &e) {
        std::cerr << "❌ [GATEWAY] " << e.what() << std::endl;
        return 1;
    }
}
