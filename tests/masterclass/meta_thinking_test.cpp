// The meta-thinking module, which no category lists: one object read through the loader, walked
// once in the course, its quizzes graded by the stored indexes, its clock times per language, the
// summary's broken lines, and its lessons counted in the overall progress.

#include "masterclass_screen_host.h"

#include "features/masterclass/data/masterclass_course.h"
#include "features/masterclass/data/masterclass_meta_myslenie_data.h"
#include "features/masterclass/data/masterclass_podstawy_data.h"
#include "features/masterclass/data/masterclass_praktyka_data.h"
#include "features/masterclass/data/masterclass_premium_analiza_data.h"
#include "features/masterclass/data/masterclass_srodowisko_data.h"
#include "features/masterclass/screens/masterclass_lesson_screen.h"
#include "features/masterclass/services/masterclass_progress_service.h"
#include "features/masterclass/widgets/lesson_markup_view.h"
#include "features/masterclass/widgets/masterclass_quiz_widget.h"
#include "ui/orvanta_theme.h"

#include "test_support.h"

#include <algorithm>
#include <optional>

#include <gtest/gtest.h>

using lesson_markup::Block;
using masterclass_testing::MasterclassScreenHost;
using lesson_markup::LineKind;
using testing_support::pump;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

TEST(MetaThinkingModule, OneObjectWalkedOnceInTheCourseAndInNoCategory) {
    const MasterclassModule *meta = modulMetaMyslenie();
    ASSERT_TRUE(meta) << "mod_meta_myslenie could not be read";
    EXPECT_EQ(modulMetaMyslenie(), meta);
    EXPECT_EQ(meta->id, "mod_meta_myslenie");
    EXPECT_EQ(meta->order, 28);
    const QList<const MasterclassModule *> course = masterclassCourse();
    EXPECT_EQ(course.count(meta), 1);
    // Between the other categories and the analysis one, in no category's list.
    const QList<const MasterclassModule *> analysis = getAllAnalizaModules();
    EXPECT_FALSE(analysis.contains(meta));
    EXPECT_FALSE(getAllPraktykaModules().contains(meta));
    if (!analysis.isEmpty())
        EXPECT_EQ(course.indexOf(meta) + 1, course.indexOf(analysis.first()));
    // Orders run with the list, so the first lesson has no previous one and the last no next one.
    ASSERT_EQ(meta->lessons.size(), 9);
    for (int i = 0; i < meta->lessons.size(); ++i) {
        EXPECT_EQ(meta->lessons.at(i).order, i + 1);
        EXPECT_TRUE(meta->lessons.at(i).id.startsWith(QLatin1String("meta_")));
    }
    EXPECT_EQ(meta->totalDurationMinutes(), 49);
}

TEST(MetaThinkingModule, EveryQuizPassesAtFiveOfSixAndFailsAtFourTheExamToo) {
    const MasterclassModule *meta = modulMetaMyslenie();
    ASSERT_TRUE(meta);
    const struct {
        int wrong;
        std::pair<int, bool> result;
    } cases[] = {{0, {100, true}}, {1, {83, true}}, {2, {67, false}}};
    for (const MasterclassLesson &lesson : meta->lessons)
        for (const auto &c : cases)
            EXPECT_EQ(masterclass_testing::answerQuiz(lesson.quiz, c.wrong, OrvantaTheme::sectionAnalysis), c.result)
                << lesson.quiz.id.toStdString() << " " << c.wrong;
    const LessonQuiz &exam = meta->lessons.last().quiz;
    EXPECT_EQ(exam.title, QStringLiteral("Egzamin końcowy modułu"));
    EXPECT_EQ(exam.titleEn, QStringLiteral("Final Module Exam"));
    EXPECT_EQ(exam.passingScore, 70);
}

