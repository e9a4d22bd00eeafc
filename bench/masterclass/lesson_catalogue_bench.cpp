// The first read of a lesson category: every landed module of a category read from its data
// files and built into records, as the landing or the dashboard pays for it once per process.
// Start-up never pays it (test_masterclass_startup); goal for the whole category under 50 ms.
//
// Recorded on the shared build machine under load with module 1 landed: about 0.5 ms per module.
// The analysis category with its first two modules: about 0.9 ms; with nine modules about 4.5 ms, and
// the meta-thinking module alone about 0.7 ms.

#include "features/masterclass/data/masterclass_content_loader.h"
#include "features/masterclass/data/masterclass_podstawy_data.h"
#include "features/masterclass/data/masterclass_praktyka_data.h"
#include "features/masterclass/data/masterclass_premium_analiza_data.h"
#include "features/masterclass/data/masterclass_srodowisko_data.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

void readCategory(benchmark::State &state, const QStringList &ids) {
    for (auto _ : state) {
        QList<MasterclassModule> modules;
        for (const QString &id : ids)
            if (auto module = MasterclassContentLoader::read(MasterclassContentLoader::builtInFolder(id)).module)
                modules.append(std::move(*module));
        benchmark::DoNotOptimize(modules);
    }
    state.counters["modules"] = double(ids.size());
}

void FirstReadOfFundamentals(benchmark::State &state) {
    readCategory(state, podstawyModuleIds());
}
BENCHMARK(FirstReadOfFundamentals)->Unit(benchmark::kMillisecond);

void FirstReadOfTradersEnvironment(benchmark::State &state) {
    readCategory(state, srodowiskoModuleIds());
}
BENCHMARK(FirstReadOfTradersEnvironment)->Unit(benchmark::kMillisecond);

void FirstReadOfPractice(benchmark::State &state) {
    readCategory(state, praktykaModuleIds());
}
BENCHMARK(FirstReadOfPractice)->Unit(benchmark::kMillisecond);

void FirstReadOfAnalysis(benchmark::State &state) {
    readCategory(state, analizaModuleIds());
}
BENCHMARK(FirstReadOfAnalysis)->Unit(benchmark::kMillisecond);

// The meta-thinking module, which no category holds.
void FirstReadOfMetaThinking(benchmark::State &state) {
    readCategory(state, {QStringLiteral("mod_meta_myslenie")});
}
BENCHMARK(FirstReadOfMetaThinking)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
