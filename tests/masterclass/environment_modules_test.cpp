// The last four trader's-environment modules as a member meets them: every lesson in Polish and in
// English, the module-16 final quiz whose two questions share an id, the category exam that passes
// at 80, the five homework tasks of its lesson, the take-profit naming rule of the check, and the
// landing's lesson count once the category is complete. Screenshots of the lessons with tables.

#include "lesson_catalogue_check.h"
#include "masterclass_screen_host.h"

#include "features/masterclass/data/masterclass_srodowisko_data.h"
#include "features/masterclass/screens/masterclass_lesson_screen.h"
#include "features/masterclass/widgets/lesson_markup_view.h"
#include "screens/trading_masterclass_screen.h"
#include "ui/orvanta_theme.h"

#include "test_support.h"

#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

using Lesson = MasterclassLessonScreen;
using Service = MasterclassProgressService;
using testing_support::pump;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

const QStringList kModules{"srodowisko_m16", "srodowisko_m17", "srodowisko_m18", "srodowisko_m19"};

// Looks the id up in the category's list and returns the listed object, or nullptr if it is
// absent. SetUp checks the four ids of kModules, which is why the tests dereference the result
// directly.
const MasterclassModule *moduleOf(const QString &id) {
    for (const MasterclassModule *module : getAllSrodowiskoModules())
        if (module->id == id)
            return module;
    return nullptr;
}

class EnvironmentModules : public masterclass_testing::MasterclassScreenHost {
protected:
    // The host is set up first. A fatal failure in SetUp makes gtest skip the test body, so a
    // module missing from the list is reported by name instead of being dereferenced as null.
    void SetUp() override {
        MasterclassScreenHost::SetUp();
        for (const QString &id : kModules)
            ASSERT_TRUE(moduleOf(id)) << id.toStdString() << " is not listed";
    }
    // Finds the lesson by id rather than by position, so the tests do not depend on where it
    // stands in its module. Both ids must exist in the catalogue; the EXPECT only records a miss,
    // since a function returning a pointer cannot use ASSERT.
    Lesson *openLesson(const QString &moduleId, const QString &lessonId) {
        const MasterclassModule &module = *moduleOf(moduleId);
        const auto lesson = std::find_if(module.lessons.begin(), module.lessons.end(),
                                         [&](const MasterclassLesson &l) { return l.id == lessonId; });
        EXPECT_NE(lesson, module.lessons.end()) << lessonId.toStdString();
        return pushLesson(module, *lesson, OrvantaTheme::sectionEnvironment);
    }
    // The material card scrolled into view, as a picture of the card and of the window.
    void shootMaterial(Lesson *lesson, const QString &name) {
        // The ASSERTs here leave this helper only; the calling test is marked as failed but goes
        // on to its next statement.
        auto *view = lesson->findChild<LessonMarkupView *>();
        ASSERT_TRUE(view);
        auto *scroll = lesson->findChild<QScrollArea *>("lesson_content_tab");
        ASSERT_TRUE(scroll);
        scroll->ensureWidgetVisible(view, 0, 0);
        // Time for the scrolling to take effect before the pictures are taken.
        pump(260);
        saveScreenshot(view, name);
        saveScreenshot(&root, name + QStringLiteral("_screen"));
    }
    // Clicks 10 pixels in from the widget's top left corner instead of at its centre. A null
    // widget fails the test and ends this helper without a click.
    static void tap(QWidget *widget) {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(10, 10));
    }
};

} // namespace

TEST_F(EnvironmentModules, TheirRowsPassTheCompletenessCheckOnTheirOwn) {
    QList<const MasterclassModule *> modules;
    int lessons = 0, minutes = 0;
    for (const QString &id : kModules) {
        modules.append(moduleOf(id));
        // last() is the module appended one line above, so both sums grow module by module in the
        // order of kModules.
        lessons += int(modules.last()->lessons.size());
        minutes += modules.last()->totalDurationMinutes();
    }
    // The four modules are checked together in one call, with the full row table, and have to give
    // no problem at all.
    const QStringList problems = masterclass_testing::checkCatalogue(modules, masterclass_testing::catalogueRows(),
                                                                     masterclass_testing::contentFacts());
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    // The terms follow the order of kModules, which shows where to edit when a module changes: 26
    // lessons here and 135 minutes below.
    EXPECT_EQ(lessons, 6 + 8 + 6 + 6);
    EXPECT_EQ(minutes, 34 + 38 + 32 + 31);
}

