// Trader's-environment modules 12 to 15 as a member meets them: every lesson in list order in both
// languages, quizzes graded by their stored indexes, and screenshots of every material with a table.

#include "lesson_catalogue_check.h"
#include "masterclass_screen_host.h"

#include "features/masterclass/data/masterclass_srodowisko_data.h"
#include "features/masterclass/screens/masterclass_lesson_screen.h"
#include "features/masterclass/widgets/lesson_markup_view.h"
#include "features/masterclass/widgets/masterclass_quiz_widget.h"
#include "ui/orvanta_theme.h"

#include "test_support.h"

#include <algorithm>

#include <gtest/gtest.h>

using Lesson = MasterclassLessonScreen;
using testing_support::pump;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

// Returns the listed module object itself, not a copy, or nullptr when no id matches; the screen
// tests below assert on that before they read the lessons.
const MasterclassModule *environmentModule(const QString &id) {
    for (const MasterclassModule *module : getAllSrodowiskoModules())
        if (module->id == id)
            return module;
    return nullptr;
}

// The position of an id counts: the first test pairs entry m with row m of its expected lesson ids
// and derives the quiz number from m.
const QStringList kModules{"srodowisko_m12", "srodowisko_m13", "srodowisko_m14", "srodowisko_m15"};

class EnvironmentModulesTwelveToFifteen : public masterclass_testing::MasterclassScreenHost {
protected:
    // Pushes a new screen for the lesson at this list position and returns it once its data is
    // loaded. The index must lie inside module.lessons. The wait uses EXPECT because gtest's
    // ASSERT macros return without a value and so cannot stand in a function that returns a
    // pointer.
    Lesson *openLesson(const MasterclassModule &module, int index) {
        navigator->push(new Lesson(module, module.lessons.at(index), OrvantaTheme::sectionEnvironment));
        auto *lesson = top<Lesson>();
        EXPECT_TRUE(waitUntil([&] { return lesson->isLoaded(); }));
        pump();
        return lesson;
    }
    // Pairs with openLesson: each opened lesson is popped before the next is pushed, so
    // top<Lesson>() finds the right screen. The lesson pointer is not used after this call.
    void close() {
        navigator->pop();
        pump();
    }
    void setEnglish(bool english) {
        root.setLocale(english ? QLocale(QLocale::English, QLocale::UnitedKingdom)
                               : QLocale(QLocale::Polish, QLocale::Poland));
    }
};

} // namespace

TEST_F(EnvironmentModulesTwelveToFifteen, EveryLessonOpensInListOrderInBothLanguages) {
    const QList<QStringList> expected{
        {"s13_l76", "s13_l77", "s13_l78", "s13_l79", "s13_l80", "s13_l81", "s13_l82"},
        {"s14_l83", "s14_l84", "s14_l85", "s14_l86", "s14_l87", "s14_l88"},
        {"s15_l89", "s15_l90", "s15_l91", "s15_l92", "s15_l93", "s15_l94", "s15_l95"},
        {"s16_l96", "s16_l97", "s16_l98", "s16_l99", "s16_l100", "s16_l101", "s16_l102", "s16_l103"},
    };
    // m ties three things together: the module id, its row of expected lesson ids and the number
    // in its final quiz title.
    for (int m = 0; m < kModules.size(); ++m) {
        const MasterclassModule *module = environmentModule(kModules.at(m));
        ASSERT_TRUE(module) << kModules.at(m).toStdString();
        QStringList ids;
        for (const MasterclassLesson &lesson : module->lessons)
            ids.append(lesson.id);
        // Text order would differ from list order in the last module: "s16_l100" sorts before
        // "s16_l96", because '1' comes before '9'.
        EXPECT_EQ(ids, expected.at(m)) << "list order, never the order of the id strings";
        // The titles count one higher than the module ids: m = 0 is srodowisko_m12 with "Module 13
        // final quiz", and m = 3 is srodowisko_m15 with number 16.
        const int final = m + 13;
        EXPECT_EQ(module->lessons.last().quiz.title, QStringLiteral("Quiz końcowy modułu %1").arg(final));
        EXPECT_EQ(module->lessons.last().quiz.titleEn, QStringLiteral("Module %1 final quiz").arg(final));

        for (const bool english : {false, true}) {
            // The locale changes before a lesson is pushed, so the screen is built under the
            // language being checked.
            setEnglish(english);
            for (int i = 0; i < module->lessons.size(); ++i) {
                const MasterclassLesson &record = module->lessons.at(i);
                Lesson *lesson = openLesson(*module, i);
                const QList<LessonMarkupView *> views = lesson->findChildren<LessonMarkupView *>();
                // Fatal, because views.first() below needs a non-empty list.
                ASSERT_EQ(views.size(), 1) << record.id.toStdString();
                const LessonMaterial &material = record.materials.first();
                // Both sides go through the same parser, so this proves that the view got the text
                // of the right language, not that the parser is correct.
                EXPECT_EQ(views.first()->blocks(), lesson_markup::parse(english ? material.contentEn : material.content))
                    << material.id.toStdString() << (english ? " en" : " pl");
                EXPECT_FALSE(lesson->findChild<QWidget *>("homework_card"));
                close();
            }
        }
    }
}

