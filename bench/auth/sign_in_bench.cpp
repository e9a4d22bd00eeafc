// Password sign-ins from one address: `clients` callers sign in over and over for a few seconds,
// each a connection of its own as a browser tab or app would open. Reports sign-ins per second
// and the p50 and p99 latency; the goal is at least 100 a second with p99 under 300 ms. A run
// comes from a loopback address of its own and stays under that address's sign-in limit (500 in
// five minutes), so every attempt is a real password check.
#include "test_client.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace orvanta::backend_test;
using Clock = std::chrono::steady_clock;

const Backend &backend() {
    static const Backend b = [] {
        auto loaded = BackendTestEnv::fromEnvironment();
        if (!loaded)
            loaded = BackendTestEnv::fromFile(ORVANTA_BACKEND_TEST_ENV_FILE);
        if (!loaded) {
            std::cerr << "bench_sign_in: no back end; start one with scripts/backend-up --test-env FILE and set "
                      << BackendTestEnv::kVariable << "=FILE" << std::endl;
            std::exit(2);
        }
        return Backend(*loaded);
    }();
    return b;
}

void PasswordSignIns(benchmark::State &state) {
    const int clients = static_cast<int>(state.range(0));
    const auto window = std::chrono::milliseconds(state.range(1));
    // one account per caller, so that no two callers wait on one user row
    std::vector<Backend::User> users;
    for (int i = 0; i < clients; ++i)
        users.push_back(backend().createUser());
    const std::string address = freshLoopbackAddress();
    const Headers headers = {{"apikey", backend().env().anonKey}, {"Content-Type", "application/json"}};
    std::vector<double> latencies;
    std::mutex latenciesLock;
    std::atomic<int> failures{0};
    std::atomic<int> attempts{0};
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto end = start + window;
        std::vector<std::thread> callers;
        for (int i = 0; i < clients; ++i)
            callers.emplace_back([&, i] {
                const std::string body =
                    nlohmann::json{{"email", users[i].email}, {"password", users[i].password}}.dump();
                std::vector<double> mine;
                // 480 attempts at most, under the address's limit
                while (Clock::now() < end && attempts.fetch_add(1) < 480) {
                    const auto sent = Clock::now();
                    const Reply r = httpRequest(backend().env().host(), backend().env().port(), "POST",
                                                "/auth/v1/token?grant_type=password", headers, body, address);
                    mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
                    if (r.status != 200)
                        failures.fetch_add(1);
                }
                const std::lock_guard lock(latenciesLock);
                latencies.insert(latencies.end(), mine.begin(), mine.end());
            });
        for (auto &t : callers)
            t.join();
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    if (failures > 0)
        state.SkipWithError((std::to_string(failures.load()) + " sign-ins were refused").c_str());
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) {
        return latencies.empty() ? 0.0 : latencies[std::min(latencies.size() - 1, std::size_t(q * latencies.size()))];
    };
    state.counters["sign_ins_per_s"] = static_cast<double>(latencies.size()) / seconds;
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
}

} // namespace

// clients, window in milliseconds
BENCHMARK(PasswordSignIns)
    ->Args({1, 3000})
    ->Args({8, 3000})
    ->Args({16, 3000})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
