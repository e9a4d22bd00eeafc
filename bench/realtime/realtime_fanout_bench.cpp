// Change feeds through the gateway's realtime socket on loopback, three ways:
//
// - BM_FanOutOfOneInsert: the time from sending one insert (its commit comes within that request)
//   to the last of 200 subscribers' delivery; the argument says how many distinct users they are
//   (each distinct role and claims is one more group whose visibility the gateway checks). Goal:
//   200 subscribers within 50 ms.
// - BM_OneInsertToManyMembers: one insert to 5,000 distinct members, 100 channels a socket (the
//   gateway's limit per connection). Goal: all delivered, p99 under 1 s.
// - BM_SustainedInserts: 500 inserts a second for 20 s into a room that 200 distinct members
//   follow, one socket each. Goal: all delivered, p99 under 500 ms.
//
// Counters: delivered (a fraction of expected), p50_ms and p99_ms of the delay from sending an
// insert to a member receiving it, and gateway_cpu (CPU seconds of the gateway process per second
// of the run, from /proc; -1 when its process is not found).
//
// Needs a running local back end with the realtime tests' table rt_messages:
// scripts/backend-up --test-env FILE, then
// tests/realtime/apply_test_schema FILE tests/realtime/realtime_test_schema.sql, and
// ORVANTA_BACKEND_ENV=FILE (else the test fixture's file). ORVANTA_GATEWAY_PID names the gateway's
// process; else it is the process listening on the URL's port.
#include "backend_test_env.h"
#include "jwt.h"

#include <benchmark/benchmark.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <nlohmann/json.hpp>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using orvanta::backend_test::BackendTestEnv;

constexpr int kSubscribers = 200;

const BackendTestEnv &env() {
    static const BackendTestEnv e = [] {
        auto loaded = BackendTestEnv::fromEnvironment();
        if (!loaded)
            loaded = BackendTestEnv::fromFile(ORVANTA_BACKEND_TEST_ENV_FILE);
        if (!loaded) {
            std::cerr << "bench_realtime: no back end; start one with scripts/backend-up --test-env FILE and set "
                      << BackendTestEnv::kVariable << "=FILE" << std::endl;
            std::exit(2);
        }
        return *loaded;
    }();
    return e;
}

std::string memberId(int user) {
    char sub[37];
    std::snprintf(sub, sizeof sub, "00000000-0000-4000-8000-%012d", user);
    return sub;
}

