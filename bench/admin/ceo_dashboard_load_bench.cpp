// One full 365-day load of the growth dashboard against the local back end, signed in as an
// administrator: the counts, the devices seen today, the deleted accounts and every sign-up of the
// year, then the series and the screen's widgets rebuilt. It reads whatever accounts the back end
// holds (the "signups" counter says how many of the year); the series alone from 20,000 rows is
// bench_ceo_dashboard.
//
// Recorded on the shared 8-core build machine against a fresh back end with the demo seed (48
// sign-ups in the year): about 33-38 ms wall time per load, 25 ms of it on the UI thread.
//
// Needs a running local back end: scripts/backend-up --test-env FILE and ORVANTA_BACKEND_ENV=FILE
// (else the test fixture's file). The benchmark signs up one administrator of its own.
#include "features/admin/admin_ceo_dashboard_screen.h"

#include "backend_test_env.h"

#include "supabase/http_transport.h"
#include "supabase/supabase_client.h"

#include <QApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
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
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        try {
            result.emplace(co_await task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = run();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

bool waitFor(const std::function<bool()> &condition, int limitMs = 30000) {
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    poll.start();
    if (!condition())
        loop.exec();
    return condition();
}

void signInAsAdministrator() {
    auto env = BackendTestEnv::fromEnvironment();
    if (!env)
        env = BackendTestEnv::fromFile(ORVANTA_BACKEND_TEST_ENV_FILE);
    if (!env) {
        std::cerr << "bench_ceo_dashboard_load: no back end; start one with scripts/backend-up --test-env FILE and set "
                  << BackendTestEnv::kVariable << "=FILE" << std::endl;
        std::exit(2);
    }
    const QString url = QString::fromStdString(env->url);
    const QString serviceKey = QString::fromStdString(env->serviceKey);
    supabase::ClientOptions options;
    options.persistSession = false;
    await([&]() -> QCoro::Task<bool> {
        co_await SupabaseClient::initialize(url, QString::fromStdString(env->anonKey), options);
        co_return true;
    }());
    const QString email =
        QStringLiteral("bench-ceo-%1@bench.orvanta.test").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    const QString password = QStringLiteral("bench password 42");
    QNetworkAccessManager network;
    supabase::HttpRequest request;
    request.method = "POST";
    request.url = QUrl(url + QStringLiteral("/auth/v1/admin/users"));
    request.setHeader("apikey", serviceKey.toUtf8());
    request.setHeader("Authorization", "Bearer " + serviceKey.toUtf8());
    request.setHeader("Content-Type", "application/json");
    request.body = QJsonDocument(QJsonObject{{"email", email}, {"password", password}, {"email_confirm", true}})
                       .toJson(QJsonDocument::Compact);
    await(supabase::sendHttp(&network, request, supabase::BackendError::Source::Auth));
    auto service = await(SupabaseClient::create(url, serviceKey, options));
    const supabase::QueryBuilder promote =
        service->from("users_auth").update(QJsonObject{{"is_admin", true}}).eq("email", email);
    await(promote.execute());
    await(SupabaseClient::instance().auth().signInWithPassword(email, password));
}

void FullYearLoad(benchmark::State &state) {
    AdminCeoDashboardScreen screen;
    if (!waitFor([&] { return !screen.state().loading; }) || screen.state().error) {
        state.SkipWithError("the first load did not succeed");
        return;
    }
    for (auto _ : state) {
        screen.selectRange(365);
        if (!waitFor([&] { return !screen.state().loading; }) || screen.state().error) {
            state.SkipWithError("a load did not succeed");
            return;
        }
    }
    state.counters["signups"] = ceo_dashboard::signupsOf(screen.state().daily);
}
BENCHMARK(FullYearLoad)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    signInAsAdministrator();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
