// Fundamentals modules 7 to 10 and the first trader's-environment module as a member meets them:
// every lesson in Polish and in English, the fundamentals exam at its higher pass mark, the four
// tasks of the category's closing homework, module 11 heading its section, and screenshots of
// every material that holds a table or a fenced drawing.

#include "masterclass_screen_host.h"

#include "features/masterclass/data/masterclass_podstawy_data.h"
#include "features/masterclass/data/masterclass_srodowisko_data.h"
#include "features/masterclass/screens/masterclass_lesson_screen.h"
#include "features/masterclass/widgets/lesson_markup_view.h"
#include "screens/trading_masterclass_screen.h"
#include "ui/orvanta_theme.h"

#include "test_support.h"

#include <QLabel>
#include <QScrollArea>

#include <gtest/gtest.h>

using Lesson = MasterclassLessonScreen;
using testing_support::pump;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

// The loops below walk these ids in this order. The list spans two categories, so an id has to be
// looked up through `listedModule`, which searches both.
const QStringList kModules{"podstawy_m7", "podstawy_m8", "podstawy_m9", "podstawy_m10", "srodowisko_m11"};

// Searches the fundamentals modules and then the environment ones. The joined list is a temporary,
// but it holds pointers, so the module returned does not depend on it. An unknown id gives
// nullptr; the tests dereference the result directly because `SetUp` has already checked every id
// in `kModules`.
const MasterclassModule *listedModule(const QString &id) {
    for (const MasterclassModule *m : getAllPodstawyModules() + getAllSrodowiskoModules())
        if (m->id == id)
            return m;
    return nullptr;
}

// Decides from the raw text, before any parsing, and stops at the first hit. Lines are trimmed
// first, so an indented fence or row counts too. A fence may carry text after its three backticks;
// a table row needs a pipe at both ends, so a sentence with a pipe in the middle does not count.
bool drawsTableOrFence(const QString &content) {
    for (const QString &line : content.split(u'\n')) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1String("```")) || (t.startsWith(u'|') && t.endsWith(u'|')))
            return true;
    }
    return false;
}

class ModulesSevenToEleven : public masterclass_testing::MasterclassScreenHost {
protected:
    void SetUp() override {
        MasterclassScreenHost::SetUp();
        // A fatal failure in `SetUp` keeps the test body from running, which is what lets the
        // bodies write `*listedModule(id)` without a check of their own.
        for (const QString &id : kModules)
            ASSERT_TRUE(listedModule(id)) << id.toStdString() << " is not listed";
    }
    // Pushes the screen, then waits until it reports itself loaded, so callers can look up its
    // children straight away. The wait uses EXPECT because an ASSERT cannot stand in a function
    // that returns a value: a timeout is recorded and the screen is still returned. Callers pop
    // the screen themselves.
    Lesson *openLesson(const MasterclassModule &module, int index) {
        const QColor accent = module.id.startsWith(QLatin1String("srodowisko")) ? OrvantaTheme::sectionEnvironment
                                                                                : OrvantaTheme::sectionFundamentals;
        navigator->push(new Lesson(module, module.lessons.at(index), accent));
        auto *lesson = top<Lesson>();
        EXPECT_TRUE(waitUntil([&] { return lesson->isLoaded(); }));
        pump();
        return lesson;
    }
    // Widgets under `root` without a locale of their own inherit this one. The tests set it before
    // they open a screen, so the screen is built in the language under test.
    void setEnglish(bool english) {
        root.setLocale(english ? QLocale(QLocale::English, QLocale::UnitedKingdom)
                               : QLocale(QLocale::Polish, QLocale::Poland));
    }
};

} // namespace

TEST_F(ModulesSevenToEleven, EveryLessonReadsInBothLanguages) {
    for (const bool english : {false, true}) {
        setEnglish(english);
        for (const QString &id : kModules) {
            const MasterclassModule &module = *listedModule(id);
            for (int i = 0; i < module.lessons.size(); ++i) {
                const MasterclassLesson &record = module.lessons.at(i);
                Lesson *lesson = openLesson(module, i);
                const QList<LessonMarkupView *> views = lesson->findChildren<LessonMarkupView *>();
                ASSERT_EQ(views.size(), 1) << record.id.toStdString();
                const LessonMaterial &m = record.materials.first();
                // The expected blocks come from the same parser as the view's, so this proves that
                // the right text in the right language reached the view, not that the parser is
                // correct.
                EXPECT_EQ(views.first()->blocks(), lesson_markup::parse(english ? m.contentEn : m.content))
                    << m.id.toStdString() << (english ? " en" : " pl");
                // Comparing two booleans checks both directions: the card must be there on p10_l60
                // and absent from every other lesson walked here.
                EXPECT_EQ(lesson->findChild<QWidget *>("homework_card") != nullptr, record.id == "p10_l60")
                    << record.id.toStdString();
                navigator->pop();
                pump();
            }
        }
    }
}

