// orvanta_gateway: the local back end's HTTP server, and the small tools the scripts use.
//   orvanta_gateway serve --env FILE [--port-file FILE] [--port N]
//   orvanta_gateway supervise --env FILE [--port-file FILE] [--port N]   (serve, started again if it dies)
//   orvanta_gateway init-secrets --env FILE
//   orvanta_gateway mint --env FILE --role ROLE [--sub ID] [--email E] [--expires-in SECONDS]
#include "config.h"
#include "env_file.h"
#include "gateway.h"
#include "http_types.h"
#include "jwt.h"
#include "log.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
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

// A crash says what it was before the process goes: the signal and where it came from. The
// handler runs on a stack of its own, so that a stack overflow can still be told; it writes its
// line itself, since Log takes a lock and allocates, which a signal handler may not.
void crashed(int signal) {
    char line[128];
    const int n = std::snprintf(line, sizeof line, "💥 [GATEWAY] crashed: %s (signal %d)\n", strsignal(signal), signal);
    if (n > 0) [[maybe_unused]]
        auto ignored = ::write(STDERR_FILENO, line, static_cast<std::size_t>(n));
    void *frames[48];
    backtrace_symbols_fd(frames, backtrace(frames, 48), STDERR_FILENO);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void reportCrashes() {
    static std::vector<char> stack(256 * 1024);
    stack_t alternate{};
    alternate.ss_sp = stack.data();
    alternate.ss_size = stack.size();
    sigaltstack(&alternate, nullptr);
    struct sigaction action {};
    action.sa_handler = crashed;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(s, &action, nullptr);
    void *warm[1];
    backtrace(warm, 1); // loads what backtrace needs now, not inside the handler
}

// Every connection is a descriptor: take the whole allowance the system gives.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int serve(const std::map<std::string, std::string> &opts) {
    // Stored objects and the port file are for the gateway's own user only.
    ::umask(077);
    reportCrashes();
    raiseDescriptorLimit();
    Config config = Config::fromEnv(EnvFile::read(required(opts, "env")));
    if (opts.count("port-file"))
        config.portFile = opts.at("port-file");
    if (opts.count("port"))
        config.port = static_cast<std::uint16_t>(std::stoi(opts.at("port")));
    // The keys also travel percent-encoded in the addresses of outside services.
    for (const std::string *secret :
         {&config.jwtSecret, &config.dbPassword, &config.courseContentToken, &config.providerApiKey}) {
        Log::addSecret(*secret);
        Log::addSecret(percentEncode(*secret));
    }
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
    Log::line("🚀", "[GATEWAY]", "listening on http://" + config.listenHost + ":" + std::to_string(port));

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

std::string describe(int status) {
    if (WIFSIGNALED(status))
        return std::string("killed by ") + strsignal(WTERMSIG(status)) + " (signal " +
               std::to_string(WTERMSIG(status)) + ")";
    return "exited with status " + std::to_string(WEXITSTATUS(status));
}

volatile std::sig_atomic_t stopRequested = 0;
volatile pid_t servingChild = 0;

void forwardStop(int signal) {
    stopRequested = 1;
    if (servingChild > 0)
        ::kill(servingChild, signal);
}

// Runs `serve` in a child and starts it again whenever it dies, on the port it had; a stop signal
// goes to the child and ends both.
int supervise(std::map<std::string, std::string> opts) {
    struct sigaction action {};
    action.sa_handler = forwardStop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    int quickDeaths = 0;
    bool everServed = !opts.count("port-file");
    while (!stopRequested) {
        const auto started = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child < 0)
            throw std::runtime_error("cannot start the server");
        if (child == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            std::signal(SIGTERM, SIG_DFL);
            std::signal(SIGINT, SIG_DFL);
            try {
                _exit(serve(opts));
            } catch (const std::exception &e) {
                Log::line("❌", "[GATEWAY]", e.what());
                _exit(1);
            }
        }
        servingChild = child;
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        servingChild = 0;
        if (stopRequested)
            break;
        // the same port again, so that clients find it where they left it
        bool served = false;
        if (opts.count("port-file")) {
            std::ifstream in(opts.at("port-file"));
            for (std::string line; std::getline(in, line);) {
                if (line.rfind("GATEWAY_PORT=", 0) == 0 && line.size() > 13)
                    opts["port"] = line.substr(13);
                served = served || line == "GATEWAY_PID=" + std::to_string(child);
            }
        }
        // a server that never came up has a setting wrong, which another start would not mend
        if (!served && !everServed) {
            Log::line("❌", "[GATEWAY]", "the server " + describe(status) + " before it was listening");
            return 1;
        }
        everServed = true;
        Log::line("💥", "[GATEWAY]", "the server " + describe(status) + "; starting it again");
        quickDeaths = std::chrono::steady_clock::now() - started < std::chrono::seconds(5) ? quickDeaths + 1 : 0;
        if (quickDeaths > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(200 * quickDeaths, 5000)));
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        Log::print("usage: orvanta_gateway serve|supervise|init-secrets|mint --env FILE ...");
        return 2;
    }
    const std::string command = argv[1];
    try {
        const auto opts = options(argc, argv, 2);
        if (command == "serve")
            return serve(opts);
        if (command == "supervise")
            return supervise(opts);
        if (command == "init-secrets")
            return initSecrets(opts);
        if (command == "mint")
            return mint(opts);
        Log::print("unknown command " + command);
        return 2;
    } catch (const std::exception &e) {
        Log::line("❌", "[GATEWAY]", e.what());
        return 1;
    }
}
