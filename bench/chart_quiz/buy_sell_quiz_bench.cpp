#include "services/trading_sandbox/buy_sell_quiz_service.h"
#include "services/trading_sandbox/quiz_random.h"

#include <benchmark/benchmark.h>

using namespace chart_quiz;

// A question drawn among the available recipes, as the quiz screen asks for one.
static void BM_BuySellQuestion(benchmark::State &state) {
    SeededQuizRandom random(20261216);
    for (auto _ : state)
        benchmark::DoNotOptimize(BuySellQuizService::getRandomQuiz(random));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuySellQuestion);

// Each recipe on its own: the longest series sets the bound.
static void BM_BuySellRecipe(benchmark::State &state) {
    const auto recipe = BuySellQuizService::availableRecipes().at(state.range(0));
    SeededQuizRandom random(7);
    for (auto _ : state)
        benchmark::DoNotOptimize(BuySellQuizService::generate(recipe, random));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuySellRecipe)->DenseRange(0, int(BuySellQuizService::availableRecipes().size()) - 1);

BENCHMARK_MAIN();
