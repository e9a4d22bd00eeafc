// The technical-analysis and signal-hierarchy modules as a member meets them: the hierarchy's
// lettered lessons numbered by the list, the quizzes with three and two options graded by their
// stored index, the module-completed note after the last quiz, the lessons the screenshots show;
// then the check's facts of both modules on spoiled copies.

#include "lesson_catalogue_check.h"
#include "masterclass_screen_host.h"

#include "features/masterclass/data/masterclass_premium_analiza_data.h"
#include "features/masterclass/screens/masterclass_lesson_screen.h"
#include "features/masterclass/services/masterclass_progress_service.h"
#include "features/masterclass/widgets/lesson_markup_view.h"
#include "ui/orvanta_theme.h"
#include "widgets/clamped_label.h"

#include "test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

using namespace masterclass_testing;
using lesson_markup::Block;
using lesson_markup::LineKind;
using testing_support::pump;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

// The case tables below repeat these ids as plain literals, because their fields are `const char
// *`; the two spellings have to stay equal.
const QString kTechnical = QStringLiteral("mod_analiza_techniczna");
const QString kHierarchy = QStringLiteral("mod_hierarchia_sygnalow");

// Finds a module of the category by id. An id that isn't listed gives nullptr, which SetUp() rules
// out for the two modules before the body of a fixture test runs.
const MasterclassModule *techHierModule(const QString &id) {
    const QList<const MasterclassModule *> modules = getAllAnalizaModules();
    const auto found =
        std::find_if(modules.begin(), modules.end(), [&](const MasterclassModule *m) { return m->id == id; });
    return found == modules.end() ? nullptr : *found;
}

// Turns a lesson id into the index open() expects, so a case can name its lesson by id. An unknown
// id gives -1, which at() doesn't accept, so the result needs checking where the id comes from a
// table.
int positionOf(const MasterclassModule &module, const QString &lessonId) {
    for (int i = 0; i < module.lessons.size(); ++i)
        if (module.lessons.at(i).id == lessonId)
            return i;
    return -1;
}

QStringList headingsOf(const QList<Block> &blocks) {
    QStringList headings;
    for (const Block &b : blocks)
        if (b.kind == LineKind::heading2)
            headings.append(b.text);
    return headings;
}

class TechnicalAndHierarchyLessons : public MasterclassScreenHost {
protected:
    // The fatal assertion stops a test before its body when either module is missing, so the
    // bodies dereference both pointers freely.
    void SetUp() override {
        MasterclassScreenHost::SetUp();
        technical = techHierModule(kTechnical);
        hierarchy = techHierModule(kHierarchy);
        ASSERT_TRUE(technical && hierarchy);
    }
    // `index` must lie inside the module's lessons, since at() has no fallback for a bad one. A
    // call is paired with close(), which takes the screen off the navigator again.
    MasterclassLessonScreen *open(const MasterclassModule &module, int index) {
        return pushLesson(module, module.lessons.at(index), OrvantaTheme::sectionAnalysis);
    }
    void close() {
        navigator->pop();
        pump();
    }
    // The material card and the window, scrolled to the point `depth` of the way down the card.
    void shoot(MasterclassLessonScreen *lesson, const QString &name, double depth) {
        auto *view = lesson->findChild<LessonMarkupView *>();
        ASSERT_TRUE(view);
        auto *scroll = lesson->findChild<QScrollArea *>("lesson_content_tab");
        ASSERT_TRUE(scroll);
        // The card's own coordinates are turned into those of the scrolled content, because the
        // scroll area counts from there. A card 2000 pixels high with `depth` 0.18 gives y = 360,
        // to which mapTo() adds the card's offset.
        const QPoint at = view->mapTo(scroll->widget(), QPoint(0, int(view->height() * depth)));
        // A margin of half the viewport brings the point towards the middle of the window instead
        // of its edge. Depth 0 asks for no margin, so a card top already in view causes no
        // vertical scrolling.
        scroll->ensureVisible(0, at.y(), 0, depth > 0 ? scroll->viewport()->height() / 2 : 0);
        pump(260);
        saveScreenshot(view, name);
        saveScreenshot(&root, name + QStringLiteral("_screen"));
    }
    // A screen without a badge gives an empty string, so the comparison fails with a readable
    // message where a null dereference would end the whole run.
    QString badgeOf(MasterclassLessonScreen *lesson) const {
        auto *badge = lesson->findChild<QLabel *>("lesson_badge");
        return badge ? badge->text() : QString();
    }

