// A month of the journal calendar as it loads: the month's summaries, trading days and pips one
// after the other, then the open trades and the all-time statistics side by side, for a member
// with 500 entries in the month (a fifth of them open) and a summary for each trading day. The
// goal is under 300 ms a load on loopback.
#include "backend_test_env.h"

#include "core/preferences.h"
#include "features/journal/trading_journal_service.h"
#include "supabase/http_transport.h"
#include "supabase/supabase_client.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QUuid>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

namespace {

using orvanta::backend_test::BackendTestEnv;
using supabase::SupabaseClient;

const QDate kMonth(2025, 5, 1);
constexpr int kEntries = 500;

QString text(const std::string &s) {
    return QString::fromStdString(s);
}

// A member with the month's entries, signed in on the process-wide client; answers the user id.
QString preparedMember(const BackendTestEnv &env) {
    const QString email = "bench-" + QUuid::createUuid().toString(QUuid::Id128).left(12) + "@example.com";
    const QString password = QStringLiteral("Bench-pass-42");
    QNetworkAccessManager network;
    supabase::HttpRequest request;
    request.method = "POST";
    request.url = QUrl(text(env.url) + "/auth/v1/admin/users");
    request.setHeader("apikey", QByteArray::fromStdString(env.serviceKey));
    request.setHeader("Authorization", "Bearer " + QByteArray::fromStdString(env.serviceKey));
    request.setHeader("Content-Type", "application/json");
    request.body = QJsonDocument(QJsonObject{{"email", email}, {"password", password}, {"email_confirm", true}})
                       .toJson(QJsonDocument::Compact);
    QCoro::waitFor(supabase::sendHttp(&network, request, supabase::BackendError::Source::Auth));

    supabase::ClientOptions options;
    options.persistSession = false;
    QCoro::waitFor(SupabaseClient::initialize(text(env.url), text(env.anonKey), options));
    const auto signedIn = QCoro::waitFor(SupabaseClient::instance().auth().signInWithPassword(email, password));
    const QString userId = signedIn.user->id;

    QJsonArray entries;
    QJsonArray summaries;
    for (int i = 0; i < kEntries; ++i) {
        const QString day = TradingJournalService::dayKey(kMonth.addDays(i % 28));
        const bool open = i % 5 == 0;
        entries.append(QJsonObject{{"user_id", userId},
                                   {"trade_date", day},
                                   {"instrument", "EURUSD"},
                                   {"position_size", 1},
                                   {"setup_description", "A setup described in a sentence or two of text."},
                                   {"timeframes_used", QJsonArray{"H4", "M15"}},
                                   {"trade_status", open ? "open" : "closed"},
                                   {"net_pnl", open ? QJsonValue() : QJsonValue((i % 7 - 3) * 25.0)},
                                   {"result_pips", open ? QJsonValue() : QJsonValue((i % 7 - 3) * 5.0)}});
        if (i < 28)
            summaries.append(QJsonObject{{"user_id", userId}, {"summary_date", day}, {"daily_pnl", i * 10.0}});
    }
    auto &client = SupabaseClient::instance();
    QCoro::waitFor(client.from("trading_journal_entries").insert(entries).execute());
    QCoro::waitFor(client.from("daily_summary").insert(summaries).execute());
    return userId;
}

QCoro::Task<int> loadMonth(QString userId) {
    const auto summaries = co_await TradingJournalService::getSummariesForMonth(kMonth, userId);
    const auto days = co_await TradingJournalService::getUniqueTradingDays(kMonth, userId);
    const double pips = co_await TradingJournalService::getTotalPipsForMonth(kMonth, userId);
    auto open = TradingJournalService::getOpenTrades(userId);
    auto stats = TradingJournalService::getTradingStats(userId);
    const auto openTrades = co_await open;
    const auto figures = co_await stats;
    co_return int(summaries.size() + days.size() + openTrades.size()) + (figures ? figures->totalTrades : 0) +
        (pips != 0 ? 1 : 0);
}

void MonthLoad(benchmark::State &state) {
    static const QString userId = [] {
        auto env = BackendTestEnv::fromEnvironment();
        if (!env)
            env = BackendTestEnv::fromFile(ORVANTA_BACKEND_TEST_ENV_FILE);
        if (!env) {
            std::cerr << "bench_journal: no back end; start one with scripts/backend-up --test-env FILE and set "
                      << BackendTestEnv::kVariable << "=FILE" << std::endl;
            std::exit(2);
        }
        return preparedMember(*env);
    }();
    int seen = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(seen = QCoro::waitFor(loadMonth(userId)));
    // 28 summaries, 28 days, 100 open trades and 400 closed ones.
    if (seen != 28 + 28 + 100 + 400 + 1)
        state.SkipWithError("the month did not load whole");
}
BENCHMARK(MonthLoad)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir store;
    Preferences::useDirectory(store.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
