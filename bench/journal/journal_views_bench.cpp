// The journal's screens on a running local back end (see bench_member.h), two ways:
//
// - CachedDayScreenShown: from building the day view of a day whose screen record is cached to
//   its five trades and summary on screen. Goal: under 50 ms.
// - RowChangeReachesTheDay: from sending an update of a trade to the day view listing the new
//   result, with the calendar, the day and the trade's detail open (seven channels). Goal: under
//   200 ms on loopback.
#include "bench_member.h"

#include "core/preferences.h"
#include "features/journal/journal_entry_detail_screen.h"
#include "features/journal/trading_journal_calendar_screen.h"
#include "features/journal/trading_journal_day_screen.h"
#include "features/journal/trading_journal_service.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

using supabase::SupabaseClient;

const QDate kDay(2025, 5, 14);

// Turns the event loop until `done` holds; false after `limitMs`.
bool spinUntil(const std::function<bool()> &done, int limitMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Also runs the deletions that pages and rebuilt parts leave for the event loop, which
// processEvents() alone never reaches.
void spinFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

const BenchMember &member() {
    static const BenchMember m = [] {
        BenchMember made = signedInBenchMember("bench_journal_views");
        QJsonArray entries;
        for (int i = 0; i < 5; ++i)
            entries.append(QJsonObject{{"user_id", made.userId},
                                       {"trade_date", TradingJournalService::dayKey(kDay)},
                                       {"instrument", "EURUSD"},
                                       {"position_size", 1},
                                       {"trade_type", "Long"},
                                       {"entry_price", 1.085},
                                       {"setup_description", "A setup described in a sentence or two of text."},
                                       {"trade_status", i < 2 ? "open" : "closed"},
                                       {"net_pnl", i < 2 ? QJsonValue() : QJsonValue(25.0 * i)},
                                       {"result_pips", i < 2 ? QJsonValue() : QJsonValue(2.5 * i)}});
        QCoro::waitFor(SupabaseClient::instance().from("trading_journal_entries").insert(entries).execute());
        return made;
    }();
    return m;
}

struct Window {
    Window() : widget(std::make_unique<QWidget>()) {
        widget->resize(1280, 800);
        auto *layout = new QVBoxLayout(widget.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(widget.get());
        layout->addWidget(navigator);
        widget->show();
    }
    std::unique_ptr<QWidget> widget;
    Navigator *navigator;
};

int shownPositions(QWidget *screen) {
    return int(screen->findChildren<QWidget *>(QStringLiteral("day_position")).size());
}

void CachedDayScreenShown(benchmark::State &state) {
    member();
    Window window;
    // A first visit writes the screen record.
    auto *first = new TradingJournalDayScreen(kDay.startOfDay());
    window.navigator->push(first);
    if (!spinUntil([&] { return !first->isLoading() && shownPositions(first) == 5; })) {
        state.SkipWithError("the day did not load");
        return;
    }
    spinFor(300);
    window.navigator->pop();
    spinFor(50);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto *screen = new TradingJournalDayScreen(kDay.startOfDay());
        window.navigator->push(screen);
        const bool shown = spinUntil([&] { return !screen->isLoading() && shownPositions(screen) == 5; });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!shown || screen->cachedLoadCount() != 1) {
            state.SkipWithError("the day was not shown from its record");
            return;
        }
        // Its refresh from the back end and its feeds are not part of the showing.
        spinFor(300);
        window.navigator->pop();
        spinFor(50);
    }
}
BENCHMARK(CachedDayScreenShown)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void RowChangeReachesTheDay(benchmark::State &state) {
    const BenchMember &m = member();
    Window window;
    auto *calendar = new TradingJournalCalendarScreen;
    window.navigator->push(calendar);
    auto *day = new TradingJournalDayScreen(kDay.startOfDay());
    window.navigator->push(day);
    if (!spinUntil([&] { return !day->isLoading() && !day->entries().isEmpty(); })) {
        state.SkipWithError("the day did not load");
        return;
    }
    const QString entryId = *day->entries().first().id;
    auto *detail = new JournalEntryDetailScreen(entryId);
    window.navigator->push(detail);
    if (!spinUntil([&] { return calendar->isLive() && day->isLive() && detail->isLive(); })) {
        state.SkipWithError("the seven channels did not join");
        return;
    }
    supabase::ClientOptions options;
    options.persistSession = false;
    std::unique_ptr<SupabaseClient> writer = QCoro::waitFor(SupabaseClient::create(
        SupabaseClient::instance().url().toString(), SupabaseClient::instance().anonKey(), options));
    QCoro::waitFor(writer->auth().signInWithPassword(m.email, m.password));
    double pnl = 1;
    for (auto _ : state) {
        pnl += 1;
        const auto listed = [&] {
            for (const TradingJournalEntry &e : day->entries())
                if (e.id == entryId)
                    return e.netPnl == pnl;
            return false;
        };
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(
            writer->from("trading_journal_entries").update(QJsonObject{{"net_pnl", pnl}}).eq("id", entryId).execute());
        const bool arrived = spinUntil(listed, 5000);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!arrived) {
            state.SkipWithError("the change did not reach the day");
            return;
        }
        // The summary writes the change sets off settle before the next one.
        state.PauseTiming();
        spinFor(100);
        state.ResumeTiming();
    }
}
BENCHMARK(RowChangeReachesTheDay)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir store;
    Preferences::useDirectory(store.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
