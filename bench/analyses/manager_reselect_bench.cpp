// The analysis manager's rebuild after a selection (or any choice in its editor): the list of every
// active analysis, the selected one's sections and its follow-ups are opened as fresh live queries,
// and the panes show their rings until all three have delivered. Measured to the third first
// delivery over 200 analyses, 20 sections and 50 follow-ups, as an administrator. No Part sets a
// number; the live-list ceiling of 500 ms (bench/signals) is the one to stay under.
//
// Needs a running local back end: scripts/backend-up --test-env FILE and ORVANTA_BACKEND_ENV=FILE
// (else the test fixture's file). The benchmark adds its own rows and an administrator account.
#include "features/analyses/trader_analyses_service.h"

#include "backend_test_env.h"

#include "supabase/http_transport.h"
#include "supabase/supabase_client.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTimer>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <iostream>

namespace {

using orvanta::backend_test::BackendTestEnv;
using supabase::SupabaseClient;

// Drives a QCoro task to its end from plain synchronous code: a nested event loop runs until the
// wrapper coroutine has stored either a value or an exception. T must be a movable, non-void type,
// because the value passes through std::optional and is moved out.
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
    // The wrapper starts running at this call and goes on until its first real suspension. The
    // lambda has a name because the coroutine body reads its captures through the lambda object,
    // which must therefore outlive it.
    auto running = run();
    // A task that finished without suspending has already called quit(), which has no effect on a
    // loop not yet running. Entering exec() then would wait forever, hence the check.
    if (!result && !error)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

// What the whole run shares: one client with the service key for setup and cleanup, and one signed
// in as the administrator, through which the measured streams go.
struct Fixture {
    std::unique_ptr<SupabaseClient> service;
    std::unique_ptr<SupabaseClient> admin;
    QString type;       // the analysis type of the benchmark's rows
    QString selectedId; // the analysis with the sections and follow-ups
};

// Built on the first call and kept for the life of the process. The setup needs a running
// QCoreApplication, since each await may enter an event loop. If a step throws, the static stays
// uninitialised and a later call starts the setup again.
Fixture &fixture() {
    static Fixture f = [] {
        auto env = BackendTestEnv::fromEnvironment();
        if (!env)
            env = BackendTestEnv::fromFile(ORVANTA_BACKEND_TEST_ENV_FILE);
        if (!env) {
            std::cerr << "bench_analysis_manager: no back end; start one with scripts/backend-up --test-env FILE and "
                         "set "
                      << BackendTestEnv::kVariable << "=FILE" << std::endl;
            std::exit(2);
        }
        const QString url = QString::fromStdString(env->url);
        const QString serviceKey = QString::fromStdString(env->serviceKey);
        supabase::ClientOptions options;
        options.persistSession = false;
        Fixture made;
        made.service = await(SupabaseClient::create(url, serviceKey, options));
        made.admin = await(SupabaseClient::create(url, QString::fromStdString(env->anonKey), options));

        // Ten hex digits that mark this run. They go into the account's address and the analysis
        // type, so that repeated runs on one back end do not collide and the cleanup can find its
        // own rows.
        const QString batch = QUuid::createUuid().toString(QUuid::Id128).left(10);
        const QString email = QStringLiteral("bench-%1@bench.orvanta.test").arg(batch);
        const QString password = QStringLiteral("bench password %1").arg(batch);
        QNetworkAccessManager network;
        supabase::HttpRequest request;
        request.method = "POST";
        request.url = QUrl(url + QStringLiteral("/auth/v1/admin/users"));
        request.setHeader("apikey", serviceKey.toUtf8());
        request.setHeader("Authorization", "Bearer " + serviceKey.toUtf8());
        request.setHeader("Content-Type", "application/json");
        // The address is marked as confirmed at creation, so the password sign-in below works
        // without a confirmation mail.
        request.body = QJsonDocument(QJsonObject{{"email", email}, {"password", password}, {"email_confirm", true}})
                           .toJson(QJsonDocument::Compact);
        await(supabase::sendHttp(&network, request, supabase::BackendError::Source::Auth));
        // The sign-in comes before the update because its session supplies the user id. The flag
        // itself is written with the service client, not by the account it concerns.
        const auto session = await(made.admin->auth().signInWithPassword(email, password));
        const QString adminId = session.user ? session.user->id : QString();
        await(made.service->from("users_auth").update(QJsonObject{{"is_admin", true}}).eq("id", adminId).execute());

        made.type = QStringLiteral("bench") + batch;
        QJsonArray analyses;
        // A mix of states: odd rows are premium and even ones public, and every tenth (0, 10, ...
        // 190) is unpublished. That makes 180 published rows, 100 premium and 80 public, and 20
        // unpublished ones, all public.
        for (int i = 0; i < 200; ++i)
            analyses.append(QJsonObject{{"title", QStringLiteral("Analiza %1").arg(i)},
                                        {"subtitle", "Podtytuł"},
                                        {"content_md", "Wprowadzenie **analizy** z kilkoma zdaniami tekstu."},
                                        {"analysis_type", made.type},
                                        {"visibility", i % 2 ? "premium" : "public"},
                                        {"is_published", i % 10 != 0},
                                        {"tags", QJsonArray{"EURUSD", "Forex"}}});
        // Asking for the id column makes the insert return the new rows. The sections and
        // follow-ups need an existing analysis id, so this has to finish before they are inserted.
        const auto rows = await(made.service->from("trader_analyses").insert(analyses).select("id").execute()).rows();
        made.selectedId = rows.first().value("id").toString();
        QJsonArray sections;
        for (int i = 0; i < 20; ++i)
            sections.append(QJsonObject{{"analysis_id", made.selectedId},
                                        {"display_order", i},
                                        {"title", QStringLiteral("Sekcja %1").arg(i)},
                                        {"content_md", "Treść sekcji z poziomami 1.0850 i 1.0950."}});
        await(made.service->from("trader_analysis_sections").insert(sections).execute());
        QJsonArray updates;
        for (int i = 0; i < 50; ++i)
            updates.append(QJsonObject{{"analysis_id", made.selectedId},
                                       {"message_md", QStringLiteral("Aktualizacja %1").arg(i)}});
        await(made.service->from("trader_analysis_updates").insert(updates).execute());
        // Handed over last, once all rows exist. The raw pointer stays good after the return,
        // because moving a unique_ptr leaves the object it owns in place.
        TraderAnalysesService::useClient(made.admin.get());
        return made;
    }();
    return f;
}

// Each iteration subscribes to the three streams and spins a loop of its own until the deliveries
// are in. The fixture is fetched before the timed loop, so sign-in and inserts stay out of the
// figure.
void ReopenAfterASelection(benchmark::State &state) {
    Fixture &f = fixture();
    for (auto _ : state) {
        QEventLoop loop;
        int pending = 3;
        bool failed = false;
        // Each delivery takes one off the count, 3, 2, 1, 0, and the one that reaches 0 ends the
        // wait.
        const auto arrived = [&] {
            if (--pending == 0)
                loop.quit();
        };
        // An error from any of the streams ends the wait at once instead of running into the time
        // limit.
        const auto failure = [&](std::exception_ptr) {
            failed = true;
            loop.quit();
        };
        // The subscriptions are locals declared after the loop, the count and the flag that their
        // callbacks refer to, so they are destroyed before those at the end of the iteration.
        StreamSubscription list =
            TraderAnalysesService::streamAllActive().listen([&](const QList<TraderAnalysis> &) { arrived(); }, failure);
        StreamSubscription sections = TraderAnalysesService::streamSections(f.selectedId)
                                          .listen([&](const QList<TraderAnalysisSection> &) { arrived(); }, failure);
        StreamSubscription updates = TraderAnalysesService::streamUpdates(f.selectedId)
                                         .listen([&](const QList<TraderAnalysisUpdate> &) { arrived(); }, failure);
        // A limit of 30 s in case a delivery never comes. The loop is the timer's context object,
        // so a timer left over from a finished iteration does not fire into a destroyed loop.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        // Covers both ways of failing: a stream reported an error, or the time limit ended the
        // loop with deliveries still outstanding.
        if (failed || pending > 0) {
            state.SkipWithError("the first deliveries did not arrive");
            break;
        }
    }
}
// A fixed ten iterations, in place of a count the library would choose from the measured time.
BENCHMARK(ReopenAfterASelection)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The benchmark's rows go again (their sections and follow-ups with them).
    TraderAnalysesService::useClient(nullptr);
    // The type carries this run's digits, so the delete leaves the analyses of other runs alone.
    // It goes through the service client, which the fixture still owns.
    await(fixture().service->from("trader_analyses").remove().eq("analysis_type", fixture().type).execute());
    benchmark::Shutdown();
    return 0;
}
