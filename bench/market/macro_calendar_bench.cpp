// MacroCalendarService::getEventsForDate on a cached day of 200 events: the entry is read from the
// preferences store, decoded and every event rebuilt with MacroEvent::fromMap. The calendar and
// the dashboard take this path on the UI thread whenever a day read in the last 30 minutes opens,
// so it must stay well inside one 16 ms frame.
//
// No back-end client is set up, so the refresh the call starts behind the cached day fails at
// once; that failure is part of the measured call.
//
// Recorded on the shared 8-core build machine under heavy load (load average about 20): 7 to 15 ms
// per day, of which reading and decoding the entry is 2 to 6 ms and building the records 4 to 7 ms.
// Each record reads the clock only when a field falls back to it: a local time costs a zone look-up
// (a stat of /etc/localtime), which had doubled the cost.

#include "core/preferences.h"
#include "features/market/macro_calendar_service.h"
#include "services/cache_service.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QJsonArray>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QJsonObject eventRow(int i) {
    const QJsonObject document{
        {"event_name", "CPI y/y"},
        {"market_context", QJsonObject{{"currency", "USD"}, {"impact", "High"}}},
        {"numbers", QJsonObject{{"previous", "3.1%"}, {"forecast", "3.0%"}, {"actual", QJsonValue::Null}}},
        {"about", "Roczna inflacja konsumencka w Stanach Zjednoczonych, najważniejszy odczyt miesiąca."},
        {"scenarios", QJsonObject{{"lower_than_forecast", QJsonObject{{"summary", "Słabszy dolar."}}},
                                  {"equal_to_forecast", QJsonObject{{"summary", "Bez zmian."}}},
                                  {"higher_than_forecast", QJsonObject{{"summary", "Mocniejszy dolar."}}}}},
        {"watchlist", QJsonArray{"DXY", "US10Y", "XAUUSD"}},
    };
    return MacroEvent::fromMap({{"id", QStringLiteral("9b1c7f5e-0000-4000-8000-%1").arg(i, 12, 10, QChar(u'0'))},
                                {"event_time", QStringLiteral("2024-03-14 %1:%2:00+00")
                                                   .arg(i / 10 % 24, 2, 10, QChar(u'0'))
                                                   .arg(i % 60, 2, 10, QChar(u'0'))},
                                {"event", "CPI y/y"},
                                {"currency", "USD"},
                                {"impact", "High"},
                                {"previous", "3.1%"},
                                {"forecast", "3.0%"},
                                {"actual", "3.2%"},
                                {"description_ai", "Inflacja konsumencka"},
                                {"fear_greed_index_value", 55},
                                {"ai_explanation", document},
                                {"ai_explanation_en", document},
                                {"ai_post_publication", "Inflacja wyższa od prognoz."},
                                {"ai_post_publication_en", "Inflation above the forecast."},
                                {"created_at", "2024-03-10T08:00:00+00:00"},
                                {"updated_at", "2024-03-14T13:31:00+00:00"}})
        .toMap();
}

template <typename T> T finished(QCoro::Task<T> task) {
    // The cached path never suspends: the task has its value once the call returns.
    std::optional<T> value;
    auto collect = [&]() -> QCoro::Task<> {
        value.emplace(co_await task);
    };
    auto running = collect();
    return std::move(*value);
}

void CachedDay(benchmark::State &state) {
    QTemporaryDir dir;
    Preferences::useDirectory(dir.path());
    const QDate day(2024, 3, 14);
    CacheService::Rows rows;
    for (int i = 0; i < 200; ++i)
        rows.append(eventRow(i));
    CacheService::cacheMacroCalendarEvents(MacroCalendarService::cacheKey(day), rows);
    if (finished(MacroCalendarService::getEventsForDate(day)).size() != 200) {
        state.SkipWithError("the cached day was not served");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(finished(MacroCalendarService::getEventsForDate(day)));
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(CachedDay)->Unit(benchmark::kMillisecond);

// The two halves of the path: reading and decoding the entry, and building the records.
void ReadEntry(benchmark::State &state) {
    QTemporaryDir dir;
    Preferences::useDirectory(dir.path());
    CacheService::Rows rows;
    for (int i = 0; i < 200; ++i)
        rows.append(eventRow(i));
    CacheService::cacheMacroCalendarEvents(QStringLiteral("date_2024-03-14"), rows);
    for (auto _ : state)
        benchmark::DoNotOptimize(CacheService::getCachedMacroCalendarEvents(QStringLiteral("date_2024-03-14")));
}
BENCHMARK(ReadEntry)->Unit(benchmark::kMillisecond);

void BuildRecords(benchmark::State &state) {
    CacheService::Rows rows;
    for (int i = 0; i < 200; ++i)
        rows.append(eventRow(i));
    for (auto _ : state)
        for (const QJsonObject &row : rows)
            benchmark::DoNotOptimize(MacroEvent::fromMap(row));
}
BENCHMARK(BuildRecords)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
