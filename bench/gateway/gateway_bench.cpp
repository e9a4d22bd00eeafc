// The gateway's cost per request, like for like: four requests of a signed-in member (one chat
// message by its key, the newest 50 messages of a room, an rpc, an insert) sent as HTTP through
// the gateway, and as the gateway's own statements sent by a libpq client the way the gateway
// sends them (one pipeline with the caller's role, claims and settings, the statement, and the
// transaction around a write), answering the same JSON that Postgres builds. Each case runs at
// 1, 8 and 64 connections; the two sides take turns, a few rounds each, so that the load of a
// shared machine falls on both alike.
//
// Counters: requests per second of each side and their ratio (gateway over direct; the goal is
// at least 0.8 at 8 and 64 connections), p50 and p99 latency in microseconds, and the CPU time
// per request of the gateway process (goal under 50 us) and of the database, from /proc.
// CPU per request holds on a busy machine; throughput follows whatever else runs there.
//
// Needs a running local back end whose state folder this user can read (the gateway's pid and
// the cluster's folder are taken from it): scripts/backend-up --fast-commits --test-env FILE,
// then ORVANTA_BACKEND_ENV=FILE (default: the test fixture's). ORVANTA_BENCH_SECONDS sets the
// length of each turn (default 2), ORVANTA_BENCH_ROUNDS their number (default 3).
// ORVANTA_BENCH_SIDE=gateway (or direct) runs only that side's turns, to profile one process
// from outside (perf, strace) for a whole run; the ratio then stays 0. ORVANTA_BENCH_GATEWAY_PORT
// sends the gateway side's turns to another gateway on the same database (scripts/gateway-instructions
// runs one under callgrind and counts its instructions per request), ORVANTA_BENCH_GATEWAY_PID names
// the process whose CPU time is counted then.
#include "test_client.h"

#include "catalog.h"
#include "config.h"
#include "json_body.h"
#include "jwt.h"
#include "pg_pool.h"
#include "request_context.h"
#include "rest_query.h"
#include "sql_builder.h"

#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <latch>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
using namespace orvanta::backend_test;
using Clock = std::chrono::steady_clock;

constexpr int kMaxConnections = 64;
constexpr int kRoomMessages = 5000;
const char *const kSelect = "id,chat_id,user_id,content,message_type,created_at";

enum class Case { ByKey, Filtered, Rpc, Insert };

const Backend &backend() {
    static const Backend b = [] {
        auto loaded = BackendTestEnv::fromEnvironment();
        if (!loaded)
            loaded = BackendTestEnv::fromFile(ORVANTA_BACKEND_TEST_ENV_FILE);
        if (!loaded) {
            std::cerr << "bench_gateway: no back end; start one with scripts/backend-up --test-env FILE and set "
                      << BackendTestEnv::kVariable << "=FILE" << std::endl;
            std::exit(2);
        }
        return Backend(*loaded);
    }();
    return b;
}

double setting(const char *name, double fallback) {
    const char *v = std::getenv(name);
    return v && *v ? std::atof(v) : fallback;
}

// --- CPU time from /proc ---------------------------------------------------------------------

// The fields of /proc/PID/stat after the command name: [0] is the state, [1] the parent.
std::vector<std::string> statFields(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return {};
    std::istringstream rest(text.substr(close + 2));
    std::vector<std::string> fields;
    for (std::string f; rest >> f;)
        fields.push_back(f);
    return fields;
}

double ticks(const std::vector<std::string> &f, std::size_t from, std::size_t count) {
    double sum = 0;
    for (std::size_t i = from; i < from + count && i < f.size(); ++i)
        sum += std::atof(f[i].c_str());
    return sum / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// User and system seconds of the process (all its threads).
double processCpu(pid_t pid) {
    return pid > 0 ? ticks(statFields(pid), 11, 2) : 0;
}

// The cluster: the postmaster, the children it has reaped, and the ones alive now.
double clusterCpu(pid_t postmaster) {
    if (postmaster <= 0)
        return 0;
    double sum = ticks(statFields(postmaster), 11, 4);
    // processes come and go while /proc is read: a vanished one is no error
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit))
            continue;
        const auto f = statFields(static_cast<pid_t>(std::stol(name)));
        if (f.size() > 12 && f[1] == std::to_string(postmaster))
            sum += ticks(f, 11, 2);
    }
    return sum;
}