// One request with the service key on a connection of its own.
http::response<http::string_body> postAsService(asio::io_context &io, const std::string &path,
                                                const nlohmann::json &body) {
    asio::ip::tcp::socket socket(io);
    socket.connect(asio::ip::tcp::endpoint(asio::ip::make_address(env().host()), env().port()));
    http::request<http::string_body> req{http::verb::post, path, 11};
    req.set(http::field::host, "127.0.0.1");
    req.set("apikey", env().serviceKey);
    req.set(http::field::content_type, "application/json");
    req.body() = body.dump();
    req.prepare_payload();
    http::write(socket, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(socket, buffer, res);
    return res;
}

// The gateway refuses a token of nobody: members 1..count get bare accounts first.
void makeMembers(int count) {
    static int made = 0;
    if (count <= made)
        return;
    nlohmann::json ids = nlohmann::json::array();
    for (int u = made + 1; u <= count; ++u)
        ids.push_back(memberId(u));
    asio::io_context io;
    const auto res = postAsService(io, "/rest/v1/rpc/rt_test_users", nlohmann::json{{"p_ids", ids}});
    if (res.result_int() / 100 != 2)
        throw std::runtime_error("cannot make the members: " + res.body());
    made = count;
}

std::string tokenFor(int user) {
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string sub = memberId(user);
    return gateway::signJwt({{"role", "authenticated"}, {"aud", "authenticated"}, {"sub", sub}, {"exp", now + 3600}},
                            env().jwtSecret);
}

class Subscriber {
public:
    Subscriber(asio::io_context &io, const std::string &room, const std::string &token) : _ws(io) {
        auto &socket = beast::get_lowest_layer(_ws);
        socket.connect(asio::ip::tcp::endpoint(asio::ip::make_address(env().host()), env().port()));
        socket.set_option(asio::ip::tcp::no_delay(true));
        _ws.handshake("127.0.0.1", "/realtime/v1/websocket?vsn=1.0.0&apikey=" + env().anonKey);
        const nlohmann::json join = {{"topic", "realtime:bench"},
                                     {"event", "phx_join"},
                                     {"ref", "1"},
                                     {"join_ref", "1"},
                                     {"payload",
                                      {{"access_token", token},
                                       {"config",
                                        {{"postgres_changes",
                                          {{{"event", "INSERT"},
                                            {"schema", "public"},
                                            {"table", "rt_messages"},
                                            {"filter", "room_id=eq." + room}}}}}}}}};
        _ws.write(asio::buffer(join.dump()));
        while (true) {
            const auto m = next();
            if (m.value("event", "") == "phx_reply") {
                if (m["payload"].value("status", "") != "ok")
                    throw std::runtime_error("join refused: " + m.dump());
                break;
            }
        }
    }

    // Reads until the next change arrives.
    void awaitChange() {
        while (next().value("event", "") != "postgres_changes") {
        }
    }

private:
    nlohmann::json next() {
        beast::flat_buffer buffer;
        _ws.read(buffer);
        return nlohmann::json::parse(beast::buffers_to_string(buffer.data()));
    }

    websocket::stream<asio::ip::tcp::socket> _ws;
};

void insert(asio::io_context &io, const std::string &room) {
    const auto res = postAsService(
        io, "/rest/v1/rt_messages",
        nlohmann::json{{"room_id", room}, {"body", "fan-out"}, {"user_id", "00000000-0000-4000-8000-000000000000"}});
    if (res.result_int() != 201)
        throw std::runtime_error("insert failed: " + res.body());
}

void BM_FanOutOfOneInsert(benchmark::State &state) {
    const int users = int(state.range(0));
    asio::io_context io;
    const std::string room = "bench-" + gateway::randomHex(6);
    makeMembers(users);
    std::vector<std::string> tokens;
    for (int u = 0; u < users; ++u)
        tokens.push_back(tokenFor(u + 1));
    std::vector<std::unique_ptr<Subscriber>> subscribers;
    for (int i = 0; i < kSubscribers; ++i)
        subscribers.push_back(std::make_unique<Subscriber>(io, room, tokens[std::size_t(i % users)]));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        insert(io, room);
        for (auto &s : subscribers)
            s->awaitChange();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["subscribers"] = kSubscribers;
    state.counters["users"] = users;
}

// --- many members, asynchronously ---------------------------------------------------------

using Clock = std::chrono::steady_clock;

// CPU seconds the gateway's process has used so far, or a negative number when it is not found.
double gatewayCpuSeconds() {
    static const long pid = [] {
        if (const char *given = std::getenv("ORVANTA_GATEWAY_PID"))
            return std::atol(given);
        // The socket inode listening on the URL's port, then the process holding it.
        char wanted[16];
        std::snprintf(wanted, sizeof wanted, ":%04X", unsigned(env().port()));
        std::ifstream tcp("/proc/net/tcp");
        std::string line, inode;
        while (std::getline(tcp, line)) {
            std::istringstream in(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, node;
            in >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> node;
            if (state == "0A" && local.size() > 5 && local.substr(local.size() - 5) == wanted)
                inode = node;
        }
        if (inode.empty())
            return -1L;
        const std::string target = "socket:[" + inode + "]";
        for (const auto &proc : std::filesystem::directory_iterator("/proc")) {
            const std::string name = proc.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::error_code ec;
            for (const auto &fd : std::filesystem::directory_iterator(proc.path() / "fd", ec)) {
                std::error_code link;
                if (std::filesystem::read_symlink(fd.path(), link).string() == target)
                    return std::atol(name.c_str());
            }
        }
        return -1L;
    }();
    if (pid <= 0)
        return -1;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) // state ... cmajflt: fields 3 to 13
        fields >> skip;
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) / double(sysconf(_SC_CLK_TCK));
}

// When each insert was sent (steady-clock nanoseconds, 0 until sent), by insert number; written
// by the inserters' thread, read by the members' threads.
using SentTimes = std::vector<std::atomic<std::int64_t>>;

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// What the members of one client thread received: one delay per delivery of an insert they were
// meant to get.
struct Deliveries {
    const SentTimes *sent = nullptr;
    std::vector<double> delaysMs; // the thread's own until it stops
    std::atomic<long> count{0};
    std::atomic<int> joined{0};

    void received(std::string_view frame) {
        // The bench's rows say their number in the body: "seq-N".
        const auto at = frame.find("\"body\":\"seq-");
        if (at == std::string_view::npos)
            return;
        const std::size_t n = std::strtoul(frame.data() + at + 12, nullptr, 10);
        const std::int64_t at_ = n < sent->size() ? (*sent)[n].load() : 0;
        if (at_ != 0) {
            delaysMs.push_back(double(nowNs() - at_) / 1e6);
            ++count;
        }
    }
};

