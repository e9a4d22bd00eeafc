// One delivery of the live list of active signals: 50 rows read into signals and each signal's
// updates read by a query of its own, one after another, until the list is emitted. The goal is
// well inside the 2 s throttle window (under 500 ms on the local back end), so that a burst of
// changes never queues deliveries behind each other.
//
// Needs a running local back end: scripts/backend-up --test-env FILE and ORVANTA_BACKEND_ENV=FILE
// (else the test fixture's file). The benchmark adds 50 signals of its own with three updates each.
#include "services/signals_service.h"

#include "backend_test_env.h"

#include "supabase/supabase_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QTimer>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <iostream>

namespace {

using orvanta::backend_test::BackendTestEnv;
using supabase::SupabaseClient;

template <typename T> T await(QCoro::Task<T> task) {
    std::optional<T> result;
    std::exception_ptr error;
    QEventLoop loop;
    auto run = [&]() -> QCoro::Task<> {
        try {
            result.emplace(co_await task);
        } catch (...) {
            error = std::current_exception();
        }
        loop.quit();
    };
    auto running = run();
    if (!result && !error)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

struct Fixture {
    std::unique_ptr<SupabaseClient> service;
    QList<QJsonObject> rows; // the 50 rows as the feed delivers them
};

Fixture &fixture() {
    static Fixture f = [] {
        auto env = BackendTestEnv::fromEnvironment();
        if (!env)
            env = BackendTestEnv::fromFile(ORVANTA_BACKEND_TEST_ENV_FILE);
        if (!env) {
            std::cerr << "bench_signals: no back end; start one with scripts/backend-up --test-env FILE and set "
                      << BackendTestEnv::kVariable << "=FILE" << std::endl;
            std::exit(2);
        }
        const QString url = QString::fromStdString(env->url);
        [&]() -> void {
            QEventLoop loop;
            bool done = false;
            auto init = [&]() -> QCoro::Task<> {
                supabase::ClientOptions options;
                options.persistSession = false;
                co_await SupabaseClient::initialize(url, QString::fromStdString(env->anonKey), options);
                done = true;
                loop.quit();
            };
            auto running = init();
            if (!done)
                loop.exec();
        }();
        Fixture made;
        supabase::ClientOptions options;
        options.persistSession = false;
        made.service = await(SupabaseClient::create(url, QString::fromStdString(env->serviceKey), options));
        const QString batch = QUuid::createUuid().toString(QUuid::Id128).left(8);
        QJsonArray signalRows;
        for (int i = 0; i < 50; ++i)
            signalRows.append(QJsonObject{{"symbol", QString("BENCH" + batch)},
                                          {"entry", "1.0900"},
                                          {"tp", 1.0925},
                                          {"description", "TP2: 1.0950, TP3: 1.1000"},
                                          {"is_active", true}});
        made.rows = await(made.service->from("signals").insert(signalRows).select().execute()).rows();
        QJsonArray updates;
        for (const QJsonObject &row : made.rows)
            for (const char *message : {"✅ TP1: +25 pips", "TP2: 1.0975", "SL: 1.0850"})
                updates.append(QJsonObject{{"signal_id", row.value("id")}, {"message", message}});
        await(made.service->from("signals_updates").insert(updates).execute());
        return made;
    }();
    return f;
}

void OneLiveListDelivery(benchmark::State &state) {
    Fixture &f = fixture();
    for (auto _ : state) {
        StreamController<SignalsService::ActiveRows> feed;
        SignalsService::setSource([&] { return feed.stream(); });
        QEventLoop loop;
        qsizetype delivered = -1;
        auto subscription = SignalsService::getActiveSignalsStream().listen([&](const QList<Signal> &list) {
            delivered = list.size();
            loop.quit();
        });
        feed.add(f.rows);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        if (delivered != f.rows.size()) {
            state.SkipWithError("the delivery did not arrive");
            break;
        }
    }
    SignalsService::resetSource();
}
BENCHMARK(OneLiveListDelivery)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The benchmark's rows go again.
    QList<QString> ids;
    for (const QJsonObject &row : fixture().rows)
        ids.append(row.value("id").toString());
    await(fixture().service->from("signals").remove().inList("id", QStringList(ids)).execute());
    benchmark::Shutdown();
    return 0;
}
