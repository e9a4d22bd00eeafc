// Start-up as the member sees it: from creating the engine (module load, entry point) to the
// splash's first painted frame, and to the dashboard's first painted panel. The application
// module stays mapped once loaded and its services live as long as the process, so every start
// runs in a child process of its own, with a fresh preferences folder (a first start, signed out).
// The dashboard reads the back end named in data/assets/.env (scripts/backend-up --seed writes
// it); without one the reads fail at once and the panels show their unreachable state.
//
//   taskset -c 3 build-test/bench/engine/bench_engine_start

#include "engine/engine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

namespace {

constexpr const char *childFlag = "--start-child";

// Watches paints: the splash's first, then the first of a dashboard panel.
class Milestones final : public QObject {
public:
    QElapsedTimer clock;
    qint64 splashNs = -1;
    qint64 dashboardNs = -1;

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            if (splashNs < 0 && watched->objectName() == QLatin1String("animated_splash"))
                splashNs = clock.nsecsElapsed();
            if (dashboardNs < 0 && qstrcmp(watched->metaObject()->className(), "PanelWidget") == 0) {
                dashboardNs = clock.nsecsElapsed();
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            }
        }
        return false;
    }
};

// The child: one start in the engine, as the host window makes it; prints both times in ms.
int runChild(int argc, char **argv) {
    QApplication app(argc, argv);
    Milestones milestones;
    app.installEventFilter(&milestones);
    milestones.clock.start();
    const OrvantaEngineProject project{ORVANTA_DATA_DIR "/assets", "", ORVANTA_DATA_DIR "/app.so", "", 0, nullptr};
    OrvantaViewController *controller = orvanta_view_controller_create(1280, 720, orvanta_engine_create(&project));
    if (!controller)
        return 2;
    auto *view = static_cast<QWidget *>(orvanta_view_controller_get_view(controller));
    // The host shows its window at the engine's first frame.
    orvanta_engine_set_next_frame_callback(
        orvanta_view_controller_get_engine(controller), [](void *widget) { static_cast<QWidget *>(widget)->show(); },
        view);
    orvanta_view_controller_force_redraw(controller);
    QTimer::singleShot(30000, &app, &QCoreApplication::quit);
    app.exec();
    std::printf("%.3f %.3f\n", double(milestones.splashNs) / 1e6, double(milestones.dashboardNs) / 1e6);
    std::fflush(stdout);
    // The application's services live as long as the process: no orderly teardown.
    std::quick_exit(milestones.splashNs >= 0 && milestones.dashboardNs >= 0 ? 0 : 3);
}

// One start in a child process: the two times in ms, or none.
std::optional<std::pair<double, double>> startOnce(const char *self) {
    QTemporaryDir home;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QString::fromLocal8Bit(self), {QString::fromLatin1(childFlag)});
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return std::nullopt;
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    const QList<QByteArray> figures = lines.last().split(' ');
    if (figures.size() != 2)
        return std::nullopt;
    return std::pair{figures[0].toDouble(), figures[1].toDouble()};
}

const char *g_self = nullptr;

void measure(benchmark::State &state, bool dashboard) {
    for (auto _ : state) {
        const auto times = startOnce(g_self);
        if (!times) {
            state.SkipWithError("the start did not reach the splash and the dashboard");
            return;
        }
        state.SetIterationTime((dashboard ? times->second : times->first) / 1000.0);
    }
}

void BM_StartToSplashFirstFrame(benchmark::State &state) {
    measure(state, false);
    state.counters["goal_ms"] = 100;
}
BENCHMARK(BM_StartToSplashFirstFrame)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StartToDashboard(benchmark::State &state) {
    measure(state, true);
}
BENCHMARK(BM_StartToDashboard)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    if (argc > 1 && qstrcmp(argv[1], childFlag) == 0)
        return runChild(argc, argv);
    g_self = argv[0];
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
