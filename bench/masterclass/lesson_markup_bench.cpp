// The lesson markup renderer on a lesson of 5,000 characters that uses every line kind: the parse
// alone, and the parse with building and laying out the blocks at the lesson column's width (what
// opening a lesson's content tab costs per material). Goal for the whole: under 16 ms. The same for
// the longest built-in lesson text, the seven-step decision flow with its fenced drawing.
//
// Recorded on the shared build machine under load: Parse about 0.06 ms, ParseAndLayOut about 14 ms,
// SevenStepFlowLaidOut about 7.5 ms.

#include "features/masterclass/data/masterclass_content_loader.h"
#include "features/masterclass/widgets/lesson_markup.h"
#include "features/masterclass/widgets/lesson_markup_view.h"

#include "../../tests/masterclass/lesson_gallery.h"

#include <QApplication>
#include <QLayout>

#include <benchmark/benchmark.h>

namespace {

QString lessonOf5000Characters() {
    QString text;
    while (text.size() < 5000)
        text += masterclass_testing::lessonGallery() + u'\n';
    return text.left(5000);
}

void Parse(benchmark::State &state) {
    const QString text = lessonOf5000Characters();
    for (auto _ : state)
        benchmark::DoNotOptimize(lesson_markup::parse(text));
}
BENCHMARK(Parse)->Unit(benchmark::kMillisecond);

void ParseAndLayOut(benchmark::State &state) {
    const QString text = lessonOf5000Characters();
    for (auto _ : state) {
        LessonMarkupView view(text, QColor(0x00, 0xD4, 0x6E));
        // The column's height at its width lays out every wrapping text.
        const int height = view.layout()->totalHeightForWidth(720);
        view.resize(720, height);
        view.layout()->activate();
        benchmark::DoNotOptimize(height);
    }
}
BENCHMARK(ParseAndLayOut)->Unit(benchmark::kMillisecond);

void SevenStepFlowLaidOut(benchmark::State &state) {
    const MasterclassModule *module = MasterclassContentLoader::module(QStringLiteral("mod_system_decyzyjny"));
    if (!module || module->lessons.size() < 6) {
        state.SkipWithError("mod_system_decyzyjny could not be read");
        return;
    }
    const QString text = module->lessons.at(5).materials.first().content;
    for (auto _ : state) {
        LessonMarkupView view(text, QColor(0x00, 0xD4, 0x6E));
        const int height = view.layout()->totalHeightForWidth(720);
        view.resize(720, height);
        view.layout()->activate();
        benchmark::DoNotOptimize(height);
    }
}
BENCHMARK(SevenStepFlowLaidOut)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
