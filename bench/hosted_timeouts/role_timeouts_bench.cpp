// The REST reads and procedures of the app's heaviest screens as the hosted service runs them: each in
// a transaction of its own, as the API role the request takes (authenticated for a member or an
// administrator, anon for a guest) with the caller's claims and that role's statement time-out
// (anon 3 s, authenticated 8 s; the service role has none of its own and runs under the 8 s of the
// role the interface logs in as), the way the REST interface runs a request. A read that needs longer is
// cancelled by the time-out and the benchmark reports the error. Each row prints its time and its
// role's limit (limit_ms) with the share of it used.
//
// Run by bench/hosted_timeouts/run-role-timeouts, which lays down the migrations, the demo data and
// the demo data grown a hundred times in a throwaway cluster and names it in ORVANTA_BENCH_DB.
//
// Recorded on the shared 8-core build machine under load (debug build, 6,900 accounts, 12,700 chat
// messages, 8,800 quiz answers): the longest of each read 2-27 ms, the administrators' full user list
// 114 ms (1.4 % of its 8 s), none above 0.4 % of its role's limit but that one.
#include <libpq-fe.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char *admin = R"({"role":"authenticated","sub":"ad000000-0000-4000-8000-00000000d0ad","email":"admin@demo.orvanta.test"})";
constexpr const char *member = R"({"role":"authenticated","sub":"a11ce000-0000-4000-8000-00000000d001","email":"anna@demo.orvanta.test"})";
constexpr const char *guest = R"({"role":"anon"})";
constexpr const char *service = R"({"role":"service_role"})";

struct Read {
    const char *name;
    const char *role;
    const char *claims;
    const char *sql;
};

// What the screens ask for, in the form the REST interface gives the database (a read of a table
// under row security, or a procedure call).
const std::vector<Read> &reads() {
    static const std::vector<Read> all = {
        // the growth dashboard, over a year
        {"growth/total_users_count", "authenticated", admin, "select public.get_total_users_count()"},
        {"growth/devices_seen_today", "authenticated", admin,
         "select device_id from public.push_tokens where last_seen_at >= date_trunc('day', now())"},
        {"growth/deleted_accounts", "authenticated", admin,
         "select id from public.users_auth where deleted_at is not null"},
        {"growth/signups_of_the_year", "authenticated", admin,
         "select id, created_at, membership_status from public.users_auth where created_at >= now() - interval '365 days' "
         "order by created_at"},
        // rankings
        {"rankings/top_streak_users", "authenticated", member, "select public.get_top_streak_users(50)"},
        {"rankings/quiz_leaderboard_top5", "authenticated", member, "select public.get_quiz_leaderboard_top5()"},
        {"rankings/total_users_count_guest", "anon", guest, "select public.get_total_users_count()"},
        // the administrators' lists and searches
        // only the service role may run it: the function runs it as that role with the caller's claims
        {"admin/list_users", "service_role", service,
         "select public.call_server_function('admin-list-users', '{}'::jsonb, false, "
         "'{\"role\":\"authenticated\",\"sub\":\"ad000000-0000-4000-8000-00000000d0ad\"}'::jsonb)"},
        {"admin/search_by_email", "authenticated", admin,
         "select id, email, first_name, last_name, membership_status from public.users_auth "
         "where email ilike '%member12%' order by created_at desc limit 50"},
        {"admin/referred_by_code", "authenticated", admin,
         "select referred_id from public.referrals where referral_code ilike 'ANNA2024'"},
        {"admin/app_errors", "authenticated", admin,
         "select id, created_at, email, screen_name, error_message from public.app_errors order by created_at desc limit 200"},
        // a member's everyday reads
        {"member/chat_room_latest", "authenticated", member,
         "select * from public.chat_messages where chat_id = (select chat_id from public.chat_messages group by chat_id "
         "order by count(*) desc limit 1) order by created_at desc limit 50"},
        {"member/online_count", "authenticated", member, "select public.get_online_count()"},
        {"member/signals_feed", "authenticated", member,
         "select * from public.signals order by created_at desc limit 50"},
        {"member/own_quiz_answers", "authenticated", member,
         "select * from public.quiz_results where user_id = 'a11ce000-0000-4000-8000-00000000d001' order by created_at desc"},
        {"member/own_streak", "authenticated", member,
         "select public.get_user_streak('a11ce000-0000-4000-8000-00000000d001')"},
        {"member/own_quiz_stats", "authenticated", member,
         "select public.get_user_quiz_stats((select member_id from public.users_auth "
         "where id = 'a11ce000-0000-4000-8000-00000000d001'))"},
        {"member/upcoming_event", "authenticated", member, "select public.get_upcoming_event('free')"},
        {"member/chat_terms_accepted", "authenticated", member, "select public.get_chat_terms_accepted()"},
        {"member/staff_lists", "authenticated", member, "select public.my_staff_lists()"},
        {"admin/affiliate_referrals", "authenticated", admin, "select public.get_affiliate_referrals('ANNA2024')"},
        {"member/profiles_directory", "authenticated", member,
         "select user_id, nickname, country_code from public.user_profiles where nickname ilike '%czlonek_4%' limit 50"},
    };
    return all;
}

double limitMs(const std::string &role) { return role == "anon" ? 3000.0 : 8000.0; }

struct Connection {
    PGconn *conn = nullptr;
    Connection() {
        const char *info = std::getenv("ORVANTA_BENCH_DB");
        conn = PQconnectdb(info ? info : "");
    }
    ~Connection() { PQfinish(conn); }
    bool ok() const { return PQstatus(conn) == CONNECTION_OK; }
    // empty when it went through, else the server's message
    std::string run(const std::string &sql) {
        std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(conn, sql.c_str()), PQclear);
        const auto status = PQresultStatus(result.get());
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            return {};
        return PQresultErrorMessage(result.get());
    }
    std::string quoted(const char *text) {
        std::unique_ptr<char, decltype(&PQfreemem)> q(PQescapeLiteral(conn, text, std::char_traits<char>::length(text)),
                                                       PQfreemem);
        return q ? q.get() : "''";
    }
};

void RoleRead(benchmark::State &state, const Read &read) {
    Connection db;
    if (!db.ok()) {
        state.SkipWithError("no database: run it with bench/hosted_timeouts/run-role-timeouts");
        return;
    }
    const double limit = limitMs(read.role);
    const std::string start = "begin; set local role " + std::string(read.role) + "; set local statement_timeout = '" +
                              std::to_string(static_cast<int>(limit)) + "ms'; select set_config('request.jwt.claims', " +
                              db.quoted(read.claims) + ", true)";
    double longestMs = 0;
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        std::string error = db.run(start);
        if (error.empty())
            error = db.run(read.sql);
        db.run("rollback");
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
        longestMs = std::max(longestMs, ms);
        if (!error.empty()) {
            state.SkipWithError(("refused or cancelled: " + error).c_str());
            break;
        }
    }
    state.counters["limit_ms"] = limit;
    state.counters["longest_ms"] = longestMs;
    state.counters["of_limit_pct"] = 100.0 * longestMs / limit;
}

const bool registered = [] {
    for (const Read &read : reads())
        benchmark::RegisterBenchmark(read.name, [&read](benchmark::State &state) { RoleRead(state, read); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    return true;
}();

} // namespace

BENCHMARK_MAIN();
