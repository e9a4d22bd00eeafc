// The first fundamentals module as a member meets it: the landing with the two built-in sections,
// every lesson of the module in Polish and in English, the homework of its last lesson and a quiz
// that passes at five of six. Screenshots of the first lesson and of the table lesson.

#include "masterclass_screen_host.h"

#include "features/masterclass/data/masterclass_podstawy_data.h"
#include "features/masterclass/data/masterclass_praktyka_data.h"
#include "features/masterclass/data/masterclass_premium_analiza_data.h"
#include "features/masterclass/data/masterclass_srodowisko_data.h"
#include "features/masterclass/screens/masterclass_lesson_screen.h"
#include "features/masterclass/screens/masterclass_module_screen.h"
#include "features/masterclass/widgets/lesson_markup_view.h"
#include "features/masterclass/widgets/masterclass_quiz_widget.h"
#include "screens/trading_masterclass_screen.h"
#include "ui/orvanta_theme.h"

#include "test_support.h"

#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

using Lesson = MasterclassLessonScreen;
using testing_support::pump;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

const MasterclassModule &module1() {
    return *getAllPodstawyModules().at(0);
}

class ModuleOneLessons : public masterclass_testing::MasterclassScreenHost {
protected:
    Lesson *openLesson(int index) {
        navigator->push(new Lesson(module1(), module1().lessons.at(index), OrvantaTheme::sectionFundamentals));
        auto *lesson = top<Lesson>();
        EXPECT_TRUE(waitUntil([&] { return lesson->isLoaded(); }));
        pump();
        return lesson;
    }
    static void answerQuiz(Lesson *lesson, int correct) {
        lesson->showSection(QStringLiteral("quiz"));
        pump(50);
        // A pass rebuilds the lesson's views at once, so the quiz widget is not touched afterwards.
        runQuiz(lesson, correct);
    }
    // The material card, scrolled to the given material, as one picture.
    void shootMaterial(Lesson *lesson, int material, const QString &name) {
        const QList<LessonMarkupView *> views = lesson->findChildren<LessonMarkupView *>();
        ASSERT_GT(views.size(), material);
        auto *scroll = lesson->findChild<QScrollArea *>("lesson_content_tab");
        ASSERT_TRUE(scroll);
        scroll->ensureWidgetVisible(views.at(material), 0, 0);
        pump(260);
        saveScreenshot(views.at(material), name);
        saveScreenshot(&root, name + QStringLiteral("_screen"));
    }
};

} // namespace

TEST_F(ModuleOneLessons, TheLandingShowsModuleOneFirstAndEveryListedModule) {
    signIn();
    navigator->push(new TradingMasterclassScreen);
    auto *landing = top<TradingMasterclassScreen>();
    ASSERT_TRUE(waitUntil([&] { return !landing->isLoading(); }));
    pump();
    ASSERT_TRUE(landing->findChild<QWidget *>("section_podstawy"));
    ASSERT_TRUE(landing->findChild<QWidget *>("section_srodowisko"));
    QStringList cards;
    for (const QWidget *w : landing->findChildren<QWidget *>())
        // A card is named after its module; its parts ("module_card_bar") have fewer underscores.
        if (w->objectName().startsWith("module_card_") && w->objectName().count(u'_') >= 3)
            cards.append(w->objectName());
    QStringList listed;
    for (const QString &id : podstawyModuleIds() + srodowiskoModuleIds() + praktykaModuleIds() + analizaModuleIds())
        listed.append(QStringLiteral("module_card_") + id);
    EXPECT_EQ(cards, listed);
    EXPECT_EQ(cards.value(0), QStringLiteral("module_card_podstawy_m1"));
    saveScreenshot(&root, "module1_landing");

    QTest::mouseClick(landing->findChild<QWidget *>("module_card_podstawy_m1"), Qt::LeftButton, {}, QPoint(10, 10));
    auto *module = top<MasterclassModuleScreen>();
    ASSERT_TRUE(module);
    ASSERT_TRUE(waitUntil([&] { return !module->isLoading(); }));
    pump();
    EXPECT_TRUE(module->findChild<QWidget *>("lesson_card_6"));
    EXPECT_FALSE(module->findChild<QWidget *>("lesson_card_7"));
    saveScreenshot(&root, "module1_module");
}

