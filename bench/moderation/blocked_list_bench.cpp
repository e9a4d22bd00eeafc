// The moderation screen's "Zablokowani" load: the active blocks read once, then for each of 50
// blocks the blocked member's and the administrator's account rows, two single-row reads one
// after another (100 round trips), against a scripted back end on 127.0.0.1 that answers at once.
// What it measures is the client side of the load: requests, JSON and enrichment, not a network.
//
// Recorded on the shared 8-core build machine under load (no target is set): about 35 ms a load
// (21 ms of it on the CPU), that is about a third of a millisecond a round trip.

#include "features/admin/admin_moderation_screen.h"

#include "core/log.h"
#include "supabase/supabase_client.h"

#include "fake_http_server.h"

#include <QApplication>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

using testing_support::FakeHttpServer;

constexpr int blockCount = 50;

QJsonArray activeBlocks() {
    QJsonArray rows;
    for (int i = 0; i < blockCount; ++i)
        rows.append(QJsonObject{{"id", QStringLiteral("b%1").arg(i)},
                                {"blocked_user_id", QStringLiteral("u%1").arg(i)},
                                {"blocked_by", QStringLiteral("admin%1").arg(i % 3)},
                                {"blocked_at", "2026-03-01T08:00:00+00:00"},
                                {"block_reason", "spam"},
                                {"is_active", true}});
    return rows;
}

FakeHttpServer::Reply answer(const FakeHttpServer::Request &r, const QJsonArray &blocks) {
    if (r.path() == "/rest/v1/admin_user_blocks")
        return FakeHttpServer::jsonValue(200, blocks);
    const QString id = r.query("id").mid(3);
    return FakeHttpServer::jsonValue(
        200, QJsonArray{QJsonObject{{"id", id},
                                    {"email", QString(id + QStringLiteral("@demo.orvanta.test"))},
                                    {"first_name", "Jan"},
                                    {"last_name", "Kowalski"},
                                    {"membership_status", "free"}}});
}

void BlockedLoad(benchmark::State &state) {
    const QJsonArray blocks = activeBlocks();
    FakeHttpServer server([&blocks](const FakeHttpServer::Request &r) { return answer(r, blocks); });
    supabase::ClientOptions options;
    options.persistSession = false;
    QCoro::waitFor(supabase::SupabaseClient::initialize(server.url().toString(QUrl::StripTrailingSlash),
                                                        QStringLiteral("anon-key-of-the-bench"), options));
    qsizetype enriched = 0;
    for (auto _ : state) {
        const QList<QJsonObject> rows =
            QCoro::waitFor(AdminModerationScreen::fetchEnrichedBlocks(supabase::SupabaseClient::instance()));
        enriched = rows.size();
        benchmark::DoNotOptimize(enriched);
    }
    state.counters["blocks"] = double(enriched);
    supabase::SupabaseClient::dispose();
}
BENCHMARK(BlockedLoad)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The moderation log lines would drown the figures.
    Log::setSink([](const QString &) {});
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
