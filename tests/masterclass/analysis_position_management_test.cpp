// The position-management module as a member reads it: its record and place, the first lesson's
// own English words, the wrong and right reactions with their consequences, the widened stop's
// loss told the same way in text and quiz, and the quizzes scored through the quiz widget.

#include "lesson_catalogue_check.h"
#include "masterclass_screen_host.h"

#include "features/masterclass/data/masterclass_premium_analiza_data.h"
#include "features/masterclass/screens/masterclass_lesson_screen.h"
#include "features/masterclass/widgets/lesson_markup_view.h"
#include "features/masterclass/widgets/masterclass_quiz_widget.h"
#include "ui/orvanta_theme.h"

#include "test_support.h"

#include <algorithm>
#include <optional>

#include <gtest/gtest.h>

using namespace masterclass_testing;
using lesson_markup::Block;
using lesson_markup::LineKind;
using testing_support::pump;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

// The returned pointer refers to the module record, not to the local list searched here, so it
// stays good after the list is gone. An id that is not listed gives null.
const MasterclassModule *positionModule() {
    const QList<const MasterclassModule *> modules = getAllAnalizaModules();
    const auto found = std::find_if(modules.begin(), modules.end(), [](const MasterclassModule *m) {
        return m->id == QLatin1String("mod_zarzadzanie_pozycja");
    });
    return found == modules.end() ? nullptr : *found;
}

// Keeps document order, which lets the tests pick headings by position: first, third and last.
QStringList headingsOf(const QList<Block> &blocks, LineKind kind) {
    QStringList found;
    for (const Block &b : blocks)
        if (b.kind == kind)
            found.append(b.text);
    return found;
}

class PositionModule : public MasterclassScreenHost {
protected:
    void SetUp() override {
        MasterclassScreenHost::SetUp();
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so openBlocks and
        // the tests below can dereference positionModule() without a check of their own.
        ASSERT_TRUE(positionModule()) << "mod_zarzadzanie_pozycja is not listed or could not be read";
    }
    // Pushes one lesson's screen, copies the blocks out of its markup view and pops the screen
    // again, so the navigator is ready for the next call. `index` counts from 0, and an empty
    // `shot` means no screenshot.
    QList<Block> openBlocks(int index, const QString &shot = {}) {
        MasterclassLessonScreen *lesson =
            pushLesson(*positionModule(), positionModule()->lessons.at(index), OrvantaTheme::sectionAnalysis);
        auto *view = lesson->findChild<LessonMarkupView *>();
        // EXPECT and not ASSERT, since the ASSERT macros return without a value and this method
        // returns a list. A lesson without a view yields an empty list, on which the heading and
        // marker checks in the tests then fail.
        EXPECT_TRUE(view);
        const QList<Block> blocks = view ? view->blocks() : QList<Block>{};
        if (view && !shot.isEmpty())
            saveScreenshot(view, shot);
        navigator->pop();
        pump();
        return blocks;
    }
};

} // namespace

TEST(PositionManagementRecord, StandsAfterTheListedModulesBeforeItWithItsStopwatch) {
    const MasterclassModule *m = positionModule();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->order, 41);
    // The stopwatch with its variation selector: two code points.
    EXPECT_EQ(m->iconEmoji, QString::fromUtf8("\u23F1\uFE0F"));
    // QString counts UTF-16 units, and both code points fit in one unit each, so an icon without
    // the selector would give 1.
    EXPECT_EQ(m->iconEmoji.size(), 2);
    EXPECT_EQ(m->totalDurationMinutes(), 44);
    const QStringList ids = analizaModuleIds();
    // Collects the listed analysis modules whose rows come before this one. Their count is the
    // index this module must have: with three of them listed it stands at index 3. Rows not listed
    // are passed over, and a missing id gives -1, which matches no count.
    QStringList before;
    for (const CatalogueRow &row : catalogueRows()) {
        if (row.id == QLatin1String("mod_zarzadzanie_pozycja"))
            break;
        if (row.family == Family::analysis && ids.contains(row.id))
            before.append(row.id);
    }
    EXPECT_EQ(ids.indexOf("mod_zarzadzanie_pozycja"), before.size());
    // Nothing trails the third lesson's material title.
    EXPECT_EQ(m->lessons.at(2).materials.first().title, QStringLiteral("Gdy cena idzie przeciwko"));
    EXPECT_EQ(m->lessons.at(2).materials.first().titleEn, QStringLiteral("When price moves against"));
}

TEST_F(PositionModule, OnlyTheFirstLessonUsesTheGoalAndTaskWordsAndASentenceCaseTitle) {
    setEnglish(true);
    for (int i = 0; i < positionModule()->lessons.size(); ++i) {
        const MasterclassLesson &lesson = positionModule()->lessons.at(i);
        const QList<Block> blocks = openBlocks(i, i == 0 ? QStringLiteral("analysis_zarz_1_m1_en") : QString());
        const QStringList h2 = headingsOf(blocks, LineKind::heading2);
        // Fatal, since first(), at(2) and last() below need the headings to be there.
        ASSERT_EQ(h2.size(), 6) << lesson.id.toStdString();
        const bool first = i == 0;
        EXPECT_EQ(h2.first(), first ? "💡 LESSON GOAL" : "💡 LESSON OBJECTIVE") << lesson.id.toStdString();
        EXPECT_EQ(h2.at(2), first ? "WHY THIS IS DECEPTIVE" : "WHY THIS IS TREACHEROUS") << lesson.id.toStdString();
        EXPECT_EQ(h2.last(), first ? "✏️ PRACTICAL TASK" : "✏️ PRACTICAL EXERCISE") << lesson.id.toStdString();
        const QStringList h1 = headingsOf(blocks, LineKind::heading1);
        ASSERT_EQ(h1.size(), 1);
        EXPECT_EQ(h1.first(), first ? QStringLiteral("What happens after clicking \"Buy\"") : lesson.titleEn);
    }
    setEnglish(false);
    const QList<Block> pl = openBlocks(0, QStringLiteral("analysis_zarz_1_m1_pl"));
    EXPECT_EQ(headingsOf(pl, LineKind::heading1), QStringList{positionModule()->lessons.first().title});
}

