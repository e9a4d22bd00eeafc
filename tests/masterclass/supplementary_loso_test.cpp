// The randomness-and-repeatability module as a member meets it: its order shared with practice
// module 24, the quoted word of a lesson description, the figures each lesson teaches in both
// languages, the strategy-judging options, the gambling verdict that offers "Prawda" among four
// options, and its first two lessons on the lesson screen.

#include "masterclass_screen_host.h"
#include "supplementary_support.h"

#include "features/masterclass/data/masterclass_course.h"
#include "features/masterclass/data/masterclass_praktyka_data.h"
#include "features/masterclass/data/masterclass_uzupelnienia_data.h"
#include "features/masterclass/screens/masterclass_lesson_screen.h"
#include "features/masterclass/widgets/lesson_markup_view.h"
#include "features/masterclass/widgets/masterclass_quiz_widget.h"
#include "ui/orvanta_theme.h"

#include "test_support.h"

#include <QLabel>

#include <algorithm>

#include <gtest/gtest.h>

using lesson_markup::Block;
using lesson_markup::LineKind;
using testing_support::pump;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace supplementary_loso_test {

// Checks mod_losowosc from its stored record up to a quiz taken on screen. Plain tests compare its
// place in the course, its wording and its figures, while the fixture tests answer a whole quiz in
// both languages and read the first two lessons from the markup view. The tests fetch the module
// through this lookup and assert the pointer before using it; those that reach lessons by position
// also assert that there are five. Quiz progress outlasts a lesson screen, so the second language
// run has to reset it before answering.
const MasterclassModule *losoModule() {
    return masterclass_testing::supplementaryModule(QStringLiteral("mod_losowosc"));
}

// The blocks of a text without its gaps, so that "the line after" means the next written line.
QList<Block> losoWrittenBlocks(const QList<Block> &blocks) {
    // Stays empty when the text holds nothing but gaps, so callers check for that before taking
    // the first block.
    QList<Block> written;
    std::copy_if(blocks.begin(), blocks.end(), std::back_inserter(written),
                 [](const Block &b) { return b.kind != LineKind::blank; });
    return written;
}

// Adds nothing to the shared fixture, but GoogleTest names the suite after the class, so these
// screen tests are reported under their own name.
class SupplementaryLosoScreens : public masterclass_testing::SupplementaryScreens {};

} // namespace supplementary_loso_test

using namespace supplementary_loso_test;

TEST(SupplementaryLosoModule, KeepsOrder24ThatPracticeModule24SharesAndIsWalkedOnce) {
    const MasterclassModule *loso = losoModule();
    ASSERT_TRUE(loso) << "mod_losowosc is not in the supplementary list";
    const QList<const MasterclassModule *> &practice = getAllPraktykaModules();
    const auto m24 = std::find_if(practice.begin(), practice.end(),
                                  [](const MasterclassModule *m) { return m->id == QLatin1String("praktyka_m24"); });
    // Has to stop the test here, because the iterator is dereferenced below. It points at a
    // pointer, hence the (*m24)-> form.
    ASSERT_NE(m24, practice.end());
    // The shared value is published as it is: neither module is renumbered to tell them apart.
    EXPECT_EQ(loso->order, 24);
    EXPECT_EQ((*m24)->order, loso->order);
    const QList<const MasterclassModule *> course = masterclassCourse();
    // Compares addresses, so this counts this very record in the course and not another one with
    // the same id.
    EXPECT_EQ(course.count(loso), 1);
    // With equal order values the number cannot rank the two modules; their positions in the
    // course do, and the practice one must come first. The lookup is by address, so the course has
    // to hold the same records as the practice list.
    EXPECT_LT(course.indexOf(*m24), course.indexOf(loso));
    EXPECT_EQ(loso->iconEmoji, QStringLiteral("🎲"));
}