TEST_F(ModuleOneLessons, EveryLessonReadsInBothLanguages) {
    for (const bool english : {false, true}) {
        root.setLocale(english ? QLocale(QLocale::English, QLocale::UnitedKingdom)
                               : QLocale(QLocale::Polish, QLocale::Poland));
        for (int i = 0; i < module1().lessons.size(); ++i) {
            const MasterclassLesson &record = module1().lessons.at(i);
            Lesson *lesson = openLesson(i);
            const QList<LessonMarkupView *> views = lesson->findChildren<LessonMarkupView *>();
            ASSERT_EQ(views.size(), record.materials.size()) << record.id.toStdString();
            for (int k = 0; k < views.size(); ++k) {
                const LessonMaterial &m = record.materials.at(k);
                EXPECT_EQ(views.at(k)->blocks(), lesson_markup::parse(english ? m.contentEn : m.content))
                    << m.id.toStdString() << (english ? " en" : " pl");
            }
            EXPECT_EQ(lesson->findChild<QWidget *>("homework_card") != nullptr, record.homework.has_value());
            navigator->pop();
            pump();
        }
    }
}

TEST_F(ModuleOneLessons, TheLastLessonShowsItsThreeTasks) {
    Lesson *lesson = openLesson(6);
    ASSERT_TRUE(lesson->findChild<QWidget *>("homework_card"));
    EXPECT_TRUE(lesson->findChild<QWidget *>("homework_task_2"));
    EXPECT_FALSE(lesson->findChild<QWidget *>("homework_task_3"));
    auto *scroll = lesson->findChild<QScrollArea *>("lesson_content_tab");
    scroll->ensureWidgetVisible(lesson->findChild<QWidget *>("homework_card"));
    pump(260);
    saveScreenshot(&root, "module1_p1_l7_homework");
}

TEST_F(ModuleOneLessons, AQuizPassesAtFiveOfSixAndFailsAtFour) {
    // A lesson of its own for each run, so that no earlier pass is in its record.
    const struct {
        int lesson;
        int correct;
        bool passed;
    } cases[] = {{0, 6, true}, {1, 5, true}, {2, 4, false}, {3, 0, false}};
    for (const auto &c : cases) {
        Lesson *lesson = openLesson(c.lesson);
        answerQuiz(lesson, c.correct);
        ASSERT_TRUE(waitUntil([&] { return lesson->quizPassed() == c.passed && lesson->isCompleted() == c.passed; }))
            << c.correct;
        pump(50);
        EXPECT_EQ(lesson->findChild<QWidget *>("quiz_fail_notice") != nullptr, !c.passed) << c.correct;
        EXPECT_EQ(lesson->findChild<QWidget *>("quiz_passed_view") != nullptr, c.passed) << c.correct;
        if (c.correct == 4) {
            pump(800); // the result view fades in
            saveScreenshot(&root, "module1_quiz_failed_at_four");
        }
        navigator->pop();
        pump();
    }
}

TEST_F(ModuleOneLessons, TheFirstLessonAndTheTableLessonRenderInBothLanguages) {
    for (const bool english : {false, true}) {
        root.setLocale(english ? QLocale(QLocale::English, QLocale::UnitedKingdom)
                               : QLocale(QLocale::Polish, QLocale::Poland));
        const QString language = english ? QStringLiteral("en") : QStringLiteral("pl");
        Lesson *first = openLesson(0);
        shootMaterial(first, 0, QStringLiteral("module1_p1_l1_m1_") + language);
        navigator->pop();
        pump();
        Lesson *table = openLesson(3);
        const QList<LessonMarkupView *> views = table->findChildren<LessonMarkupView *>();
        ASSERT_EQ(views.size(), 2);
        const QList<lesson_markup::Block> blocks = views.at(1)->blocks();
        const auto rows = std::count_if(blocks.begin(), blocks.end(), [](const lesson_markup::Block &b) {
            return b.kind == lesson_markup::LineKind::tableLine;
        });
        EXPECT_EQ(rows, 4) << "a header and three rows";
        EXPECT_TRUE(blocks
                        .at(std::distance(blocks.begin(), std::find_if(blocks.begin(), blocks.end(),
                                                                       [](const auto &b) {
                                                                           return b.kind ==
                                                                                  lesson_markup::LineKind::tableLine;
                                                                       })))
                        .header);
        shootMaterial(table, 1, QStringLiteral("module1_p1_l4_m2_") + language);
        navigator->pop();
        pump();
    }
}