    // Neither pointer is owned: both refer to modules of the category data and are filled in by
    // SetUp().
    const MasterclassModule *technical = nullptr;
    const MasterclassModule *hierarchy = nullptr;
};

} // namespace

// The badge has to come from the place in the list: hier_0a to hier_0c fill the first three
// places, so hier_1 stands at index 3 and reads LESSON 4, and hier_5 at index 7 reads LESSON 8.
TEST_F(TechnicalAndHierarchyLessons, TheHierarchyLessonsAreNumberedOneToEightByTheListNotByTheirIds) {
    const QStringList ids{"hier_0a", "hier_0b", "hier_0c", "hier_1", "hier_2", "hier_3", "hier_4", "hier_5"};
    for (const bool english : {false, true}) {
        setEnglish(english);
        for (int i = 0; i < ids.size(); ++i) {
            ASSERT_EQ(hierarchy->lessons.at(i).id, ids.at(i));
            MasterclassLessonScreen *lesson = open(*hierarchy, i);
            EXPECT_EQ(badgeOf(lesson),
                      (english ? QStringLiteral("LESSON ") : QStringLiteral("LEKCJA ")) + QString::number(i + 1))
                << ids.at(i).toStdString();
            // The first has no way back, the last no way on.
            EXPECT_EQ(bool(lesson->findChild<QWidget *>("lesson_previous")), i > 0) << ids.at(i).toStdString();
            EXPECT_EQ(bool(lesson->findChild<QWidget *>("lesson_next")), i + 1 < ids.size()) << ids.at(i).toStdString();
            close();
        }
    }
    setEnglish(false);
    EXPECT_EQ(MasterclassLessonScreen::previousLessonIndex(*hierarchy, hierarchy->lessons.at(0)), std::nullopt);
    EXPECT_EQ(MasterclassLessonScreen::nextLessonIndex(*hierarchy, hierarchy->lessons.at(7)), std::nullopt);

    // From hier_1 on to hier_2, labelled lesson 5, and back, in the same place of the navigator.
    MasterclassLessonScreen *first = open(*hierarchy, positionOf(*hierarchy, "hier_1"));
    // Taken with hier_1 already open; an equal depth after the move shows that the new lesson
    // replaced the old one and wasn't stacked on top.
    const int depth = navigator->depth();
    first->_goToNextLesson();
    // The screen has to be fetched anew, since `first` has given up its place; isLoaded() is
    // awaited before the new lesson and its badge are read.
    auto *second = top<MasterclassLessonScreen>();
    ASSERT_TRUE(second);
    ASSERT_TRUE(waitUntil([&] { return second->isLoaded(); }));
    EXPECT_EQ(second->lesson().id, QStringLiteral("hier_2"));
    EXPECT_EQ(badgeOf(second), QStringLiteral("LEKCJA 5"));
    EXPECT_EQ(navigator->depth(), depth);
    saveScreenshot(&root, QStringLiteral("analysis_hier_2_lesson_five_pl"));
    second->_goToPreviousLesson();
    auto *back = top<MasterclassLessonScreen>();
    ASSERT_TRUE(back);
    ASSERT_TRUE(waitUntil([&] { return back->isLoaded(); }));
    EXPECT_EQ(back->lesson().id, QStringLiteral("hier_1"));
    EXPECT_EQ(badgeOf(back), QStringLiteral("LEKCJA 4"));
    close();
}

