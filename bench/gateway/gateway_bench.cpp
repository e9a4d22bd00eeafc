// The gateway's cost per request: the same filtered select of one row as an HTTP request with a
// keep-alive connection, and as one prepared-free libpq query on a connection already switched to
// the anonymous role. The goal is at most 1.5 times the raw time per request (the
// GatewayOverRaw counter "ratio").
#include "backend_test_env.h"

#include <benchmark/benchmark.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <libpq-fe.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <stdexcept>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using orvanta::backend_test::BackendTestEnv;

const BackendTestEnv &env() {
    static const BackendTestEnv e = [] {
        auto loaded = BackendTestEnv::fromEnvironment();
        if (!loaded)
            loaded = BackendTestEnv::fromFile(ORVANTA_BACKEND_TEST_ENV_FILE);
        if (!loaded) {
            std::cerr << "bench_gateway: no back end; start one with scripts/backend-up --test-env FILE and set "
                      << BackendTestEnv::kVariable << "=FILE" << std::endl;
            std::exit(2);
        }
        return *loaded;
    }();
    return e;
}

// One keep-alive HTTP connection.
class HttpClient {
public:
    HttpClient()
        : _stream(_io) {
        _stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address(env().host()), env().port()));
        _stream.socket().set_option(asio::ip::tcp::no_delay(true));
    }
    std::string send(http::verb verb, const std::string &target, const std::string &body = {},
                     const std::string &token = {}) {
        http::request<http::string_body> req{verb, target, 11};
        req.set(http::field::host, "127.0.0.1");
        req.set("apikey", env().anonKey);
        if (!token.empty())
            req.set(http::field::authorization, "Bearer " + token);
        if (!body.empty()) {
            req.set(http::field::content_type, "application/json");
            req.body() = body;
        }
        req.keep_alive(true);
        req.prepare_payload();
        http::write(_stream, req);
        http::response<http::string_body> res;
        http::read(_stream, _buffer, res);
        if (res.result_int() >= 300)
            throw std::runtime_error("HTTP " + std::to_string(res.result_int()) + ": " + res.body());
        return std::move(res.body());
    }

private:
    asio::io_context _io;
    beast::tcp_stream _stream;
    beast::flat_buffer _buffer;
};

class RawClient {
public:
    RawClient()
        : _conn(PQconnectdb(env().dbConninfo.c_str()), &PQfinish) {
        if (PQstatus(_conn.get()) != CONNECTION_OK)
            throw std::runtime_error(PQerrorMessage(_conn.get()));
        PQclear(PQexec(_conn.get(), "set role anon"));
    }
    int select(const std::string &platform) {
        const char *values[] = {platform.c_str()};
        PGresult *r = PQexecParams(_conn.get(),
                                   "select platform, latest_version, build_number from public.app_versions "
                                   "where platform = $1",
                                   1, nullptr, values, nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            throw std::runtime_error(PQresultErrorMessage(r));
        const int rows = PQntuples(r);
        PQclear(r);
        return rows;
    }

private:
    std::unique_ptr<PGconn, decltype(&PQfinish)> _conn;
};

const std::string &platform() {
    static const std::string p = [] {
        std::mt19937_64 rng{std::random_device{}()};
        const std::string name = "bench-" + std::to_string(rng());
        HttpClient c;
        c.send(http::verb::post, "/rest/v1/app_versions",
               R"({"platform":")" + name + R"(","latest_version":"1.0.0","build_number":1})", env().serviceKey);
        return name;
    }();
    return p;
}

std::string target() {
    return "/rest/v1/app_versions?select=platform,latest_version,build_number&platform=eq." + platform();
}

void GatewaySelect(benchmark::State &state) {
    HttpClient client;
    const std::string t = target();
    for (auto _ : state)
        benchmark::DoNotOptimize(client.send(http::verb::get, t));
    state.SetItemsProcessed(state.iterations());
}

// The HTTP floor: a request that never reaches the database.
void GatewayHealth(benchmark::State &state) {
    HttpClient client;
    for (auto _ : state)
        benchmark::DoNotOptimize(client.send(http::verb::get, "/auth/v1/health"));
    state.SetItemsProcessed(state.iterations());
}

void RawLibpqSelect(benchmark::State &state) {
    RawClient raw;
    const std::string p = platform();
    for (auto _ : state)
        benchmark::DoNotOptimize(raw.select(p));
    state.SetItemsProcessed(state.iterations());
}

// Both in turn on one thread, so that the machine's load affects them alike.
void GatewayOverRaw(benchmark::State &state) {
    HttpClient client;
    RawClient raw;
    const std::string t = target();
    const std::string p = platform();
    constexpr int kRound = 200;
    // both sides warm before timing: plans cached, connections and buffers in use
    for (int i = 0; i < kRound; ++i) {
        benchmark::DoNotOptimize(raw.select(p));
        benchmark::DoNotOptimize(client.send(http::verb::get, t));
    }
    double rawSeconds = 0;
    double gatewaySeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRound; ++i)
            benchmark::DoNotOptimize(raw.select(p));
        auto middle = std::chrono::steady_clock::now();
        for (int i = 0; i < kRound; ++i)
            benchmark::DoNotOptimize(client.send(http::verb::get, t));
        auto end = std::chrono::steady_clock::now();
        rawSeconds += std::chrono::duration<double>(middle - start).count();
        gatewaySeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double n = static_cast<double>(state.iterations()) * kRound;
    state.counters["raw_us"] = rawSeconds / n * 1e6;
    state.counters["gateway_us"] = gatewaySeconds / n * 1e6;
    state.counters["ratio"] = gatewaySeconds / rawSeconds;
}

} // namespace

BENCHMARK(GatewaySelect)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(GatewayHealth)->UseRealTime();
BENCHMARK(RawLibpqSelect)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(GatewayOverRaw)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