TEST_F(EnvironmentModules, TheFirstTwoCategoriesTotalsAreCheckedOnceEachOfTheirRowsHasItsModule) {
    // Stand-ins under every row's id of the first two categories: the totals, the duration spread
    // and the index tally are checked with all nineteen modules and left alone with eighteen.
    QList<masterclass_testing::CatalogueRow> rows;
    for (const masterclass_testing::CatalogueRow &row : masterclass_testing::catalogueRows())
        if (row.family == masterclass_testing::Family::foundations)
            rows.append(row);
    // The two calls at the end use this number: all 19 rows, then 18, one short of complete.
    ASSERT_EQ(rows.size(), 19);
    QList<MasterclassModule> standIns;
    for (const masterclass_testing::CatalogueRow &row : rows) {
        standIns.append(*moduleOf("srodowisko_m16"));
        standIns.last().id = row.id;
    }
    const auto totalsIn = [&](qsizetype count) {
        QList<const MasterclassModule *> modules;
        for (qsizetype i = 0; i < count; ++i)
            modules.append(&standIns.at(i));
        QStringList totals;
        for (const QString &p : masterclass_testing::checkCatalogue(modules, masterclass_testing::catalogueRows(),
                                                                    masterclass_testing::contentFacts()))
            if (p.startsWith(QLatin1String("catalogue / podstawy+srodowisko / ")))
                totals.append(p.section(u':', 0, 0));
        return totals;
    };
    // The order counts too, as two lists are compared: totals, then durations, then the tally of
    // answer indexes.
    EXPECT_EQ(totalsIn(rows.size()), (QStringList{"catalogue / podstawy+srodowisko / totals",
                                                  "catalogue / podstawy+srodowisko / durationMinutes",
                                                  "catalogue / podstawy+srodowisko / correctAnswerIndex"}));
    // With one row lacking its module the totals cannot be right yet, so the check has to stay
    // silent about them.
    EXPECT_TRUE(totalsIn(rows.size() - 1).isEmpty());
}

TEST_F(EnvironmentModules, TheCheckCatchesTheApplicationsNameWhereTakeProfitBelongs) {
    // The take-profit order is a trading term: the application's own name in these two modules is a slip.
    for (const QString &id : {QStringLiteral("srodowisko_m17"), QStringLiteral("srodowisko_m18")}) {
        // A copy again, so the slips planted here never reach the catalogue that the other tests
        // read.
        MasterclassModule module = *moduleOf(id);
        QuizQuestion &q = module.lessons.last().quiz.questions.first();
        // One slip goes into an English quiz answer and the other into a Polish material, so two
        // kinds of field and both languages are covered.
        q.answersEn[1] = QStringLiteral("Closes at Orvanta");
        LessonMaterial &m = module.lessons.first().materials.first();
        m.content += QStringLiteral("\n\nZamknięcie przez Orvanta (TP).");
        const QStringList problems = masterclass_testing::checkCatalogue(
            {&module}, masterclass_testing::catalogueRows(), masterclass_testing::contentFacts());
        // Counts the problems that start with the module id and the given place and also mention
        // the take-profit rule. Problems the edits may cause under other rules are not counted.
        const auto named = [&](const QString &what) {
            return std::count_if(problems.begin(), problems.end(), [&](const QString &p) {
                return p.startsWith(id + QStringLiteral(" / ") + what) && p.contains("Take Profit belongs");
            });
        };
        // Exactly one: zero would mean that the slip was missed, two that it was reported twice.
        EXPECT_EQ(named(q.id + QStringLiteral(" / answersEn:")), 1) << problems.join(u'\n').toStdString();
        EXPECT_EQ(named(m.id + QStringLiteral(" / content:")), 1) << problems.join(u'\n').toStdString();
    }
    // In module 19 the name is the application's, and stays.
    const MasterclassModule &last = *moduleOf("srodowisko_m19");
    // The unchanged module 19 passes the completeness test above with this question in it, which
    // shows that the rule does not reach this module.
    EXPECT_TRUE(last.lessons.at(1).quiz.questions.first().question.contains("Orvanta"));
}