TEST_F(ModulesSevenToEleven, TheFundamentalsExamPassesAtFiveOfSixAndFailsAtFour) {
    const MasterclassModule &module = *listedModule("podstawy_m10");
    // The two runs below rest on this mark: five of six is about 83 percent and passes, four of
    // six is about 67 and fails.
    ASSERT_EQ(module.lessons.last().quiz.passingScore, 80);
    // The failing run first: a pass completes the lesson for good.
    for (const auto &[correct, passed] : {std::pair{4, false}, std::pair{5, true}}) {
        Lesson *lesson = openLesson(module, int(module.lessons.size()) - 1);
        lesson->showSection(QStringLiteral("quiz"));
        pump(50);
        runQuiz(lesson, correct);
        // Both flags have to match the expected result: after four correct answers neither is set,
        // after five both are.
        ASSERT_TRUE(waitUntil([&] { return lesson->quizPassed() == passed && lesson->isCompleted() == passed; }))
            << correct;
        pump(50);
        EXPECT_EQ(lesson->findChild<QWidget *>("quiz_fail_notice") != nullptr, !passed) << correct;
        EXPECT_EQ(lesson->findChild<QWidget *>("quiz_passed_view") != nullptr, passed) << correct;
        pump(800);
        saveScreenshot(&root, QStringLiteral("p10_l60_exam_%1_of_6").arg(correct));
        navigator->pop();
        pump();
    }
}

TEST_F(ModulesSevenToEleven, TheCategoryClosingLessonShowsItsFourTasks) {
    for (const bool english : {false, true}) {
        setEnglish(english);
        const MasterclassModule &module = *listedModule("podstawy_m10");
        Lesson *lesson = openLesson(module, int(module.lessons.size()) - 1);
        ASSERT_TRUE(lesson->findChild<QWidget *>("homework_card"));
        // Tasks are numbered from 0, so finding number 3 and not number 4 puts the count at four.
        EXPECT_TRUE(lesson->findChild<QWidget *>("homework_task_3"));
        EXPECT_FALSE(lesson->findChild<QWidget *>("homework_task_4"));
        auto *scroll = lesson->findChild<QScrollArea *>("lesson_content_tab");
        scroll->ensureWidgetVisible(lesson->findChild<QWidget *>("homework_card"));
        pump(260);
        saveScreenshot(&root, QStringLiteral("p10_hw_") + (english ? "en" : "pl"));
        navigator->pop();
        pump();
    }
}

TEST_F(ModulesSevenToEleven, TheLandingCountsTheLessonsOfEachSection) {
    signIn();
    navigator->push(new TradingMasterclassScreen);
    auto *landing = top<TradingMasterclassScreen>();
    ASSERT_TRUE(waitUntil([&] { return !landing->isLoading(); }));
    pump();
    ASSERT_TRUE(landing->findChild<QWidget *>("module_card_srodowisko_m11"));
    // Reads the number at the start of the banner's label: the text up to the first space, so "7
    // lessons" would give 7. The label is looked up inside the banner, not on the whole landing. A
    // missing banner or label gives -1, which no real total can equal.
    const auto count = [&](const char *section) {
        auto *banner = landing->findChild<QWidget *>(section);
        auto *label = banner ? banner->findChild<QLabel *>("section_lessons") : nullptr;
        return label ? label->text().section(u' ', 0, 0).toInt() : -1;
    };
    // Summed from the data, so the comparison still holds when another environment module is
    // listed. The lower bound after it keeps two empty totals from agreeing at 0.
    int environment = 0;
    for (const MasterclassModule *m : getAllSrodowiskoModules())
        environment += int(m->lessons.size());
    EXPECT_EQ(count("section_srodowisko"), environment);
    EXPECT_GE(environment, 7);
    // The fundamentals total holds once all ten modules are listed.
    if (getAllPodstawyModules().size() == 10) {
        EXPECT_EQ(count("section_podstawy"), 60);
    }
    auto *scroll = landing->findChild<QScrollArea *>();
    if (scroll)
        scroll->ensureWidgetVisible(landing->findChild<QWidget *>("module_card_srodowisko_m11"));
    pump(260);
    saveScreenshot(&root, "modules7_11_landing");
}

TEST_F(ModulesSevenToEleven, TablesAndFencedDrawingsRenderInBothLanguages) {
    int shots = 0;
    for (const bool english : {false, true}) {
        setEnglish(english);
        for (const QString &id : kModules) {
            const MasterclassModule &module = *listedModule(id);
            for (int i = 0; i < module.lessons.size(); ++i) {
                const LessonMaterial &m = module.lessons.at(i).materials.first();
                // Judged on the text of the current language, so a material is opened in one
                // language even if its other text draws nothing.
                if (!drawsTableOrFence(english ? m.contentEn : m.content))
                    continue;
                Lesson *lesson = openLesson(module, i);
                auto *view = lesson->findChild<LessonMarkupView *>();
                ASSERT_TRUE(view) << m.id.toStdString();
                EXPECT_GT(view->height(), 200) << m.id.toStdString();
                saveScreenshot(view, m.id + (english ? "_en" : "_pl"));
                ++shots;
                navigator->pop();
                pump();
            }
        }
    }
    // 21 materials in each of two languages, 42 pictures in all. Adding or dropping the last table
    // or fence of a text changes the count, and this number has to follow.
    EXPECT_EQ(shots, 2 * 21);
}