double percentile(std::vector<double> &delaysMs, double p) {
    if (delaysMs.empty())
        return -1;
    std::sort(delaysMs.begin(), delaysMs.end());
    return delaysMs[std::min(delaysMs.size() - 1, std::size_t(p * double(delaysMs.size())))];
}

using WebSocket = websocket::stream<beast::tcp_stream>;

// One socket with its channels, each joined by a member of its own, all following one room.
asio::awaitable<void> member(std::shared_ptr<WebSocket> ws, std::vector<std::string> tokens, std::string room,
                             Deliveries &deliveries) {
    auto &socket = beast::get_lowest_layer(*ws);
    co_await socket.async_connect(asio::ip::tcp::endpoint(asio::ip::make_address(env().host()), env().port()),
                                  asio::use_awaitable);
    socket.socket().set_option(asio::ip::tcp::no_delay(true));
    socket.expires_never();
    co_await ws->async_handshake("127.0.0.1", "/realtime/v1/websocket?vsn=1.0.0&apikey=" + env().anonKey,
                                 asio::use_awaitable);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const nlohmann::json join = {{"topic", "realtime:bench-" + std::to_string(i)},
                                     {"event", "phx_join"},
                                     {"ref", std::to_string(i)},
                                     {"join_ref", std::to_string(i)},
                                     {"payload",
                                      {{"access_token", tokens[i]},
                                       {"config",
                                        {{"postgres_changes",
                                          {{{"event", "INSERT"},
                                            {"schema", "public"},
                                            {"table", "rt_messages"},
                                            {"filter", "room_id=eq." + room}}}}}}}}};
        co_await ws->async_write(asio::buffer(join.dump()), asio::use_awaitable);
    }
    beast::flat_buffer buffer;
    for (;;) {
        boost::system::error_code ec;
        co_await ws->async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
        if (ec)
            co_return;
        const std::string_view frame(static_cast<const char *>(buffer.data().data()), buffer.size());
        if (frame.find("\"phx_reply\"") != std::string_view::npos) {
            if (frame.find("\"status\":\"ok\"") == std::string_view::npos)
                throw std::runtime_error("join refused: " + std::string(frame));
            ++deliveries.joined;
        } else {
            deliveries.received(frame);
        }
        buffer.consume(buffer.size());
    }
}

// Sends inserts 0..count-1 into the room, insert n due `gap` after insert n-1, over a few
// keep-alive connections so that one slow answer does not hold the rest back.
asio::awaitable<void> inserter(int &next, int count, Clock::time_point start, Clock::duration gap, std::string room,
                               SentTimes &sent) {
    auto executor = co_await asio::this_coro::executor;
    beast::tcp_stream http(executor);
    co_await http.async_connect(asio::ip::tcp::endpoint(asio::ip::make_address(env().host()), env().port()),
                                asio::use_awaitable);
    http.socket().set_option(asio::ip::tcp::no_delay(true));
    asio::steady_timer timer(executor);
    beast::flat_buffer buffer;
    while (next < count) {
        const int n = next++;
        timer.expires_at(start + gap * n);
        co_await timer.async_wait(asio::use_awaitable);
        http::request<http::string_body> req{http::verb::post, "/rest/v1/rt_messages", 11};
        req.set(http::field::host, "127.0.0.1");
        req.set("apikey", env().serviceKey);
        req.set(http::field::content_type, "application/json");
        req.keep_alive(true);
        req.body() = nlohmann::json{{"room_id", room},
                                    {"body", "seq-" + std::to_string(n)},
                                    {"user_id", "00000000-0000-4000-8000-000000000000"}}
                         .dump();
        req.prepare_payload();
        sent[std::size_t(n)] = nowNs();
        co_await http::async_write(http, req, asio::use_awaitable);
        http::response<http::string_body> res;
        co_await http::async_read(http, buffer, res, asio::use_awaitable);
        if (res.result_int() != 201)
            throw std::runtime_error("insert failed: " + res.body());
    }
}