std::string fileValue(const std::filesystem::path &file, const std::string &key) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return {};
}

pid_t gatewayPid() {
    if (const double other = setting("ORVANTA_BENCH_GATEWAY_PID", 0); other > 0)
        return static_cast<pid_t>(other);
    const std::string v =
        fileValue(std::filesystem::path(backend().env().value("BACKEND_DIR")) / "gateway.port", "GATEWAY_PID");
    return v.empty() ? 0 : static_cast<pid_t>(std::stol(v));
}

pid_t postmasterPid() {
    const std::string home =
        fileValue(std::filesystem::path(backend().env().value("BACKEND_DIR")) / "backend.env", "PG_HOME");
    std::ifstream in(std::filesystem::path(home) / "data" / "postmaster.pid");
    pid_t pid = 0;
    in >> pid;
    return pid;
}

// --- the data: members with real sessions, a room of messages --------------------------------

struct Member {
    std::string id;
    std::string token; // the access token of a password sign-in
    nlohmann::json claims;
};

struct Data {
    std::vector<Member> members;
    std::string room;
    std::vector<std::string> messages;
    std::shared_ptr<const gateway::Catalog> catalog;
    pid_t gateway = 0;
    pid_t postmaster = 0;
};

Headers serviceHeaders() {
    return {{"apikey", backend().env().serviceKey}, {"Prefer", "return=representation"}};
}

Member signedInMember(const std::string &address) {
    const Backend::User user = backend().createUser();
    const Reply r =
        httpRequest(backend().env().host(), backend().env().port(), "POST", "/auth/v1/token?grant_type=password",
                    {{"apikey", backend().env().anonKey}, {"Content-Type", "application/json"}},
                    nlohmann::json{{"email", user.email}, {"password", user.password}}.dump(), address);
    if (r.status != 200)
        throw std::runtime_error("cannot sign in: " + r.body);
    Member m;
    m.id = user.id;
    m.token = r.json().at("access_token").get<std::string>();
    const auto dot1 = m.token.find('.');
    const auto dot2 = m.token.find('.', dot1 + 1);
    m.claims = nlohmann::json::parse(*gateway::base64UrlDecode(m.token.substr(dot1 + 1, dot2 - dot1 - 1)));
    return m;
}

std::shared_ptr<const gateway::Catalog> loadCatalog() {
    std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(backend().env().dbConninfo.c_str()), &PQfinish);
    if (PQstatus(conn.get()) != CONNECTION_OK)
        throw std::runtime_error(PQerrorMessage(conn.get()));
    std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(conn.get(), gateway::Catalog::loadQuery()), &PQclear);
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK)
        throw std::runtime_error(PQresultErrorMessage(r.get()));
    return std::make_shared<const gateway::Catalog>(
        gateway::Catalog::fromJson(gateway::parseJson(PQgetvalue(r.get(), 0, 0)).value));
}

bool dataMade = false;