TEST_F(TechnicalAndHierarchyLessons, EveryKindOfQuestionIsGradedByItsStoredIndexAtFiveAndFourOfSix) {
    // `correct` is how many of the six questions are answered right, and `score` the rounded
    // percentage: 4 of 6 is 66.7 and stored as 67, 5 of 6 is 83.3 and stored as 83. The pass mark
    // lies between the two, as 67 fails and 83 passes.
    const struct {
        const char *module;
        const char *lesson; // what its quiz holds
        int correct;
        bool passed;
        int score;
    } cases[] = {
        // A failed run leaves the quiz open for the next; a passed one shows its result instead.
        {"mod_analiza_techniczna", "anal_4_l1", 4, false, 67}, // a true/false pair, "Prawda" first of four
        {"mod_analiza_techniczna", "anal_4_l1", 5, true, 83},
        {"mod_analiza_techniczna", "anal_4_l2", 4, false, 67}, // answers at index 2 and 0
        {"mod_analiza_techniczna", "anal_4_l2", 5, true, 83},
        {"mod_hierarchia_sygnalow", "hier_0c", 4, false, 67}, // three options, a pair that is no true/false
        {"mod_hierarchia_sygnalow", "hier_0c", 5, true, 83},
        {"mod_hierarchia_sygnalow", "hier_1", 4, false, 67}, // a true answered by index 0
        {"mod_hierarchia_sygnalow", "hier_1", 6, true, 100},
        {"mod_hierarchia_sygnalow", "hier_3", 5, true, 83},  // three options, index 2 first
        {"mod_hierarchia_sygnalow", "hier_5", 4, false, 67}, // two three-option questions first
    };
    for (const auto &c : cases) {
        // Dereferenced without a check, as the only two module ids in the table are the ones
        // SetUp() has found.
        const MasterclassModule &module = *techHierModule(QString::fromUtf8(c.module));
        const int index = positionOf(module, QString::fromUtf8(c.lesson));
        ASSERT_GE(index, 0) << c.lesson;
        MasterclassLessonScreen *lesson = open(module, index);
        lesson->showSection(QStringLiteral("quiz"));
        pump(50);
        runQuiz(lesson, c.correct);
        // Passing and completion go together: a pass must set both flags, a failure must leave
        // both unset. They are polled, so the test doesn't depend on everything being settled when
        // runQuiz() returns.
        ASSERT_TRUE(waitUntil([&] { return lesson->quizPassed() == c.passed && lesson->isCompleted() == c.passed; }))
            << c.lesson << " at " << c.correct;
        // Read back through the service, so the figure checked is the stored one and not what the
        // screen shows.
        const auto progress = runTask(MasterclassProgressService::getLessonProgress(module.id, c.lesson));
        // Two things may be absent, the progress record and the score inside it; both are ruled
        // out before `*progress->quizScore` is read.
        ASSERT_TRUE(progress && progress->quizScore) << c.lesson;
        EXPECT_EQ(*progress->quizScore, c.score) << c.lesson << " at " << c.correct;
        close();
    }
}

TEST_F(TechnicalAndHierarchyLessons, APassedLastHierarchyQuizShowsTheModuleCompletedNote) {
    for (const bool english : {false, true}) {
        setEnglish(english);
        MasterclassLessonScreen *lesson = open(*hierarchy, 7);
        ASSERT_EQ(lesson->lesson().id, QStringLiteral("hier_5"));
        // Checked in the first pass only, which runs before this test has stored any result for
        // the quiz.
        if (!english)
            EXPECT_TRUE(lesson->findChild<QWidget *>("lesson_quiz_hint"));
        lesson->showSection(QStringLiteral("quiz"));
        pump(50);
        runQuiz(lesson, 5);
        ASSERT_TRUE(waitUntil([&] { return lesson->quizPassed() && lesson->isCompleted(); }));
        pump(50);
        auto *note = lesson->findChild<QWidget *>("lesson_module_completed");
        ASSERT_TRUE(note);
        const QList<QLabel *> labels = note->findChildren<QLabel *>();
        const QString expected = english ? QStringLiteral("Module completed!") : QStringLiteral("Moduł ukończony!");
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel *l) { return l->text().contains(expected); }));
        EXPECT_FALSE(lesson->findChild<QPushButton *>("lesson_next_main"));
        saveScreenshot(&root, QStringLiteral("analysis_hier_5_completed_") + (english ? "en" : "pl"));
        close();
        // The next language starts from a fresh quiz.
        runTask(MasterclassProgressService::saveQuizResult(kHierarchy, "hier_5", 0, false));
    }
}