TEST(SupplementaryLosoTexts, TheRepeatabilityDescriptionQuotesItsWordWithStraightMarks) {
    const MasterclassModule *loso = losoModule();
    ASSERT_TRUE(loso);
    ASSERT_EQ(loso->lessons.size(), 5);
    const MasterclassLesson &repeat = loso->lessons.at(2);
    EXPECT_EQ(repeat.description, QStringLiteral("Zrozum co znaczy \"powtarzalność\" rynku."));
    EXPECT_EQ(repeat.descriptionEn, QStringLiteral("Understand what market \"repeatability\" means."));
    // Typographic marks would look alike on screen but break the published literal.
    for (const QString *text : {&repeat.description, &repeat.descriptionEn}) {
        // Two marks make one quoted word. The exact comparisons above already cover the text; this
        // count and the search below show which kind of mark is wrong when they fail.
        EXPECT_EQ(text->count(u'"'), 2) << text->toStdString();
        for (const char16_t mark : {u'\u201E', u'\u201C', u'\u201D'})
            EXPECT_FALSE(text->contains(QChar(mark))) << text->toStdString();
    }
    // No other lesson description quotes anything.
    for (const MasterclassLesson &lesson : loso->lessons)
        if (lesson.id != repeat.id)
            EXPECT_FALSE(lesson.description.contains(u'"') || lesson.descriptionEn.contains(u'"'))
                << lesson.id.toStdString();
}

TEST(SupplementaryLosoTexts, EachLessonTeachesTheSameFiguresInEachLanguagesNotation) {
    const MasterclassModule *loso = losoModule();
    ASSERT_TRUE(loso);
    ASSERT_EQ(loso->lessons.size(), 5);
    // Each row pairs one fact in both notations, such as "0,5 lota" with "0.5 lot" or "1000 gier"
    // with "1,000 games". Several rows may point at the same lesson, and a row matches anywhere in
    // its text, so row order carries no meaning.
    const struct {
        int lesson;
        const char *polish;
        const char *english;
    } cases[] = {
        {0, "kryzysu w 2020 roku", "the 2020 crisis"},
        {1, "w 60% przypadków", "in 60% of cases"},
        {1, "pomógł 80% pacjentów", "helped 80% of patients"},
        {1, "na 1000 gier", "over 1,000 games"},
        {1, "częściej niż w 50% przypadków", "more often than 50% of the time"},
        {2, "100 pipsów", "100 pips"},
        {3, "kupuje 0,5 lota", "buys 0.5 lot"},
        {3, "sprzedaje 0,3 lota", "sells 0.3 lot"},
        {4, "przewagę 60/40", "60/40 edge"},
        {4, "po 100 i więcej rzutach", "after 100 or more flips"},
        {4, "w 80% przypadków", "in 80% of cases"},
        {4, "3 straty z rzędu", "3 losses in a row"},
        {4, "Przy skuteczności 55%", "With a 55% win rate"},
        {4, "po 50-100 transakcjach", "after 50 to 100 trades"},
    };
    for (const auto &c : cases) {
        const LessonMaterial &m = loso->lessons.at(c.lesson).materials.first();
        // fromUtf8 is needed because the Polish phrases hold letters outside ASCII, as in
        // "pomógł".
        EXPECT_TRUE(m.content.contains(QString::fromUtf8(c.polish))) << m.id.toStdString() << ": " << c.polish;
        EXPECT_TRUE(m.contentEn.contains(QString::fromUtf8(c.english))) << m.id.toStdString() << ": " << c.english;
    }
    // Decimal commas stay in Polish, and English thousands carry their comma.
    const QString &noise = loso->lessons.at(3).materials.first().contentEn;
    EXPECT_FALSE(noise.contains(QLatin1String("0,5")) || noise.contains(QLatin1String("0,3")));
    // "1,000" does not contain "1000", so the correct spelling passes. The spaces limit the search
    // to a bare number standing between words.
    EXPECT_FALSE(loso->lessons.at(1).materials.first().contentEn.contains(QLatin1String(" 1000 ")));
}

