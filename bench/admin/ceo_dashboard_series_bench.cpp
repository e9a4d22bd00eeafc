// The growth dashboard's two series for the 365-day range from 20,000 sign-up rows, as they come
// from the back end (ISO text with microseconds and an offset, oldest first). The screen builds
// them on the UI thread after every load and asks for no row limit, so the goal is to stay well
// under a frame (16 ms).
//
// Recorded on the shared 8-core build machine under load: about 8 ms (30 ms with the general ISO
// parser, which is why the back end's own form is read directly).
#include "features/admin/ceo_dashboard_rules.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

QList<QJsonObject> rows(const QDateTime &now, int count) {
    QList<QJsonObject> made;
    made.reserve(count);
    const qint64 span = 365LL * 86400 * 1000;
    for (int i = 0; i < count; ++i) {
        const QDateTime at = now.toUTC().addMSecs(-span + span * i / count);
        const QString created = at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QStringLiteral("123+00:00");
        const QString status = i % 4 == 0 ? QStringLiteral("premium") : QStringLiteral("free");
        made.append(QJsonObject{{"id", QString::number(i)}, {"created_at", created}, {"membership_status", status}});
    }
    return made;
}

void BuildYearFrom20000Rows(benchmark::State &state) {
    const QDateTime now = QDateTime::currentDateTime();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QList<QJsonObject> signups = rows(now, 20000);
    for (auto _ : state) {
        const ceo_dashboard::Series series = ceo_dashboard::buildSeries(signups, now, 365, 15000, 5000, zone);
        benchmark::DoNotOptimize(series.daily.size());
    }
}
BENCHMARK(BuildYearFrom20000Rows)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
