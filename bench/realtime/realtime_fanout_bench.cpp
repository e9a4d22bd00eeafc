// Fan-out of one insert to many subscribers of a change feed on loopback: the time from sending
// the insert (its commit comes within that request) to the last subscriber's delivery. Each
// subscriber is its own socket and channel on the realtime tests' table rt_messages, filtered to
// the bench's room; the argument says how many distinct users they are (each distinct role and
// claims costs the gateway one read of the row). The goal: 200 subscribers within 50 ms.
//
// Needs a running local back end with that table: scripts/backend-up --test-env FILE, then
// tests/realtime/apply_test_schema FILE tests/realtime/realtime_test_schema.sql, and
// ORVANTA_BACKEND_ENV=FILE (else the test fixture's file).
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

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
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

std::string tokenFor(int user) {
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    char sub[37];
    std::snprintf(sub, sizeof sub, "00000000-0000-4000-8000-%012d", user);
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
    asio::ip::tcp::socket socket(io);
    socket.connect(asio::ip::tcp::endpoint(asio::ip::make_address(env().host()), env().port()));
    http::request<http::string_body> req{http::verb::post, "/rest/v1/rt_messages", 11};
    req.set(http::field::host, "127.0.0.1");
    req.set("apikey", env().serviceKey);
    req.set(http::field::content_type, "application/json");
    req.body() =
        nlohmann::json{{"room_id", room}, {"body", "fan-out"}, {"user_id", "00000000-0000-4000-8000-000000000000"}}
            .dump();
    req.prepare_payload();
    http::write(socket, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(socket, buffer, res);
    if (res.result_int() != 201)
        throw std::runtime_error("insert failed: " + res.body());
}

void BM_FanOutOfOneInsert(benchmark::State &state) {
    const int users = int(state.range(0));
    asio::io_context io;
    const std::string room = "bench-" + gateway::randomHex(6);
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

} // namespace

BENCHMARK(BM_FanOutOfOneInsert)->Arg(1)->Arg(kSubscribers)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