TEST_F(EnvironmentModules, EveryLessonReadsInBothLanguages) {
    for (const bool english : {false, true}) {
        setEnglish(english);
        for (const QString &moduleId : kModules) {
            for (const MasterclassLesson &record : moduleOf(moduleId)->lessons) {
                Lesson *lesson = openLesson(moduleId, record.id);
                const QList<LessonMarkupView *> views = lesson->findChildren<LessonMarkupView *>();
                ASSERT_EQ(views.size(), 1) << record.id.toStdString();
                const LessonMaterial &m = record.materials.first();
                // The view's blocks are compared with a fresh parse of the record, so a view
                // filled from the wrong language or the wrong material fails.
                EXPECT_EQ(views.first()->blocks(), lesson_markup::parse(english ? m.contentEn : m.content))
                    << m.id.toStdString() << (english ? " en" : " pl");
                // Holds in both directions: a record with homework needs the card, and one without
                // must not show it.
                EXPECT_EQ(lesson->findChild<QWidget *>("homework_card") != nullptr, record.homework.has_value())
                    << record.id.toStdString();
                navigator->pop();
                pump();
            }
        }
    }
}

TEST_F(EnvironmentModules, TheModuleSixteenFinalQuizScoresItsSharedIdQuestionsOneByOne) {
    // Its second and third questions share an id and have different right options (1 and 2).
    const struct {
        int correct;
        bool passed;
    } cases[] = {{4, false}, {5, true}};
    for (const auto &c : cases) {
        Lesson *lesson = openLesson("srodowisko_m16", "s17_l109");
        // Guards the premise of the test: if the data gave the two questions separate ids, the
        // scores below would no longer show anything about shared ones.
        ASSERT_EQ(lesson->lesson().quiz.questions.at(1).id, lesson->lesson().quiz.questions.at(2).id);
        lesson->showSection(QStringLiteral("quiz"));
        pump(50);
        runQuiz(lesson, c.correct);
        ASSERT_TRUE(waitUntil([&] { return lesson->quizPassed() == c.passed; })) << c.correct;
        // Reads the result back through the progress service, so the stored score is checked and
        // not just the state of the screen.
        const auto progress = runTask(Service::getLessonProgress("srodowisko_m16", "s17_l109"));
        ASSERT_TRUE(progress && progress->quizScore) << c.correct;
        // The score is a rounded percentage: 5 of 6 is 83.3 and gives 83, while 4 of 6 is 66.7 and
        // gives 67, not 66.
        EXPECT_EQ(*progress->quizScore, c.passed ? 83 : 67);
        navigator->pop();
        pump();
    }
}

TEST_F(EnvironmentModules, TheExamPassesAtFiveOfSixAndFailsAtFour) {
    const MasterclassLesson &exam = moduleOf("srodowisko_m19")->lessons.last();
    // With a pass mark of 80, four right answers (67) fall short and five (83) are enough.
    ASSERT_EQ(exam.quiz.passingScore, 80);
    for (const auto &[correct, passed] : {std::pair{4, false}, std::pair{5, true}}) {
        Lesson *lesson = openLesson("srodowisko_m19", "s20_l129");
        lesson->showSection(QStringLiteral("quiz"));
        pump(50);
        runQuiz(lesson, correct);
        // The lesson's completion has to follow the quiz result both ways: neither after four
        // right answers, both after five.
        ASSERT_TRUE(waitUntil([&] { return lesson->quizPassed() == passed && lesson->isCompleted() == passed; }))
            << correct;
        pump(50);
        EXPECT_EQ(lesson->findChild<QWidget *>("quiz_fail_notice") != nullptr, !passed) << correct;
        if (!passed) {
            pump(800); // the result view fades in
            saveScreenshot(&root, "environment_exam_failed_at_four");
        }
        navigator->pop();
        pump();
    }
}

