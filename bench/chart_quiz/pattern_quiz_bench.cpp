#include "services/trading_sandbox/pattern_quiz_service.h"
#include "services/trading_sandbox/quiz_random.h"

#include <benchmark/benchmark.h>

using namespace chart_quiz;

// A pattern question drawn among the forty generators, as the pattern screen asks for one.
static void BM_PatternQuestion(benchmark::State &state) {
    SeededQuizRandom random(20261217);
    for (auto _ : state)
        benchmark::DoNotOptimize(PatternQuizService::getRandomQuiz(random));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PatternQuestion);

// Each generator on its own: the longest series (the figures with runs of steps) sets the bound.
static void BM_PatternGenerator(benchmark::State &state) {
    const ChartPatternType type = PatternQuizService::availablePatterns().at(state.range(0));
    SeededQuizRandom random(11);
    for (auto _ : state)
        benchmark::DoNotOptimize(PatternQuizService::generate(type, random));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PatternGenerator)->DenseRange(0, int(PatternQuizService::availablePatterns().size()) - 1);