TEST_F(TechnicalAndHierarchyLessons, TheShownLessonsKeepTheirSignsTableAndAddedSection) {
    for (const bool english : {false, true}) {
        setEnglish(english);
        const QString lang = english ? QStringLiteral("en") : QStringLiteral("pl");

        // The patterns lesson: four numbered entries, each with its three bullets beneath.
        MasterclassLessonScreen *lesson = open(*technical, 2);
        QList<Block> blocks = lesson->findChild<LessonMarkupView *>()->blocks();
        EXPECT_EQ(std::count_if(blocks.begin(), blocks.end(),
                                [](const Block &b) { return b.kind == LineKind::numberedItem; }),
                  7); // the four patterns and the exercise's three finds
        shoot(lesson, QStringLiteral("analysis_anal_4_l3_m1_patterns_") + lang, 0.18);
        close();

        // "≠" stands in the title, the header and the text's opening line.
        lesson = open(*technical, 5);
        const QString title = english ? QStringLiteral("Why More Indicators ≠ Better")
                                      : QStringLiteral("Dlaczego więcej wskaźników ≠ lepiej");
        blocks = lesson->findChild<LessonMarkupView *>()->blocks();
        ASSERT_FALSE(blocks.isEmpty());
        EXPECT_EQ(blocks.first().text, title);
        auto *header = lesson->findChild<ClampedLabel *>("lesson_title");
        ASSERT_TRUE(header);
        EXPECT_EQ(header->fullText(), title);
        shoot(lesson, QStringLiteral("analysis_anal_4_l6_m1_") + lang, 0);
        close();

        // The first hierarchy lesson's comparison: a header and four rows of two cells.
        lesson = open(*hierarchy, 0);
        blocks = lesson->findChild<LessonMarkupView *>()->blocks();
        QList<Block> table;
        std::copy_if(blocks.begin(), blocks.end(), std::back_inserter(table),
                     [](const Block &b) { return b.kind == LineKind::tableLine; });
        // Five lines are the header and four rows; the separator under the header isn't among the
        // table lines.
        ASSERT_EQ(table.size(), 5);
        EXPECT_TRUE(table.first().header);
        EXPECT_EQ(table.first().cells,
                  (english ? QStringList{"Beginner", "Trader"} : QStringList{"Początkujący", "Trader"}));
        for (const Block &row : table)
            EXPECT_EQ(row.cells.size(), 2);
        shoot(lesson, QStringLiteral("analysis_hier_0a_m1_table_") + lang, 0.72);
        close();

        // The filter lesson adds its negative example right after the market example.
        lesson = open(*hierarchy, 7);
        const QStringList headings = headingsOf(lesson->findChild<LessonMarkupView *>()->blocks());
        const QString market = english ? QStringLiteral("MARKET EXAMPLE") : QStringLiteral("PRZYKŁAD RYNKOWY");
        const QString negative = english ? QStringLiteral("NEGATIVE EXAMPLE") : QStringLiteral("PRZYKŁAD NEGATYWNY");
        ASSERT_EQ(headings.size(), 7);
        // A missing negative example gives -1, which can't match, because the right-hand side is 0
        // at the least.
        EXPECT_EQ(headings.indexOf(negative), headings.indexOf(market) + 1);
        shoot(lesson, QStringLiteral("analysis_hier_5_m1_negative_") + lang, 0.7);
        close();
    }
}

namespace {

QStringList problemsOfSpoiled(const QString &id, const std::function<void(MasterclassModule &)> &spoil) {
    // Works on a copy. The first write to its lists detaches them, so the shared module stays
    // intact for the next case and the other tests.
    MasterclassModule module = *techHierModule(id);
    spoil(module);
    const QList<CatalogueRow> &rows = catalogueRows();
    const QList<ContentFacts> &facts = contentFacts();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const CatalogueRow &r) { return r.id == id; });
    const auto fact = std::find_if(facts.begin(), facts.end(), [&](const ContentFacts &f) { return f.module == id; });
    // Passes in just the module's own row and facts, so nothing is compared against the other
    // modules' entries. Both iterators are dereferenced unchecked, so `id` must have an entry in
    // each table.
    return checkCatalogue({&module}, {*row}, {*fact});
}

} // namespace

