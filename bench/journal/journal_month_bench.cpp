// A month of the journal calendar as it loads: the month's summaries, trading days and pips one
// after the other, then the open trades and the all-time statistics side by side, for a member
// with 500 entries in the month (a fifth of them open) and a summary for each trading day. The
// goal is under 300 ms a load on loopback.
#include "bench_member.h"

#include "core/preferences.h"
#include "features/journal/trading_journal_service.h"
#include "supabase/supabase_client.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTemporaryDir>

#include <QCoroTask>

#include <benchmark/benchmark.h>

namespace {

using supabase::SupabaseClient;

const QDate kMonth(2025, 5, 1);
constexpr int kEntries = 500;

// A member with the month's entries, signed in on the process-wide client; answers the user id.
QString preparedMember() {
    const QString userId = signedInBenchMember("bench_journal").userId;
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
    const auto pips = co_await TradingJournalService::getTotalPipsForMonth(kMonth, userId);
    auto open = TradingJournalService::getOpenTrades(userId);
    auto stats = TradingJournalService::getTradingStats(userId);
    const auto openTrades = co_await open;
    const auto figures = co_await stats;
    if (!summaries || !days || !pips || !openTrades || !figures)
        co_return -1;
    co_return int(summaries->size() + days->size() + openTrades->size()) + figures->totalTrades + (*pips != 0 ? 1 : 0);
}

void MonthLoad(benchmark::State &state) {
    static const QString userId = preparedMember();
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