TEST_F(EnvironmentModulesTwelveToFifteen, TheSecondOptionEverywhereMissesOnlyTheQuestionsWhoseRightOptionIsTheThird) {
    // Most of these quizzes want the second option; s14_l86_q1 and s15_l91_q1 want the third.
    const struct {
        const char *module;
        const char *lesson;
        int correct;
        const char *thirdOption; // the right answer of the one question that misses
    } cases[] = {
        {"srodowisko_m12", "s13_l82", 6, ""},
        {"srodowisko_m13", "s14_l86", 5, "BTCUSD (kryptowaluty)"},
        {"srodowisko_m14", "s15_l91", 5, "800 USD"},
        {"srodowisko_m15", "s16_l103", 6, ""},
    };
    for (const auto &c : cases) {
        const MasterclassModule *module = environmentModule(c.module);
        ASSERT_TRUE(module);
        // The table names lessons by id, so the position that openLesson needs is found here and
        // computed with std::distance below.
        const auto found = std::find_if(module->lessons.begin(), module->lessons.end(),
                                        [&](const MasterclassLesson &l) { return l.id == c.lesson; });
        ASSERT_NE(found, module->lessons.end());
        // An empty string starts with its terminating zero, so the two rows without a third-option
        // question skip this check. For the others it pins the text at index 2 of the first
        // question, the one that option 1 misses.
        if (*c.thirdOption) {
            EXPECT_EQ(found->quiz.questions.first().answers.at(2), QString::fromUtf8(c.thirdOption));
        }
        Lesson *lesson = openLesson(*module, int(std::distance(module->lessons.begin(), found)));
        lesson->showSection(QStringLiteral("quiz"));
        // The events run before the lookup, so that the quiz section has been shown when its
        // widget is searched for.
        pump(50);
        auto *quiz = lesson->findChild<MasterclassQuizWidget *>();
        ASSERT_TRUE(quiz);
        for (int i = 0; i < found->quiz.questions.size(); ++i) {
            // Options count from zero, so 1 picks the second. Each question is selected, then
            // confirmed, and only then left.
            quiz->selectOption(1);
            quiz->_confirmAnswer();
            if (i + 1 < found->quiz.questions.size())
                quiz->_nextQuestion();
        }
        // Read while the last question is still on screen. With six questions, one whose right
        // option is the third leaves 5, and none leaves 6.
        EXPECT_EQ(quiz->correctCount(), c.correct) << c.lesson;
        // The loop stops short of this step after the last question; it ends the quiz, and the
        // pass is waited for only afterwards.
        quiz->_nextQuestion();
        ASSERT_TRUE(waitUntil([&] { return lesson->quizPassed(); })) << c.lesson << ": five or six of six pass";
        close();
    }
}

TEST_F(EnvironmentModulesTwelveToFifteen, EveryMaterialWithATableRendersInBothLanguages) {
    for (const bool english : {false, true}) {
        setEnglish(english);
        for (const QString &id : kModules) {
            const MasterclassModule *module = environmentModule(id);
            ASSERT_TRUE(module);
            for (int i = 0; i < module->lessons.size(); ++i) {
                const LessonMaterial &material = module->lessons.at(i).materials.first();
                const QList<lesson_markup::Block> blocks =
                    lesson_markup::parse(english ? material.contentEn : material.content);
                // The parsed text decides whether a lesson is opened at all: a material without a
                // table line is skipped before any screen is built.
                const auto header = std::find_if(blocks.begin(), blocks.end(), [](const lesson_markup::Block &b) {
                    return b.kind == lesson_markup::LineKind::tableLine;
                });
                if (header == blocks.end())
                    continue;
                EXPECT_TRUE(header->header) << material.id.toStdString() << ": the first row is the table's header";
                Lesson *lesson = openLesson(*module, i);
                // The language suffix keeps the Polish and English pictures of one material under
                // separate names.
                saveScreenshot(lesson->findChild<LessonMarkupView *>(),
                               material.id + (english ? QStringLiteral("_en") : QStringLiteral("_pl")));
                close();
            }
        }
    }
}

TEST(EnvironmentModulesCheck, ASectionOneBlankLineBelowTheLastIsReported) {
    // A copy, so the edit below leaves the shared catalogue as it was for other tests.
    MasterclassModule module = *environmentModule(QStringLiteral("srodowisko_m12"));
    LessonMaterial &material = module.lessons[0].materials[0];
    // Three line breaks leave two blank lines, and two leave one. Only the Polish text is edited,
    // so the expected problem names "content" alone.
    material.content.replace(QStringLiteral("\n\n\n## Definicja"), QStringLiteral("\n\n## Definicja"));
    const QStringList problems = masterclass_testing::checkCatalogue(
        {&module}, masterclass_testing::catalogueRows(), masterclass_testing::contentFacts());
    // The whole list is compared, so the test also fails if the check reports anything else about
    // this module.
    EXPECT_EQ(problems, QStringList{"srodowisko_m12 / s13_l76_m1 / content: line 7: a \"## \" section not two blank "
                                    "lines below the one before"});
}
