// get_quiz_leaderboard_top5 (signed out) and get_user_quiz_stats (a member's own) through the
// gateway, one request at a time over a keep-alive-free connection each, as the app sends them,
// with 10,000 and then 100,000 members who answered 20 questions each. The top five reads the
// members' kept totals off their standing index: goal under 5 ms a call (p50) at both sizes,
// whatever the number of members. The statistics still place the member among all of them; the
// run records their figures (p50 and p99). The members are made once (fixed ids and addresses)
// and found again by later runs; the larger field adds to the smaller one. After seeding the
// tables are vacuumed and analysed, and ten calls warm the gateway's connections before timing.
#include "test_client.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace orvanta::backend_test;
using Clock = std::chrono::steady_clock;

constexpr int kQuestions = 20;

const Backend &backend() {
    static const Backend b = [] {
        auto loaded = BackendTestEnv::fromEnvironment();
        if (!loaded)
            loaded = BackendTestEnv::fromFile(ORVANTA_BACKEND_TEST_ENV_FILE);
        if (!loaded) {
            std::cerr
                << "bench_quiz_procedures: no back end; start one with scripts/backend-up --test-env FILE and set "
                << BackendTestEnv::kVariable << "=FILE" << std::endl;
            std::exit(2);
        }
        return Backend(*loaded);
    }();
    return b;
}

// The members, their answers (about two in three right) and the bench's questions; answers the
// member id and user id of one member in the middle of the field.
std::pair<std::string, std::string> seed(int members) {
    const std::string sql = R"sql(
insert into public.questions (id, category, question, options, correct_index)
select 'bench_quiz_q' || n, 'bench_quiz', 'Pytanie ' || n, array['a', 'b', 'c'], n % 3
  from generate_series(1, )sql" +
                            std::to_string(kQuestions) + R"sql() n
on conflict (id) do nothing;
insert into auth.users (id, email, email_confirmed_at)
select md5('orvanta-quiz-bench-' || n)::uuid, 'quiz-bench-' || n || '@example.test', now()
  from generate_series(1, )sql" +
                            std::to_string(members) + R"sql() n
on conflict (id) do nothing;
insert into public.quiz_results (member_id, user_id, question_id, category, selected_index, created_at)
select u.member_id, u.id::text, q.id, q.category, case when (n + q.correct_index) % 3 = 0 then 0 else q.correct_index end,
       now() - make_interval(mins => n + q.correct_index)
  from generate_series(1, )sql" +
                            std::to_string(members) + R"sql() n
  join public.users_auth u on u.id = md5('orvanta-quiz-bench-' || n)::uuid
  cross join public.questions q
 where q.category = 'bench_quiz'
on conflict (member_id, question_id) do nothing;
-- Measured as a live table stands, not as a bulk load leaves it: without this, the background
-- vacuum, statistics and checkpoint of the fresh rows land inside the timed calls.
vacuum (analyze);
checkpoint;
select u.member_id || ' ' || u.id from public.users_auth u where u.id = md5('orvanta-quiz-bench-)sql" +
                            std::to_string(members / 2) + R"sql(')::uuid;
)sql";
    const std::string out = ownerSql(backend().env(), sql);
    // The last line of psql's output is the member's "member_id user_id".
    std::string last = out;
    while (!last.empty() && (last.back() == '\n' || last.back() == '\r'))
        last.pop_back();
    last = last.substr(last.find_last_of('\n') + 1);
    const auto space = last.find(' ');
    if (space == std::string::npos) {
        std::cerr << "bench_quiz_procedures: seeding failed: " << out << std::endl;
        std::exit(2);
    }
    return {last.substr(0, space), last.substr(space + 1)};
}

const std::pair<std::string, std::string> &member(int members) {
    static std::map<int, std::pair<std::string, std::string>> seeded;
    auto found = seeded.find(members);
    if (found == seeded.end())
        found = seeded.emplace(members, seed(members)).first;
    return found->second;
}

void record(benchmark::State &state, std::vector<double> latencies) {
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) {
        return latencies.empty() ? 0.0 : latencies[std::min(latencies.size() - 1, std::size_t(q * latencies.size()))];
    };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
}

void call(benchmark::State &state, const std::string &name, const nlohmann::json &args, const std::string &token) {
    // The gateway's connections plan the call once each; those first calls are not the steady state.
    for (int i = 0; i < 10; ++i)
        backend().rpc(name, args, token);
    std::vector<double> latencies;
    for (auto _ : state) {
        const auto sent = Clock::now();
        const Reply r = backend().rpc(name, args, token);
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        if (r.status != 200) {
            state.SkipWithError((name + " answered " + std::to_string(r.status) + ": " + r.body).c_str());
            return;
        }
        benchmark::DoNotOptimize(r.body);
    }
    record(state, std::move(latencies));
}

void LeaderboardTop5(benchmark::State &state) {
    member(int(state.range(0)));
    call(state, "get_quiz_leaderboard_top5", nlohmann::json::object(), {});
}

void MemberStatistics(benchmark::State &state) {
    const auto &[memberId, userId] = member(int(state.range(0)));
    call(state, "get_user_quiz_stats", {{"p_member_id", memberId}}, backend().userToken(userId));
}

} // namespace

BENCHMARK(LeaderboardTop5)->Arg(10000)->Arg(100000)->Iterations(100)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(MemberStatistics)->Arg(10000)->Arg(100000)->Iterations(100)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