TEST_F(EnvironmentModules, TheExamLessonTicksItsFiveTasks) {
    Lesson *lesson = openLesson("srodowisko_m19", "s20_l129");
    ASSERT_TRUE(lesson->findChild<QWidget *>("homework_card"));
    // The tasks are numbered from zero, so homework_task_4 is the fifth and a homework_task_5
    // would be a sixth.
    EXPECT_FALSE(lesson->findChild<QWidget *>("homework_task_5"));
    auto *scroll = lesson->findChild<QScrollArea *>("lesson_content_tab");
    scroll->ensureWidgetVisible(lesson->findChild<QWidget *>("homework_card"));
    pump(260);
    QList<bool> expected(5, false);
    // The taps jump about on purpose of the check: after the first one only the last entry may be
    // true, so a screen that ticks tasks by tap count or from the top fails at once.
    for (const int index : {4, 0, 2, 1, 3}) {
        tap(lesson->findChild<QWidget *>(QStringLiteral("homework_task_%1").arg(index)));
        expected[index] = true;
        // Each tap has to show in the status before the next one is sent, so a failure names the
        // task that caused it.
        ASSERT_TRUE(waitUntil([&] { return lesson->homeworkStatus() == expected; })) << index;
    }
    // The stored status must agree with the screen; 5 is the number of tasks in this homework.
    EXPECT_EQ(runTask(Service::getHomeworkStatus("s20_l129", 5)), expected);
    // A second tap on a ticked task clears it and leaves the other four as they were.
    tap(lesson->findChild<QWidget *>("homework_task_2"));
    expected[2] = false;
    ASSERT_TRUE(waitUntil([&] { return lesson->homeworkStatus() == expected; }));
    pump(100);
    saveScreenshot(&root, "environment_s20_l129_homework");
}

TEST_F(EnvironmentModules, TheTableLessonsRenderInBothLanguages) {
    const struct {
        const char *module;
        const char *lesson;
        int tableLines; // header and body lines of all its tables
    } cases[] = {
        {"srodowisko_m16", "s17_l106", 5}, {"srodowisko_m18", "s19_l120", 4}, {"srodowisko_m19", "s20_l129", 5}};
    for (const bool english : {false, true}) {
        setEnglish(english);
        for (const auto &c : cases) {
            Lesson *lesson = openLesson(c.module, c.lesson);
            auto *view = lesson->findChild<LessonMarkupView *>();
            ASSERT_TRUE(view);
            const QList<lesson_markup::Block> blocks = view->blocks();
            const auto first = std::find_if(blocks.begin(), blocks.end(), [](const lesson_markup::Block &b) {
                return b.kind == lesson_markup::LineKind::tableLine;
            });
            // Comes before the dereference below, which needs a block to point at.
            ASSERT_NE(first, blocks.end()) << c.lesson;
            EXPECT_TRUE(first->header) << c.lesson;
            // Counts table lines across the whole material, so a row that the view lost or split
            // changes the number.
            EXPECT_EQ(std::count_if(
                          blocks.begin(), blocks.end(),
                          [](const lesson_markup::Block &b) { return b.kind == lesson_markup::LineKind::tableLine; }),
                      c.tableLines)
                << c.lesson;
            // Lesson and language are both in the name, for example environment_s17_l106_en, so
            // the six pairs of pictures stay apart.
            shootMaterial(lesson, QStringLiteral("environment_%1_%2").arg(c.lesson, english ? "en" : "pl"));
            navigator->pop();
            pump();
        }
    }
}

TEST_F(EnvironmentModules, TheLandingCountsSixtyOneLessonsOnceTheCategoryIsComplete) {
    // The total is only meaningful with all nine modules listed; with fewer the test is skipped,
    // not failed.
    if (srodowiskoModuleIds().size() < 9)
        GTEST_SKIP() << "the trader's-environment category is not complete yet";
    // The member is signed in before the landing is built, and the landing is searched only after
    // it has finished loading.
    signIn();
    navigator->push(new TradingMasterclassScreen);
    auto *landing = top<TradingMasterclassScreen>();
    ASSERT_TRUE(waitUntil([&] { return !landing->isLoading(); }));
    pump();
    QWidget *section = landing->findChild<QWidget *>("section_srodowisko");
    ASSERT_TRUE(section);
    auto *count = section->findChild<QLabel *>("section_lessons");
    ASSERT_TRUE(count);
    // The space after the number rules out longer ones such as 610 and leaves the wording of the
    // label open.
    EXPECT_TRUE(count->text().startsWith(QStringLiteral("61 "))) << count->text().toStdString();
}
