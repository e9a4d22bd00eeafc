// The masterclass progress store over a synthetic course of the real size (58 modules, 349
// lessons) with about 400 "masterclass:" keys: every lesson has a record, 250 have notes and 90
// homework ticks.
//
// Landing: the landing screen's 58 module reads plus the completed count and the overall
// progress; goal under 50 ms.
// SyncClientWork: one synchronisation's work on the device without the network (read the local
// store, read a cloud row of the same size, merge, save, build the pushed maps); goal under 100 ms.
//
// Recorded on the shared 8-core build machine under heavy load: Landing about 31 ms, SyncClientWork
// about 67 ms.

#include "core/preferences.h"
#include "features/masterclass/data/masterclass_course.h"
#include "features/masterclass/services/masterclass_progress_service.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <deque>

namespace {

using Service = MasterclassProgressService;

// Runs a task of the store, which never waits, to its end.
template <typename T> T now(QCoro::Task<T> task) {
    std::optional<T> result;
    [&]() -> QCoro::Task<> {
        result = co_await task;
    }();
    return *result;
}

struct SyntheticCourse {
    std::deque<MasterclassModule> modules;
    QList<const MasterclassModule *> list;

    SyntheticCourse() {
        int lessonNumber = 0;
        for (int m = 0; m < 58; ++m) {
            QList<MasterclassLesson> lessons;
            const int count = m < 1 ? 7 : 6; // 7 + 57 * 6 = 349
            for (int l = 0; l < count; ++l, ++lessonNumber) {
                const QString id = QStringLiteral("m%1_l%2").arg(m).arg(lessonNumber);
                lessons.append(MasterclassLesson{
                    .id = id,
                    .order = l + 1,
                    .title = id,
                    .titleEn = id,
                    .description = id,
                    .descriptionEn = id,
                    .durationMinutes = 6,
                    .quiz = LessonQuiz{.id = id + "_quiz", .passingScore = 70, .required = true},
                });
            }
            modules.push_back(MasterclassModule{.id = QStringLiteral("mod_%1").arg(m),
                                                .order = m + 1,
                                                .title = QStringLiteral("Moduł %1").arg(m),
                                                .lessons = std::move(lessons)});
            list.append(&modules.back());
        }
    }
};

struct Fixture {
    QTemporaryDir dir;
    SyntheticCourse course;
    QJsonObject cloudRow;

    Fixture() {
        Preferences::useDirectory(dir.path());
        setMasterclassCourseForTesting([this] { return course.list; });
        Service::syncDelayMs = 3600 * 1000;
        QJsonObject cloudLessons;
        int n = 0;
        for (const MasterclassModule *module : course.list) {
            ModuleProgress progress{module->id, {}};
            for (const MasterclassLesson &lesson : module->lessons) {
                const QDateTime seen = QDateTime::currentDateTime().addSecs(-n * 60);
                progress.lessonsProgress.insert(lesson.id,
                                                LessonProgress{lesson.id, n % 2 == 0, n % 3 == 0, 80, seen, seen});
                cloudLessons.insert(lesson.id,
                                    LessonProgress{lesson.id, n % 5 == 0, false, 60, seen, seen.addSecs(30)}.toJson());
                if (n < 250)
                    Preferences::instance().setString(
                        "masterclass:notes:" + lesson.id,
                        QStringLiteral("Notatka do lekcji %1: poziomy, wejście, SL.").arg(n));
                if (n < 90)
                    Preferences::instance().setString("masterclass:homework:" + lesson.id, "[true,false,true,false]");
                ++n;
            }
            Preferences::instance().setString(
                "masterclass:progress:" + module->id,
                QString::fromUtf8(QJsonDocument(progress.toJson()).toJson(QJsonDocument::Compact)));
        }
        cloudRow = QJsonObject{{"lessons_progress", cloudLessons},
                               {"notes", QJsonObject{{"m0_l0", "z chmury"}}},
                               {"homework", QJsonObject{}},
                               {"last_viewed_module_id", "mod_3"},
                               {"last_viewed_lesson_id", "m3_l20"}};
    }
};

Fixture &fixture() {
    static Fixture f;
    return f;
}

void Landing(benchmark::State &state) {
    const auto &modules = fixture().course.list;
    for (auto _ : state) {
        int records = 0;
        for (const MasterclassModule *module : modules)
            records += int(now(Service::getModuleProgress(module->id)).lessonsProgress.size());
        benchmark::DoNotOptimize(records);
        benchmark::DoNotOptimize(now(Service::getCompletedLessonsCount(modules)));
        benchmark::DoNotOptimize(now(Service::getOverallProgress(modules)));
    }
}
BENCHMARK(Landing)->Unit(benchmark::kMillisecond);

void SyncClientWork(benchmark::State &state) {
    const QJsonObject &row = fixture().cloudRow;
    for (auto _ : state) {
        const MasterclassSnapshot cloud = Service::snapshotFromRow(row);
        const MasterclassSnapshot merged = Service::_mergeProgress(Service::_getAllLocalData(), cloud);
        Service::_saveAllLocalData(merged);
        benchmark::DoNotOptimize(QJsonDocument(merged.lessonsObject()).toJson(QJsonDocument::Compact));
    }
}
BENCHMARK(SyncClientWork)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