TEST(SupplementaryLosoQuiz, TheStrategyVerdictListsItsFourSpansInOrderWithTheThirdRight) {
    const MasterclassModule *loso = losoModule();
    ASSERT_TRUE(loso);
    const QuizQuestion *q = masterclass_testing::questionIn(*loso, QStringLiteral("loso_l5_q3"));
    ASSERT_TRUE(q);
    // The order is part of the check, since the right answer is stored as a position shared by
    // both languages: index 2 must mean "Po 50-100+" here and "After 50-100+" below.
    EXPECT_EQ(q->answers, (QStringList{"Po 1", "Po 3", "Po 50-100+", "Nigdy"}));
    EXPECT_EQ(q->answersEn, (QStringList{"After 1", "After 3", "After 50-100+", "Never"}));
    EXPECT_EQ(q->correctAnswerIndex, 2);
}

TEST_F(SupplementaryLosoScreens, TheGamblingVerdictShowsFourOptionsWithTrueFirstAndOnlyFalseCounts) {
    const MasterclassModule *loso = losoModule();
    ASSERT_TRUE(loso);
    ASSERT_EQ(loso->lessons.size(), 5);
    for (const bool english : {false, true}) {
        // The language is set before the lesson screen is created, so the screen is built in the
        // language under test.
        setEnglish(english);
        MasterclassLessonScreen *lesson = pushLesson(*loso, loso->lessons.at(1), OrvantaTheme::masterclassBlue);
        lesson->showSection(QStringLiteral("quiz"));
        // The Polish run has passed it already: the English one takes it again.
        if (lesson->quizPassed())
            lesson->retryQuiz();
        pump();
        // Looked up again in each run, because each language pushes a new lesson screen.
        auto *quiz = lesson->findChild<MasterclassQuizWidget *>();
        ASSERT_TRUE(quiz);
        const QList<QuizQuestion> &questions = loso->lessons.at(1).quiz.questions;
        // Six questions make index 5 the last one, which the loop below relies on.
        ASSERT_EQ(questions.size(), 6);
        // Answers questions 0 to 4 correctly in the order a member would: pick, confirm, move on.
        // That leaves the quiz on question 5, the gambling verdict, with five points.
        for (int k = 0; k < 5; ++k) {
            quiz->selectOption(questions.at(k).correctAnswerIndex);
            quiz->_confirmAnswer();
            quiz->_nextQuestion();
            pump();
        }
        // Stops the run if a step did not advance; otherwise the option checks below would read
        // another question.
        ASSERT_EQ(quiz->currentIndex(), 5);
        const auto optionText = [&](int k) -> QString {
            // A missing option or label gives an empty string instead of a null dereference, so it
            // shows up as a failed comparison.
            QWidget *option = quiz->findChild<QWidget *>(QStringLiteral("quiz_option_%1").arg(k));
            QLabel *text = option ? option->findChild<QLabel *>(QStringLiteral("option_text")) : nullptr;
            return text ? text->text() : QString();
        };
        // Four options, not a true/false pair, although the first one reads as a verdict.
        EXPECT_EQ(optionText(0), english ? QStringLiteral("True") : QStringLiteral("Prawda"));
        EXPECT_TRUE(optionText(1).startsWith(english ? QStringLiteral("False, ") : QStringLiteral("Fałsz, ")))
            << optionText(1).toStdString();
        EXPECT_FALSE(optionText(3).isEmpty());
        // Option names count from zero, so finding quiz_option_3 but no quiz_option_4 puts the
        // last of four options at index 3.
        EXPECT_FALSE(quiz->findChild<QWidget *>(QStringLiteral("quiz_option_4")));
        // Taken before an option is picked, so the picture shows the question unanswered. The
        // language suffix keeps the second run from overwriting the first.
        saveScreenshot(&root, QStringLiteral("supplementary_loso_l2_q6_%1").arg(english ? "en" : "pl"));
        // "True" is the wrong pick: five right answers of six still pass.
        quiz->selectOption(0);
        quiz->_confirmAnswer();
        // Still the five points from the loop: the wrong pick adds none, and 5 of 6 is about 83%.
        EXPECT_EQ(quiz->correctCount(), 5);
        // Moving on from the last question ends the quiz. The pass is then waited for, as it need
        // not be recorded by the time this call returns.
        quiz->_nextQuestion();
        EXPECT_TRUE(waitUntil([&] { return lesson->quizPassed(); }));
        // Removes this run's screen before the next language pushes its own; the lesson and quiz
        // pointers must not be used after it.
        navigator->pop();
        pump();
    }
}