TEST_F(PositionModule, WrongAndRightReactionsCarryTheirConsequenceLines) {
    // Lesson 3 follows both reactions with an arrow line, lesson 4 only the wrong one.
    const struct {
        int lesson;
        bool afterRight;
    } cases[] = {{2, true}, {3, false}};
    for (const bool english : {false, true}) {
        setEnglish(english);
        for (const auto &c : cases) {
            const QString lang = english ? "en" : "pl";
            const QList<Block> blocks =
                openBlocks(c.lesson, QStringLiteral("analysis_zarz_%1_m1_%2").arg(c.lesson + 1).arg(lang));
            const auto marked = [&](const char *emoji) {
                return std::find_if(blocks.begin(), blocks.end(), [&](const Block &b) {
                    return b.kind == LineKind::emojiLine && b.marker == QString::fromUtf8(emoji);
                });
            };
            const auto wrong = marked("❌");
            const auto right = marked("✅");
            ASSERT_NE(wrong, blocks.end()) << c.lesson << lang.toStdString();
            ASSERT_NE(right, blocks.end()) << c.lesson << lang.toStdString();
            // The block after the ✅ line is read below, so that line must not be the last one.
            ASSERT_LT(right, blocks.end() - 1);
            EXPECT_TRUE((wrong + 1)->text.startsWith(u'→')) << c.lesson << lang.toStdString();
            // Compares both ways: lesson 4 fails if an arrow line does follow its ✅ line.
            EXPECT_EQ((right + 1)->text.startsWith(u'→'), c.afterRight) << c.lesson << lang.toStdString();
        }
    }
}

TEST(PositionManagementTexts, TheWidenedStopLosesFiftyPipsInTextAndQuiz) {
    // A buy at 1.0800 whose stop goes from 1.0770 to 1.0750 closes at about 1.0750 when price falls
    // on to 1.0740: 50 pips lost against the planned 30.
    const MasterclassModule *m = positionModule();
    ASSERT_TRUE(m);
    const MasterclassLesson &lesson = m->lessons.at(2);
    const QuizQuestion &q5 = lesson.quiz.questions.at(4);
    ASSERT_EQ(q5.id, "zarz_3_q5");
    // In the quiz rows the correct answer and its explanation are joined, so a figure may stand in
    // either of them.
    const struct {
        QString text;
        const char *fifty;
    } cases[] = {
        {lesson.materials.first().content, "50 pipsów zamiast planowanych 30"},
        {lesson.materials.first().contentEn, "50-pip loss instead of the planned 30"},
        {q5.answers.at(q5.correctAnswerIndex) + q5.explanation, "50 pipsów"},
        {q5.answersEn.at(q5.correctAnswerIndex) + q5.explanationEn, "50"},
    };
    for (const auto &c : cases) {
        EXPECT_TRUE(c.text.contains(QString::fromUtf8(c.fifty))) << c.text.toStdString();
        EXPECT_TRUE(c.text.contains("1.0750")) << c.text.toStdString();
        // 60 pips would be the loss down to 1.0740 (1.0800 - 1.0740 = 0.0060), a price reached
        // only after the stop has closed the trade at about 1.0750. The search is for a bare
        // substring, so a price such as 1.0760 in these texts would fail it too.
        EXPECT_FALSE(c.text.contains("60")) << c.text.toStdString();
    }
}

TEST(PositionManagementQuizzes, TheWidgetScoresTheIndexTable) {
    // The second option every time: right everywhere but in the third lesson's second question.
    const MasterclassModule *m = positionModule();
    ASSERT_TRUE(m);
    // One score per lesson. 83 is five right answers out of six, 100 * 5 / 6 = 83.3, and still
    // counts as a pass.
    const QList<int> scores{100, 100, 83, 100, 100, 100};
    ASSERT_EQ(m->lessons.size(), scores.size());
    for (int i = 0; i < scores.size(); ++i) {
        const LessonQuiz &quiz = m->lessons.at(i).quiz;
        // Declared before the widget, whose callback writes to it by reference, so it outlives the
        // widget.
        std::optional<std::pair<int, bool>> result;
        MasterclassQuizWidget widget(
            quiz, OrvantaTheme::sectionAnalysis,
            [&](int score, bool passed) {
                result = {score, passed};
            },
            [] {});
        for (int k = 0; k < quiz.questions.size(); ++k) {
            // Index 1 is the second option. Each question is selected, confirmed and left in that
            // order, and leaving the last one leads to the score callback.
            widget.selectOption(1);
            widget._confirmAnswer();
            widget._nextQuestion();
        }
        // Fatal, because the next line dereferences the optional, which must hold a value by then.
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); })) << quiz.id.toStdString();
        EXPECT_EQ(*result, (std::pair{scores.at(i), true})) << quiz.id.toStdString();
    }
}