TEST(TechnicalAndHierarchyCheck, EachFactOfTheTwoModulesIsHeldAndItsBreachNamed) {
    // The unspoiled modules must give no problem at all; without this baseline a match below could
    // come from the data and not from the spoiling.
    for (const QString &id : {kTechnical, kHierarchy})
        EXPECT_EQ(problemsOfSpoiled(id, [](MasterclassModule &) {}), QStringList{}) << id.toStdString();
    // Hands out a reference to the text of the copy, through the non-const operator[] that
    // detaches shared data, so that replace() and remove() reach the module being checked.
    const auto material = [](MasterclassModule &m, int lesson, bool english) -> QString & {
        return english ? m.lessons[lesson].materials[0].contentEn : m.lessons[lesson].materials[0].content;
    };
    // In each case `spoil` breaks the module in one place, `where` is the place the report must
    // open with, and `problem` a part of its wording. `std::function` is needed because some
    // lambdas capture `material` and so can't become plain function pointers.
    const struct {
        const char *module;
        const char *where; // "<id> / <field>"
        const char *problem;
        std::function<void(MasterclassModule &)> spoil;
    } cases[] = {
        {"mod_analiza_techniczna", "anal_4_l1_q2 / answers", "4 options, 2 expected",
         [](MasterclassModule &m) {
             // Question ids count from 1 and indices from 0, so questions[1] is q2. Its two
             // answers grow to four.
             m.lessons[0].quiz.questions[1].answers.append({"Zależy", "Nie wiem"});
         }},
        {"mod_analiza_techniczna", "anal_4_l2_q3 / correctAnswerIndex", "1, 0 expected",
         [](MasterclassModule &m) {
             m.lessons[1].quiz.questions[2].correctAnswerIndex = 1;
         }},
        {"mod_analiza_techniczna", "anal_4_l6_m1 / contentEn",
         "section 4 is \"📱 CONNECTION TO THE APP\", \"📱 APP CONNECTION\" expected",
         [&](MasterclassModule &m) {
             material(m, 5, true).replace("APP CONNECTION", "CONNECTION TO THE APP");
         }},
        {"mod_analiza_techniczna", "anal_4_l6_m1 / content", "opens with \"# Dlaczego więcej wskaźników != lepiej\"",
         [&](MasterclassModule &m) {
             material(m, 5, false).replace(QString::fromUtf8("≠"), QStringLiteral("!="));
         }},
        {"mod_hierarchia_sygnalow", "hier_0c_q1 / answers", "2 options, 3 expected",
         [](MasterclassModule &m) {
             m.lessons[2].quiz.questions[0].answers.removeLast();
         }},
        {"mod_hierarchia_sygnalow", "hier_5_q2 / answersEn", "4 options, 3 expected",
         [](MasterclassModule &m) {
             m.lessons[7].quiz.questions[1].answersEn.append("Flip a coin");
         }},
        {"mod_hierarchia_sygnalow", "hier_0a_q1 / answers",
         "not \"Prawda — jeśli się kłócą, czekam\" / \"Fałsz — konflikt to norma\"",
         [](MasterclassModule &m) {
             // The bare words are wrong for this question, whose labels carry a reason after the
             // verdict.
             m.lessons[0].quiz.questions[0].answers = {"Prawda", "Fałsz"};
         }},
        {"mod_hierarchia_sygnalow", "hier_0c_q2 / answers", "\"A strong signal\" / \"A signal to ignore — no context\"",
         [](MasterclassModule &m) {
             // Changes just a dash, and only in the English answer, yet the report stands under
             // `answers`, which covers both languages.
             m.lessons[2].quiz.questions[1].answersEn[1] = QStringLiteral("A signal to ignore - no context");
         }},
        {"mod_hierarchia_sygnalow", "hier_1_q3 / explanation", "does not open with \"Prawda.\" / \"True.\"",
         [](MasterclassModule &m) {
             // Only the English verdict is removed; the message names the expected openings of
             // both languages.
             m.lessons[3].quiz.questions[2].explanationEn.remove(QStringLiteral("True. "));
         }},
        {"mod_hierarchia_sygnalow", "hier_1_q3 / correctAnswerIndex", "1, 0 expected",
         [](MasterclassModule &m) {
             m.lessons[3].quiz.questions[2].correctAnswerIndex = 1;
         }},
        {"mod_hierarchia_sygnalow", "hier_0c_m1 / contentEn",
         "section 4 is \"📊 EXAMPLES - WHEN TO IGNORE\", \"📊 EXAMPLES — WHEN TO IGNORE\" expected",
         [&](MasterclassModule &m) {
             material(m, 2, true).replace(QString::fromUtf8("EXAMPLES — WHEN"), QStringLiteral("EXAMPLES - WHEN"));
         }},
        {"mod_hierarchia_sygnalow", "hier_0b_m1 / content", "8 sections, 7 expected",
         [&](MasterclassModule &m) {
             // The examples section belongs to the third lesson only.
             material(m, 1, false)
                 .replace(QString::fromUtf8("## 📋 PORÓWNANIE"),
                          QString::fromUtf8("## 📊 PRZYKŁADY — KIEDY IGNOROWAĆ\n\nTekst.\n\n---\n\n## 📋 PORÓWNANIE"));
         }},
        {"mod_hierarchia_sygnalow", "hier_5_m1 / content",
         "section 6 is \"✏️ ZADANIE PRAKTYCZNE\", \"PRZYKŁAD NEGATYWNY\" expected",
         [&](MasterclassModule &m) {
             QString &text = material(m, 7, false);
             // Cuts from the negative example's heading up to the exercise's, so the length is the
             // distance between the two. The exercise then moves up to be section 6, where the
             // negative example is expected.
             const qsizetype from = text.indexOf(QStringLiteral("## PRZYKŁAD NEGATYWNY"));
             text.remove(from, text.indexOf(QString::fromUtf8("## ✏️")) - from);
         }},
        {"mod_hierarchia_sygnalow", "hier_2_m1 / contentEn",
         "section 1 is \"💡 LESSON GOAL\", \"💡 LESSON OBJECTIVE\" expected",
         [&](MasterclassModule &m) {
             material(m, 4, true).replace("LESSON OBJECTIVE", "LESSON GOAL");
         }},
        {"mod_hierarchia_sygnalow", "hier_0b_m1 / contentEn",
         "section 7 is \"🚫 ERROR TO REMEMBER\", \"🚫 MISTAKE TO REMEMBER\" expected",
         [&](MasterclassModule &m) {
             material(m, 1, true).replace("MISTAKE TO REMEMBER", "ERROR TO REMEMBER");
         }},
        {"mod_hierarchia_sygnalow", "hier_01 / id", "hier_1 expected",
         [](MasterclassModule &m) {
             // The report is filed under the id found, hier_01, and names the id expected at that
             // place, so `where` holds the changed spelling.
             m.lessons[3].id = QStringLiteral("hier_01");
         }},
    };
    for (const auto &c : cases) {
        const QString module = QString::fromUtf8(c.module);
        const QStringList problems = problemsOfSpoiled(module, c.spoil);
        // The closing colon makes the prefix exact: a place ending in `content:` doesn't match a
        // report on `contentEn`.
        const QString where = module + QStringLiteral(" / ") + QString::fromUtf8(c.where) + u':';
        // One matching report is enough, since a single change may break several rules at once; on
        // failure the whole list is printed.
        EXPECT_TRUE(std::any_of(
            problems.begin(), problems.end(),
            [&](const QString &p) { return p.startsWith(where) && p.contains(QString::fromUtf8(c.problem)); }))
            << c.where << ": " << c.problem << "\ngave:\n"
            << problems.join(u'\n').toStdString();
    }
}