// `members` distinct members, `perSocket` channels a socket, receive `inserts` inserts sent
// `gap` apart; reports into the state's counters.
void runMembers(benchmark::State &state, int members, int perSocket, int inserts, Clock::duration gap) {
    // The members' sockets are read on threads of their own, so that the bench's reading is not
    // what holds deliveries back; the inserts go out from this thread.
    constexpr int kReaderThreads = 4;
    asio::io_context io(1);
    auto keepInserting = asio::make_work_guard(io); // run_for returns at once on a context without work
    const std::string room = "bench-" + gateway::randomHex(6);
    SentTimes sent(static_cast<std::size_t>(inserts));
    const long expected = long(members) * inserts;
    makeMembers(members);
    std::vector<std::unique_ptr<asio::io_context>> readers;
    std::vector<std::unique_ptr<Deliveries>> deliveries;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keep;
    for (int t = 0; t < kReaderThreads; ++t) {
        readers.push_back(std::make_unique<asio::io_context>(1));
        keep.push_back(asio::make_work_guard(*readers.back()));
        deliveries.push_back(std::make_unique<Deliveries>());
        deliveries.back()->sent = &sent;
    }
    std::mutex failureMutex;
    std::exception_ptr failure;
    auto onDone = [&](std::exception_ptr e) {
        std::lock_guard lock(failureMutex);
        if (e && !failure)
            failure = e;
    };
    std::vector<std::shared_ptr<WebSocket>> sockets;
    for (int first = 0, t = 0; first < members; first += perSocket, t = (t + 1) % kReaderThreads) {
        std::vector<std::string> tokens;
        for (int u = first; u < std::min(members, first + perSocket); ++u)
            tokens.push_back(tokenFor(u + 1));
        sockets.push_back(std::make_shared<WebSocket>(*readers[std::size_t(t)]));
        asio::co_spawn(*readers[std::size_t(t)],
                       member(sockets.back(), std::move(tokens), room, *deliveries[std::size_t(t)]), onDone);
    }
    std::vector<std::thread> threads;
    for (auto &r : readers)
        threads.emplace_back([&r] { r->run(); });
    auto total = [&](auto field) {
        long n = 0;
        for (const auto &d : deliveries)
            n += long(((*d).*field).load());
        return n;
    };
    auto failed = [&] {
        std::lock_guard lock(failureMutex);
        return failure;
    };
    auto runUntil = [&](const std::function<bool()> &done, Clock::duration limit) {
        const auto end = Clock::now() + limit;
        while (!done() && !failed() && Clock::now() < end)
            io.run_for(std::chrono::milliseconds(20));
    };
    auto finish = [&] {
        for (auto &ws : sockets)
            asio::post(ws->get_executor(), [ws] { beast::get_lowest_layer(*ws).close(); });
        keep.clear();
        for (auto &r : readers)
            r->stop();
        for (auto &t : threads)
            t.join();
    };
    runUntil([&] { return total(&Deliveries::joined) >= members; }, std::chrono::minutes(5));
    if (auto e = failed()) {
        finish();
        std::rethrow_exception(e);
    }
    if (total(&Deliveries::joined) < members) {
        finish();
        state.SkipWithError("the members did not all join in time");
        return;
    }

    for (auto _ : state) {
        const double cpuBefore = gatewayCpuSeconds();
        const auto start = Clock::now() + std::chrono::milliseconds(50);
        int next = 0;
        for (int c = 0; c < std::min(4, inserts); ++c)
            asio::co_spawn(io, inserter(next, inserts, start, gap, room, sent), onDone);
        runUntil([&] { return next >= inserts; }, gap * inserts + std::chrono::seconds(30));
        // Then as long as deliveries keep coming, up to 10 s after the last insert.
        runUntil([&] { return total(&Deliveries::count) >= expected; }, std::chrono::seconds(10));
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(wall);
        const double cpuAfter = gatewayCpuSeconds();
        state.counters["gateway_cpu"] = cpuBefore < 0 ? -1 : (cpuAfter - cpuBefore) / wall;
    }
    finish();
    if (auto e = failed())
        std::rethrow_exception(e);
    std::vector<double> delaysMs;
    for (const auto &d : deliveries)
        delaysMs.insert(delaysMs.end(), d->delaysMs.begin(), d->delaysMs.end());
    state.counters["members"] = members;
    state.counters["inserts"] = inserts;
    state.counters["delivered"] = double(delaysMs.size()) / double(expected);
    state.counters["p50_ms"] = percentile(delaysMs, 0.50);
    state.counters["p99_ms"] = percentile(delaysMs, 0.99);
    state.counters["max_ms"] = percentile(delaysMs, 1.0);
}

void BM_OneInsertToManyMembers(benchmark::State &state) {
    runMembers(state, int(state.range(0)), 100, 1, std::chrono::milliseconds(0));
}

void BM_SustainedInserts(benchmark::State &state) {
    const int perSecond = int(state.range(1));
    runMembers(state, int(state.range(0)), 1, perSecond * 20, std::chrono::microseconds(1000000 / perSecond));
}

} // namespace

BENCHMARK(BM_FanOutOfOneInsert)->Arg(1)->Arg(kSubscribers)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneInsertToManyMembers)->Arg(5000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SustainedInserts)->Args({200, 500})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