const Data &data() {
    static const Data d = [] {
        dataMade = true;
        Data out;
        out.gateway = gatewayPid();
        out.postmaster = postmasterPid();
        if (out.gateway <= 0 || out.postmaster <= 0)
            std::cerr << "bench_gateway: cannot read the gateway's or the cluster's pid under BACKEND_DIR; "
                         "CPU counters stay 0"
                      << std::endl;
        // each connection is a member of its own, signed in as the app does
        out.members.resize(kMaxConnections);
        const std::string address = freshLoopbackAddress();
        std::vector<std::thread> makers;
        std::atomic<int> next{0};
        std::exception_ptr failure;
        std::mutex failureLock;
        for (int t = 0; t < 8; ++t)
            makers.emplace_back([&] {
                for (int i; (i = next.fetch_add(1)) < kMaxConnections;) {
                    try {
                        out.members[i] = signedInMember(address);
                    } catch (...) {
                        const std::lock_guard lock(failureLock);
                        failure = std::current_exception();
                    }
                }
            });
        for (auto &t : makers)
            t.join();
        if (failure)
            std::rethrow_exception(failure);

        const Reply room =
            backend().post("/rest/v1/chats", {{"name", "bench " + randomHexString(8)}, {"type", "group"}},
                           backend().env().serviceKey, serviceHeaders());
        if (room.status != 201)
            throw std::runtime_error("cannot make a room: " + room.body);
        out.room = room.json().at(0).at("id").get<std::string>();
        for (int batch = 0; batch < kRoomMessages / 1000; ++batch) {
            nlohmann::json rows = nlohmann::json::array();
            for (int i = 0; i < 1000; ++i)
                rows.push_back({{"chat_id", out.room},
                                {"user_id", out.members[i % kMaxConnections].id},
                                {"content", "message " + std::to_string(batch * 1000 + i)}});
            const Reply r =
                backend().post("/rest/v1/chat_messages?select=id", rows, backend().env().serviceKey, serviceHeaders());
            if (r.status != 201)
                throw std::runtime_error("cannot write messages: " + r.body);
            for (const auto &row : r.json())
                out.messages.push_back(row.at("id").get<std::string>());
        }
        out.catalog = loadCatalog();
        return out;
    }();
    return d;
}

// What the benchmark wrote goes again: the room with its messages, the members' reports.
void cleanUp() {
    if (!dataMade)
        return;
    const Data &d = data();
    backend().remove("/rest/v1/chats?id=eq." + d.room, backend().env().serviceKey,
                     {{"apikey", backend().env().serviceKey}});
    for (const auto &m : d.members)
        backend().remove("/auth/v1/admin/users/" + m.id, backend().env().serviceKey,
                         {{"apikey", backend().env().serviceKey}});
}

// --- the gateway side: a keep-alive HTTP connection --------------------------------------------

// The gateway the timed turns go to: the back end's own, or another one serving the same
// database (ORVANTA_BENCH_GATEWAY_PORT), such as one run under a profiler that counts instructions.
std::uint16_t timedPort() {
    static const std::uint16_t port = [] {
        const double other = setting("ORVANTA_BENCH_GATEWAY_PORT", 0);
        return other > 0 ? static_cast<std::uint16_t>(other) : backend().env().port();
    }();
    return port;
}

