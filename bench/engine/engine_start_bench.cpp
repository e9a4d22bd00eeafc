// Time from creating the engine to its first frame: loading data/app.so, running its entry point
// and the next-frame callback after a forced redraw, as the host window does it. The module is
// loaded once per process (it stays mapped), so each run measures one cold start.

#include "engine/engine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

void quitLoop(void *loop) {
    static_cast<QEventLoop *>(loop)->quit();
}

void BM_EngineStartToFirstFrame(benchmark::State &state) {
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const OrvantaEngineProject project{ORVANTA_DATA_DIR "/assets", "", ORVANTA_DATA_DIR "/app.so", "", 0, nullptr};
        OrvantaViewController *controller = orvanta_view_controller_create(1280, 720, orvanta_engine_create(&project));
        if (!controller) {
            state.SkipWithError("the application module did not run");
            return;
        }
        QEventLoop loop;
        orvanta_engine_set_next_frame_callback(orvanta_view_controller_get_engine(controller), &quitLoop, &loop);
        orvanta_view_controller_force_redraw(controller);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.counters["goal_ms"] = 500;
        // Left running: the application's services live as long as the process.
    }
}
BENCHMARK(BM_EngineStartToFirstFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
