// The affiliate panel's search runs on every keystroke over every referred member; it has to fit in
// a frame (16 ms) with 5,000 of them. Measured: the filter alone, and a keystroke on the panel
// itself (filter, counter, the first cards built, and the events that show them), for a query that
// narrows to a few members and one that keeps nearly all.
#include "features/admin/affiliate_dashboard_screen.h"
#include "features/admin/referred_user.h"

#include "fake_http_server.h"

#include "supabase/supabase_client.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QLineEdit>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using referrals::ReferredUser;
using supabase::SupabaseClient;
using testing_support::FakeHttpServer;

constexpr int memberCount = 5000;
const char *const firstNames[] = {"Anna", "Piotr", "Ewa", "Marek", "Kasia", "Tomasz", "Ola", "Jan"};
const char *const lastNames[] = {"Nowak", "Kowalski", "Wiśniewska", "Wójcik", "Lis", "Zielińska", "Mazur"};

QJsonArray records() {
    QJsonArray out;
    for (int i = 0; i < memberCount; ++i) {
        QJsonObject r{{"user_id", QStringLiteral("u%1").arg(i)},
                      {"email", QStringLiteral("member%1@example.com").arg(i)},
                      {"first_name", firstNames[i % 8]},
                      {"last_name", lastNames[i % 7]},
                      {"membership_status", i % 3 ? "free" : "premium"}};
        if (i % 4 == 0)
            r.insert("vantage_user_id", QString::number(1000000 + i));
        out.append(r);
    }
    return out;
}

void pumpFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void Filter(benchmark::State &state) {
    QList<ReferredUser> users;
    for (const QJsonValue &r : records())
        users.append(ReferredUser::fromRecord(r.toObject()));
    const QString queries[] = {QStringLiteral("nowak"), QStringLiteral("member49"), QStringLiteral("@example")};
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(referrals::filterUsers(users, queries[i++ % 3]));
}
BENCHMARK(Filter)->Unit(benchmark::kMillisecond);

struct Panel {
    FakeHttpServer server;
    std::unique_ptr<AffiliateDashboardScreen> screen;
    QLineEdit *search = nullptr;
};

Panel &panel() {
    static Panel *p = [] {
        auto *made = new Panel;
        const QJsonArray members = records();
        made->server.setHandler([members](const FakeHttpServer::Request &r) {
            const QString path = r.path();
            if (path == "/auth/v1/token")
                return FakeHttpServer::jsonValue(200, QJsonObject{{"access_token", "access-token-of-the-bench"},
                                                                  {"refresh_token", "refresh-token-of-the-bench"},
                                                                  {"token_type", "bearer"},
                                                                  {"expires_in", 3600},
                                                                  {"user", QJsonObject{{"id", "me"}}}});
            if (path == "/rest/v1/referral_codes")
                return FakeHttpServer::jsonValue(200, QJsonArray{QJsonObject{{"code", "BENCH1"}}});
            if (path == "/rest/v1/rpc/get_affiliate_referrals")
                return FakeHttpServer::jsonValue(200, members);
            return FakeHttpServer::jsonValue(200, QJsonArray());
        });
        supabase::ClientOptions options;
        options.persistSession = false;
        bool ready = false;
        auto start = [&]() -> QCoro::Task<> {
            co_await SupabaseClient::initialize(made->server.url().toString(QUrl::StripTrailingSlash), "anon-key",
                                                options);
            co_await SupabaseClient::instance().auth().signInWithPassword("bench@example.com", "pw");
            ready = true;
        };
        auto running = start();
        while (!ready)
            pumpFor(10);
        made->screen = std::make_unique<AffiliateDashboardScreen>();
        made->screen->resize(1000, 900);
        made->screen->show();
        while (made->screen->isLoading() || made->screen->allUsers().size() != memberCount)
            pumpFor(10);
        made->search = made->screen->findChild<QLineEdit *>(QStringLiteral("affiliateSearch"));
        return made;
    }();
    return *p;
}

// Each keystroke alternates two texts so that every one changes the field; the cards of those
// members are built once and shown again.
void Keystroke(benchmark::State &state, QString first, QString second) {
    Panel &p = panel();
    int i = 0;
    for (auto _ : state) {
        p.search->setText(i++ % 2 ? second : first);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(p.screen->shownUsers().size());
    }
}
// A new text every time, whose members' cards have not been built yet: the panel builds the first
// batch of cards from nothing.
void KeystrokeNewMembers(benchmark::State &state) {
    Panel &p = panel();
    int i = 0;
    for (auto _ : state) {
        p.search->setText(QStringLiteral("member%1").arg(100 + (i++ % 900)));
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(p.screen->shownUsers().size());
    }
}
BENCHMARK(KeystrokeNewMembers)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(Keystroke, narrowing, QStringLiteral("member12"), QStringLiteral("member123"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Keystroke, nearlyAll, QStringLiteral("@example"), QStringLiteral("example"))
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