TEST_F(SupplementaryLosoScreens, TheFirstTwoLessonsReadInBothLanguages) {
    const MasterclassModule *loso = losoModule();
    ASSERT_TRUE(loso);
    ASSERT_EQ(loso->lessons.size(), 5);
    const auto read = [&](bool english, int index, const MasterclassLesson &record, MasterclassLessonScreen *lesson) {
        auto *subtitle = lesson->findChild<QLabel *>(QStringLiteral("section_subtitle"));
        ASSERT_TRUE(subtitle);
        EXPECT_EQ(subtitle->text(), index == 0 ? (english ? "data from the past" : "dane z przeszłości")
                                               : (english ? "logic of history" : "logika historii"));
        auto *view = lesson->findChild<LessonMarkupView *>();
        ASSERT_TRUE(view);
        // With the gaps removed, k + 1 below means the next written line, even where a blank one
        // stood between them.
        const QList<Block> blocks = losoWrittenBlocks(view->blocks());
        ASSERT_FALSE(blocks.isEmpty());
        EXPECT_EQ(blocks.first().text, english ? record.titleEn : record.title);
        if (index == 0) {
            // Three bold lines, each heading the bullet list right below it.
            int headed = 0;
            // Counts the places where a bold line is directly followed by a bullet. A list of
            // several bullets adds one, since its later bullets follow a bullet. Stopping one
            // short of the end keeps k + 1 within the list.
            for (int k = 0; k + 1 < blocks.size(); ++k)
                if (blocks.at(k).kind == LineKind::boldLine && blocks.at(k + 1).kind == LineKind::bullet)
                    ++headed;
            EXPECT_EQ(headed, 3);
        } else {
            // Three numbered points in bold, each with three bullets under it.
            QStringList numbers;
            for (int k = 0; k < blocks.size(); ++k) {
                if (blocks.at(k).kind != LineKind::numberedItem)
                    continue;
                numbers.append(blocks.at(k).marker);
                // The bold marks are still part of the block's text at this stage, so they are
                // checked as plain characters at both ends.
                EXPECT_TRUE(blocks.at(k).text.startsWith(QLatin1String("**")) &&
                            blocks.at(k).text.endsWith(QLatin1String("**")));
                // The loop below reads up to k + 3, so that position has to exist; a numbered
                // point too close to the end fails here instead of reading past the list.
                ASSERT_LT(k + 3, blocks.size());
                for (int b = 1; b <= 3; ++b)
                    EXPECT_EQ(blocks.at(k + b).kind, LineKind::bullet) << blocks.at(k + b).text.toStdString();
            }
            // Checks the number of points and their sequence at once: a missing, repeated or
            // swapped number changes the list.
            EXPECT_EQ(numbers, (QStringList{"1", "2", "3"}));
        }
        // The beginner's belief in quotes, and the takeaway last.
        const auto belief = std::find_if(blocks.begin(), blocks.end(), [](const Block &b) {
            return b.kind == LineKind::emojiLine && b.marker == QStringLiteral("❌");
        });
        ASSERT_NE(belief, blocks.end());
        EXPECT_TRUE(belief->text.startsWith(u'"') && belief->text.endsWith(u'"'));
        // The last element is the last written line because the gaps were filtered out; trailing
        // blank lines in the text do not matter.
        EXPECT_EQ(blocks.last().marker, QStringLiteral("👉"));
    };
    readLessons(*loso, {0, 1}, OrvantaTheme::masterclassBlue, read);
}