TEST(MetaThinkingTexts, ClockTimesFollowEachLanguageAndTheSummaryKeepsItsBrokenLines) {
    const MasterclassModule *meta = modulMetaMyslenie();
    ASSERT_TRUE(meta);
    const LessonMaterial &random = meta->lessons.at(2).materials.first();
    for (const char *time : {"14:30", "03:00"})
        EXPECT_TRUE(random.content.contains(QLatin1String(time))) << time;
    for (const char *time : {"2:30 PM", "3:00 AM"})
        EXPECT_TRUE(random.contentEn.contains(QLatin1String(time))) << time;
    EXPECT_FALSE(random.content.contains(QLatin1String(" PM")) || random.content.contains(QLatin1String(" AM")));

    const LessonMaterial &summary = meta->lessons.last().materials.first();
    for (const QString *text : {&summary.content, &summary.contentEn}) {
        const QStringList lines = text->split(u'\n');
        const auto broken = std::count_if(lines.begin(), lines.end(), [](const QString &l) {
            return l.endsWith(u' ') && !l.endsWith(QLatin1String("  "));
        });
        EXPECT_EQ(broken, 2);
        // Each broken line stays a block of its own, its blank kept.
        const QList<Block> blocks = lesson_markup::parse(*text);
        EXPECT_EQ(std::count_if(blocks.begin(), blocks.end(),
                                [](const Block &b) { return b.kind == LineKind::paragraph && b.text.endsWith(u' '); }),
                  2);
    }
}

namespace {

class MetaThinkingScreens : public MasterclassScreenHost {};

} // namespace

TEST_F(MetaThinkingScreens, TheFirstLessonAndTheSummaryReadInBothLanguages) {
    const MasterclassModule *meta = modulMetaMyslenie();
    ASSERT_TRUE(meta);
    for (const bool english : {false, true})
        for (const int index : {0, 8}) {
            setEnglish(english);
            const MasterclassLesson &record = meta->lessons.at(index);
            MasterclassLessonScreen *lesson = pushLesson(*meta, record, OrvantaTheme::sectionAnalysis);
            auto *view = lesson->findChild<LessonMarkupView *>();
            ASSERT_TRUE(view);
            const QList<Block> blocks = view->blocks();
            ASSERT_FALSE(blocks.isEmpty());
            EXPECT_EQ(blocks.first().text, english ? record.titleEn : record.title);
            // Ordinary case headings, and the one-line closing section last.
            const auto last =
                std::find_if(blocks.rbegin(), blocks.rend(), [](const Block &b) { return b.kind != LineKind::blank; });
            EXPECT_EQ(last->kind, LineKind::emojiLine);
            EXPECT_EQ(last->marker, QStringLiteral("👉"));
            const int rules = int(
                std::count_if(blocks.begin(), blocks.end(), [](const Block &b) { return b.kind == LineKind::rule; }));
            EXPECT_EQ(rules, index == 0 ? 0 : 6);
            saveScreenshot(view, QStringLiteral("meta_%1_%2").arg(record.materials.first().id, english ? "en" : "pl"));
            navigator->pop();
            pump();
        }
}

TEST_F(MetaThinkingScreens, ACompletedMetaLessonCountsInTheCoursesProgress) {
    const MasterclassModule *meta = modulMetaMyslenie();
    ASSERT_TRUE(meta);
    const QList<const MasterclassModule *> course = masterclassCourse();
    const int before = runTask(MasterclassProgressService::getCompletedLessonsCount(course));
    const double overallBefore = runTask(MasterclassProgressService::getOverallProgress(course));
    runTask(MasterclassProgressService::markLessonCompleted(meta->id, meta->lessons.first().id));
    EXPECT_EQ(runTask(MasterclassProgressService::getCompletedLessonsCount(course)), before + 1);
    EXPECT_GT(runTask(MasterclassProgressService::getOverallProgress(course)), overallBefore);
    EXPECT_EQ(runTask(MasterclassProgressService::getModuleProgress(meta->id)).completedLessonsIn(*meta), 1);
}
