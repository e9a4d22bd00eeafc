// The administrators' user list over 10,000 accounts.
//
// UserListKeystroke: one keystroke in the search field of a loaded screen (the filter over every
// account, the list model's reset and the repaint of the rows in view); the goal is one frame,
// 16 ms. FallbackPaging: the account table read in pages of 1000 (11 requests) from a scripted
// back end on 127.0.0.1 that answers at once; it measures the client side, not a network.
//
// Recorded on the shared 8-core build machine under load (RelWithDebInfo): a keystroke about 0.6 ms
// (the filter reads search keys made once per load; over the JSON rows it took 11 ms), the paging
// about 50 ms for the 10,000 accounts.

#include "features/admin/admin_user_management_screen.h"

#include "core/log.h"
#include "supabase/supabase_client.h"

#include "fake_http_server.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QListView>

#include <benchmark/benchmark.h>

namespace {

using testing_support::FakeHttpServer;

constexpr int accountCount = 10000;

QJsonArray accounts() {
    static const char *const first[] = {"Anna", "Piotr", "Ewa", "Jan", "Zofia", "Tomasz", "Marta", "Kamil"};
    static const char *const last[] = {"Nowak", "Kowalski", "Wiśniewska", "Lis", "Zieliński", "Wójcik"};
    static const char *const statuses[] = {"free", "premium", "free", "active", "canceled"};
    QJsonArray rows;
    for (int i = 0; i < accountCount; ++i)
        rows.append(QJsonObject{{"id", QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'))},
                                {"email", QStringLiteral("member%1@demo.orvanta.test").arg(i)},
                                {"first_name", QString::fromUtf8(first[i % 8])},
                                {"last_name", QString::fromUtf8(last[i % 6])},
                                {"membership_status", statuses[i % 5]},
                                {"is_admin", i % 997 == 0},
                                {"created_at", "2026-03-01T08:00:00+00:00"}});
    return rows;
}

FakeHttpServer::Reply answer(const FakeHttpServer::Request &r, const QJsonArray &rows) {
    if (r.path() == "/auth/v1/token")
        return FakeHttpServer::jsonValue(200, QJsonObject{{"access_token", "access-token-of-the-bench"},
                                                          {"refresh_token", "refresh-token-of-the-bench"},
                                                          {"token_type", "bearer"},
                                                          {"expires_in", 3600},
                                                          {"user", QJsonObject{{"id", "ad-1"}}}});
    if (r.path() == "/functions/v1/admin-list-users")
        return FakeHttpServer::jsonValue(200, QJsonObject{{"ok", true}, {"users", rows}});
    const int offset = r.query("offset").toInt();
    const int limit = r.query("limit").toInt();
    QJsonArray page;
    for (int i = offset; i < std::min<int>(offset + limit, int(rows.size())); ++i)
        page.append(rows.at(i));
    return FakeHttpServer::jsonValue(200, page);
}

struct Backend {
    Backend() : rows(accounts()), server([this](const FakeHttpServer::Request &r) { return answer(r, rows); }) {
        supabase::ClientOptions options;
        options.persistSession = false;
        QCoro::waitFor(supabase::SupabaseClient::initialize(server.url().toString(QUrl::StripTrailingSlash),
                                                            QStringLiteral("anon-key-of-the-bench"), options));
    }
    ~Backend() { supabase::SupabaseClient::dispose(); }
    QJsonArray rows;
    FakeHttpServer server;
};

void UserListKeystroke(benchmark::State &state) {
    Backend backend;
    QCoro::waitFor(supabase::SupabaseClient::instance().auth().signInWithPassword("admin@demo.orvanta.test", "x"));
    AdminUserManagementScreen screen;
    screen.resize(1000, 900);
    screen.show();
    QElapsedTimer waited;
    waited.start();
    while (screen.isLoading() && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (screen.allUsers().size() != accountCount) {
        state.SkipWithError("the accounts did not load");
        return;
    }
    QImage frame(screen.listView()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    // Typing one more letter and taking it back: "member1" (1,111 matches) and "member12" (111).
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        screen.setSearchText(longer ? QStringLiteral("member12") : QStringLiteral("member1"));
        screen.listView()->viewport()->render(&frame);
        benchmark::DoNotOptimize(frame.bits());
    }
    state.counters["accounts"] = double(screen.allUsers().size());
    state.counters["shown"] = double(screen.shownUsers().size());
}
BENCHMARK(UserListKeystroke)->Unit(benchmark::kMillisecond);

void FallbackPaging(benchmark::State &state) {
    Backend backend;
    qsizetype read = 0;
    for (auto _ : state) {
        const QList<QJsonObject> rows =
            QCoro::waitFor(AdminUserManagementScreen::fetchAllPages(supabase::SupabaseClient::instance()));
        read = rows.size();
        benchmark::DoNotOptimize(read);
    }
    state.counters["accounts"] = double(read);
}
BENCHMARK(FallbackPaging)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Log::setSink([](const QString &) {});
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