class HttpConnection final {
public:
    HttpConnection() {
        _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(timedPort());
        ::inet_pton(AF_INET, backend().env().host().c_str(), &to.sin_addr);
        if (_fd < 0 || ::connect(_fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0)
            throw std::runtime_error("cannot connect to the gateway");
        const int one = 1;
        ::setsockopt(_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~HttpConnection() { ::close(_fd); }
    HttpConnection(const HttpConnection &) = delete;
    HttpConnection &operator=(const HttpConnection &) = delete;

    // Sends one request and reads its answer whole; answers the status.
    int exchange(const std::string &request) {
        for (std::size_t sent = 0; sent < request.size();) {
            const auto n = ::send(_fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                throw std::runtime_error("the gateway closed the connection");
            sent += static_cast<std::size_t>(n);
        }
        std::size_t headEnd;
        while ((headEnd = _buffer.find("\r\n\r\n")) == std::string::npos)
            receive();
        const int status = std::atoi(_buffer.c_str() + 9);
        std::size_t length = 0;
        for (std::size_t at = _buffer.find("\r\n"); at < headEnd; at = _buffer.find("\r\n", at + 2)) {
            static const std::string kLength = "content-length:";
            if (at + 2 + kLength.size() <= headEnd &&
                std::equal(kLength.begin(), kLength.end(), _buffer.begin() + at + 2,
                           [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
                length = std::strtoull(_buffer.c_str() + at + 2 + kLength.size(), nullptr, 10);
        }
        const std::size_t total = headEnd + 4 + length;
        while (_buffer.size() < total)
            receive();
        _lastBody = _buffer.substr(headEnd + 4, length);
        _buffer.erase(0, total);
        return status;
    }
    const std::string &lastBody() const { return _lastBody; }

private:
    void receive() {
        char chunk[64 * 1024];
        const auto n = ::recv(_fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            throw std::runtime_error("the gateway closed the connection");
        _buffer.append(chunk, static_cast<std::size_t>(n));
    }

    int _fd = -1;
    std::string _buffer;
    std::string _lastBody;
};

std::string httpRequest(Case c, const Member &m, std::size_t i) {
    const Data &d = data();
    std::string target;
    std::string body;
    switch (c) {
    case Case::ByKey:
        target =
            std::string("/rest/v1/chat_messages?select=") + kSelect + "&id=eq." + d.messages[i % d.messages.size()];
        break;
    case Case::Filtered:
        target = std::string("/rest/v1/chat_messages?select=") + kSelect + "&chat_id=eq." + d.room +
                 "&order=created_at.desc&limit=50";
        break;
    case Case::Rpc:
        target = "/rest/v1/rpc/get_user_streak";
        body = nlohmann::json{{"p_user_id", m.id}}.dump();
        break;
    case Case::Insert:
        target = "/rest/v1/content_reports";
        body = R"({"message_text":"like for like","reason":"benchmark"})";
        break;
    }
    std::string r = (body.empty() ? "GET " : "POST ") + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                    "apikey: " + backend().env().anonKey + "\r\nAuthorization: Bearer " + m.token +
                    "\r\nAccept: application/json\r\nX-Client-Info: bench_gateway\r\n";
    if (!body.empty())
        r += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    return r + "\r\n" + body;
}

// --- the direct side: the gateway's statements over libpq --------------------------------------

struct DirectCall {
    gateway::RequestContext ctx;
    gateway::PgStatement statement;
    bool readOnly = true;
    int keyParam = -1; // the parameter that takes each request's message id
};

gateway::PgStatement toStatement(gateway::SqlQuery q) {
    gateway::PgStatement s;
    s.sql = std::move(q.sql);
    s.params = std::move(q.params);
    s.types = std::move(q.types);
    return s;
}

// The statement the gateway builds for the same request, with the same builder.
DirectCall directCall(Case c, const Member &m) {
    const Data &d = data();
    const gateway::Catalog &catalog = *d.catalog;
    gateway::SqlBuilder builder(catalog, false);
    DirectCall call;
    call.ctx.role = "authenticated";
    call.ctx.setClaims(m.claims);
    call.ctx.method = c == Case::ByKey || c == Case::Filtered ? "GET" : "POST";
    call.ctx.address = "127.0.0.1";
    const std::string placeholder = "00000000-0000-4000-8000-000000000000";
    switch (c) {
    case Case::ByKey:
    case Case::Filtered: {
        call.ctx.path = "/rest/v1/chat_messages";
        gateway::QueryParams params = {{"select", kSelect}};
        if (c == Case::ByKey) {
            params.emplace_back("id", "eq." + placeholder);
        } else {
            params.emplace_back("chat_id", "eq." + d.room);
            params.emplace_back("order", "created_at.desc");
            params.emplace_back("limit", "50");
        }
        const auto query = gateway::rest::parseQuery(params);
        call.statement =
            toStatement(builder.read(gateway::SqlBuilder::tableSource(*catalog.table("chat_messages")), query, false));
        for (std::size_t i = 0; i < call.statement.params.size(); ++i)
            if (call.statement.params[i] == placeholder)
                call.keyParam = static_cast<int>(i);
        break;
    }
    case Case::Rpc: {
        call.ctx.path = "/rest/v1/rpc/get_user_streak";
        call.readOnly = false;
        auto fn = builder.call(*catalog.functions("get_user_streak").front(), {{"p_user_id", m.id}});
        // as the gateway answers a procedure of one value
        fn.query.sql = "select to_json(" + fn.expression + ")::text, 1::int8";
        call.statement = toStatement(std::move(fn.query));
        break;
    }
    case Case::Insert: {
        call.ctx.path = "/rest/v1/content_reports";
        call.readOnly = false;
        call.statement = toStatement(builder.insert(*catalog.table("content_reports"), {},
                                                    R"([{"message_text":"like for like","reason":"benchmark"}])",
                                                    {"message_text", "reason"}, gateway::Resolution::None, false));
        break;
    }
    }
    return call;
}

// --- turns -----------------------------------------------------------------------------------

struct Turn {
    double seconds = 0;
    std::size_t requests = 0;
    double gatewayCpu = 0;
    double clusterCpu = 0;
    std::vector<double> latencies; // microseconds
};

// Runs `connections` workers for one turn: each opens its connection and warms it up, all start
// together, and the counts and CPU times cover exactly the requests between start and stop.
template <class Worker> Turn runTurn(int connections, double seconds, Worker worker) {
    std::latch ready(connections);
    std::latch finished(connections);
    std::atomic<bool> go{false};
    std::atomic<bool> stop{false};
    std::vector<std::vector<double>> latencies(connections);
    std::vector<std::exception_ptr> failures(connections);
    std::vector<std::thread> threads;
    for (int i = 0; i < connections; ++i)
        threads.emplace_back([&, i] {
            bool arrived = false;
            auto arrive = [&] {
                arrived = true;
                ready.count_down();
            };
            try {
                worker(i, arrive, go, stop, latencies[i]);
            } catch (...) {
                failures[i] = std::current_exception();
                stop = true;
                if (!arrived)
                    ready.count_down();
            }
            finished.count_down();
        });
    ready.wait();
    Turn t;
    const double gateway0 = processCpu(data().gateway);
    const double cluster0 = clusterCpu(data().postmaster);
    if (std::getenv("ORVANTA_BENCH_SIDE"))
        std::cerr << "bench_gateway: turn started" << std::endl; // for tools attached from outside
    const auto start = Clock::now();
    go = true;
    go.notify_all();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    finished.wait();
    t.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    t.gatewayCpu = processCpu(data().gateway) - gateway0;
    t.clusterCpu = clusterCpu(data().postmaster) - cluster0;
    for (auto &th : threads)
        th.join();
    for (auto &f : failures)
        if (f)
            std::rethrow_exception(f);
    for (auto &l : latencies) {
        t.requests += l.size();
        t.latencies.insert(t.latencies.end(), l.begin(), l.end());
    }
    return t;
}

constexpr int kWarmUp = 20;

Turn gatewayTurn(Case c, int connections, double seconds) {
    return runTurn(
        connections, seconds,
        [c](int i, auto &arrive, std::atomic<bool> &go, std::atomic<bool> &stop, std::vector<double> &latencies) {
            const Member &m = data().members[i];
            HttpConnection http;
            std::size_t n = static_cast<std::size_t>(i) * 7919;
            for (int w = 0; w < kWarmUp; ++w)
                if (const int status = http.exchange(httpRequest(c, m, n++)); status >= 300)
                    throw std::runtime_error("HTTP " + std::to_string(status) + ": " + http.lastBody());
            arrive();
            go.wait(false);
            latencies.reserve(1 << 16);
            while (!stop) {
                const std::string request = httpRequest(c, m, n++);
                const auto sent = Clock::now();
                const int status = http.exchange(request);
                latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
                if (status >= 300)
                    throw std::runtime_error("HTTP " + std::to_string(status) + ": " + http.lastBody());
            }
        });
}

Turn directTurn(Case c, int connections, double seconds) {
    return runTurn(
        connections, seconds,
        [c](int i, auto &arrive, std::atomic<bool> &go, std::atomic<bool> &stop, std::vector<double> &latencies) {
            const Data &d = data();
            DirectCall call = directCall(c, d.members[i]);
            asio::io_context io(1);
            gateway::PgConnection conn(io.get_executor(), backend().env().dbConninfo);
            const gateway::Config config; // the statement time-out the gateway sends by default
            std::exception_ptr failure;
            auto loop = [&]() -> asio::awaitable<void> {
                std::size_t n = static_cast<std::size_t>(i) * 7919;
                auto once = [&]() -> asio::awaitable<void> {
                    std::vector<gateway::PgStatement> statements{call.statement};
                    if (call.keyParam >= 0)
                        statements[0].params[call.keyParam] = d.messages[n % d.messages.size()];
                    ++n;
                    auto results =
                        co_await gateway::runAsCaller(conn, call.ctx, config, std::move(statements), call.readOnly);
                    // what the gateway answers is this text, as Postgres wrote it; an insert
                    // without representation answers only its count of rows
                    const PGresult *r = results[0].get();
                    if (PQntuples(r) > 0)
                        benchmark::DoNotOptimize(PQgetvalue(r, 0, 0));
                    else if (PQresultStatus(r) != PGRES_COMMAND_OK ||
                             std::atoll(PQcmdTuples(const_cast<PGresult *>(r))) != 1)
                        throw std::runtime_error("the direct side's statement answered nothing");
                };
                for (int w = 0; w < kWarmUp; ++w)
                    co_await once();
                arrive();
                go.wait(false);
                latencies.reserve(1 << 16);
                while (!stop) {
                    const auto sent = Clock::now();
                    co_await once();
                    latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
                }
            };
            asio::co_spawn(io, loop(), [&](std::exception_ptr e) { failure = e; });
            io.run();
            if (failure)
                std::rethrow_exception(failure);
        });
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double quantile(std::vector<double> &sorted, double q) {
    return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(q * sorted.size()))];
}

void LikeForLike(benchmark::State &state, Case c) {
    const int connections = static_cast<int>(state.range(0));
    const double seconds = setting("ORVANTA_BENCH_SECONDS", 2);
    const int rounds = std::max(1, static_cast<int>(setting("ORVANTA_BENCH_ROUNDS", 3)));
    const char *sideSetting = std::getenv("ORVANTA_BENCH_SIDE");
    const std::string side = sideSetting ? sideSetting : "";
    data();
    // what the turns of one side came to
    struct Side {
        std::vector<double> rps, gatewayCpu, clusterCpu, latency;
        void add(const Turn &t) {
            const double n = static_cast<double>(std::max<std::size_t>(t.requests, 1));
            rps.push_back(static_cast<double>(t.requests) / t.seconds);
            gatewayCpu.push_back(t.gatewayCpu / n * 1e6);
            clusterCpu.push_back(t.clusterCpu / n * 1e6);
            latency.insert(latency.end(), t.latencies.begin(), t.latencies.end());
        }
    } gw, direct;
    try {
        for (auto _ : state) {
            for (int r = 0; r < rounds; ++r) {
                if (side != "gateway")
                    direct.add(directTurn(c, connections, seconds));
                if (side != "direct")
                    gw.add(gatewayTurn(c, connections, seconds));
            }
        }
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
        return;
    }
    std::sort(gw.latency.begin(), gw.latency.end());
    std::sort(direct.latency.begin(), direct.latency.end());
    state.counters["gw_rps"] = median(gw.rps);
    state.counters["direct_rps"] = median(direct.rps);
    state.counters["ratio"] = direct.rps.empty() || gw.rps.empty() ? 0 : median(gw.rps) / median(direct.rps);
    state.counters["gw_p50_us"] = quantile(gw.latency, 0.50);
    state.counters["gw_p99_us"] = quantile(gw.latency, 0.99);
    state.counters["direct_p50_us"] = quantile(direct.latency, 0.50);
    state.counters["direct_p99_us"] = quantile(direct.latency, 0.99);
    // the gateway's CPU per request it served, and per direct request (what it spends meanwhile on its own)
    state.counters["gw_cpu_us"] = median(gw.gatewayCpu);
    state.counters["gw_idle_cpu_us"] = median(direct.gatewayCpu);
    state.counters["db_cpu_us_gw"] = median(gw.clusterCpu);
    state.counters["db_cpu_us_direct"] = median(direct.clusterCpu);
}

} // namespace

int main(int argc, char **argv) {
    const std::pair<const char *, Case> cases[] = {
        {"ByKey", Case::ByKey}, {"Filtered50", Case::Filtered}, {"Rpc", Case::Rpc}, {"Insert", Case::Insert}};
    for (const auto &[name, c] : cases)
        benchmark::RegisterBenchmark(name, [c = c](benchmark::State &s) { LikeForLike(s, c); })
            ->Arg(1)
            ->Arg(8)
            ->Arg(64)
            ->Iterations(1)
            ->UseRealTime()
            ->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    cleanUp();
    return 0;
}
