// ContentModerationService::isObjectionable on a 2 KB chat text. Every outgoing message and caption
// passes the filter on the UI thread, so a long text must cost well under a frame (16 ms).
//
// Clean: a 2 KB Polish/English trading text that matches nothing, so every entry is tried.
// HitAtEnd: the same text ending in a phrase of the last block.
//
// Recorded on the shared 8-core build machine under load: about 250 us per 2 KB text for both.

#include "services/content_moderation_service.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

QString text2k(const QString &ending = {}) {
    const QString sentence =
        QStringLiteral("Złoto odbiło od strefy popytu 2310, czekam na potwierdzenie na M15 i wejście z SL pod dołkiem. "
                       "Gold bounced off the 2310 demand zone; waiting for M15 confirmation before entering. ");
    QString text;
    while (text.size() + sentence.size() + ending.size() <= 2048)
        text += sentence;
    return text + ending;
}

void Clean(benchmark::State &state) {
    const QString text = text2k();
    ContentModerationService::firstMatch(text); // the list is read and prepared once, outside the timing
    for (auto _ : state)
        benchmark::DoNotOptimize(ContentModerationService::firstMatch(text));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(Clean)->Unit(benchmark::kMicrosecond);

void HitAtEnd(benchmark::State &state) {
    const QString text = text2k(QStringLiteral(" nobody cares"));
    ContentModerationService::firstMatch(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(ContentModerationService::firstMatch(text));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(HitAtEnd)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
