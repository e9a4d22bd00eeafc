// A feed reads the newest 100 posts of its room every 5 s. OneWindow is one such read as a guest
// through the gateway, rows converted as the feed converts them; ConcurrentWindows starts the reads
// of many open feeds at once, and its counter feeds_per_5s says how many feeds the machine carries
// at the refresh period (the goal: hundreds, far beyond one member's hub).
//
// Needs a running local back end: scripts/backend-up --test-env FILE and ORVANTA_BACKEND_ENV=FILE
// (else the test fixture's file), with --seed for an account to post as. The benchmark adds 100 posts of its own to the
// AI persona's English room and removes them at the end.
#include "features/chat/chat_message.h"
#include "services/trading_rooms.h"

#include "backend_test_env.h"

#include "supabase/supabase_client.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>

#include <benchmark/benchmark.h>

#include <iostream>

namespace {

using orvanta::backend_test::BackendTestEnv;
using supabase::Order;
using supabase::SupabaseClient;

// Runs the tasks to their ends on a nested loop.
void awaitAll(std::vector<QCoro::Task<>> &tasks, int &left) {
    QEventLoop loop;
    while (left > 0) {
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    tasks.clear();
}

struct Fixture {
    std::unique_ptr<SupabaseClient> service;
    std::unique_ptr<SupabaseClient> guest;
    QStringList ids;
};

QCoro::Task<> readWindow(SupabaseClient &client, int &left, bool &failed) {
    try {
        const auto result = co_await client.from(QStringLiteral("chat_messages_v"))
                                .select()
                                .eq(QStringLiteral("chat_id"), TradingRooms::orvantaAi().english)
                                .order(QStringLiteral("created_at"), Order::Desc)
                                .limit(100)
                                .execute();
        for (const QJsonObject &row : result.rows())
            benchmark::DoNotOptimize(ChatMessage::fromMap(row));
        failed = failed || result.rows().size() < 100;
    } catch (...) {
        failed = true;
    }
    --left;
}

template <typename T> T run(QCoro::Task<T> task) {
    std::optional<T> result;
    int left = 1;
    auto wrap = [&]() -> QCoro::Task<> {
        result.emplace(co_await task);
        --left;
    };
    std::vector<QCoro::Task<>> tasks;
    tasks.push_back(wrap());
    awaitAll(tasks, left);
    return std::move(*result);
}

Fixture &fixture() {
    static Fixture f = [] {
        auto env = BackendTestEnv::fromEnvironment();
        if (!env)
            env = BackendTestEnv::fromFile(ORVANTA_BACKEND_TEST_ENV_FILE);
        if (!env) {
            std::cerr << "bench_feeds: no back end; start one with scripts/backend-up --test-env FILE and set "
                      << BackendTestEnv::kVariable << "=FILE" << std::endl;
            std::exit(2);
        }
        const QString url = QString::fromStdString(env->url);
        supabase::ClientOptions options;
        options.persistSession = false;
        Fixture made;
        made.service = run(SupabaseClient::create(url, QString::fromStdString(env->serviceKey), options));
        made.guest = run(SupabaseClient::create(url, QString::fromStdString(env->anonKey), options));
        const auto author =
            run(made.service->from(QStringLiteral("users_auth")).select(QStringLiteral("id")).limit(1).execute());
        const QString authorId = author.rows().value(0).value(QStringLiteral("id")).toString();
        if (authorId.isEmpty()) {
            std::cerr << "bench_feeds: the back end has no account to post as; start it with --seed" << std::endl;
            std::exit(2);
        }
        QJsonArray rows;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < 100; ++i)
            rows.append(
                QJsonObject{{"chat_id", TradingRooms::orvantaAi().english},
                            {"user_id", authorId},
                            {"content", QStringLiteral("Benchmark post %1: US100 holds above the zone.").arg(i)},
                            {"created_at", now.addSecs(-60 * i).toString(Qt::ISODateWithMs)}});
        for (const QJsonObject &row : run(made.service->from(QStringLiteral("chat_messages"))
                                              .insert(rows)
                                              .select(QStringLiteral("id"))
                                              .execute())
                                          .rows())
            made.ids.append(row.value(QStringLiteral("id")).toString());
        return made;
    }();
    return f;
}

void OneWindow(benchmark::State &state) {
    Fixture &f = fixture();
    for (auto _ : state) {
        int left = 1;
        bool failed = false;
        std::vector<QCoro::Task<>> tasks;
        tasks.push_back(readWindow(*f.guest, left, failed));
        awaitAll(tasks, left);
        if (failed) {
            state.SkipWithError("the window did not read");
            break;
        }
    }
}
BENCHMARK(OneWindow)->Unit(benchmark::kMillisecond)->Iterations(20);

void ConcurrentWindows(benchmark::State &state) {
    Fixture &f = fixture();
    const int feeds = int(state.range(0));
    QElapsedTimer clock;
    qint64 spent = 0;
    for (auto _ : state) {
        int left = feeds;
        bool failed = false;
        std::vector<QCoro::Task<>> tasks;
        clock.start();
        for (int i = 0; i < feeds; ++i)
            tasks.push_back(readWindow(*f.guest, left, failed));
        awaitAll(tasks, left);
        spent += clock.elapsed();
        if (failed) {
            state.SkipWithError("a window did not read");
            break;
        }
    }
    const double perRound = double(spent) / double(std::max<qint64>(1, state.iterations()));
    state.counters["feeds_per_5s"] = perRound > 0 ? feeds * 5000.0 / perRound : 0;
}
BENCHMARK(ConcurrentWindows)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    run(fixture()
            .service->from(QStringLiteral("chat_messages"))
            .remove()
            .inList(QStringLiteral("id"), fixture().ids)
            .execute());
    benchmark::Shutdown();
    return 0;
}
