// The macro-calendar module as a member reads it: its place after the RSI module, the subtitles,
// the app section's opening line and the English exercise headings, quizzes of three options shown
// as A to C, the named literals and traders in both languages, the release timeline that never
// opens with a bare number, and every quiz scored through the quiz widget.

#include "lesson_catalogue_check.h"
#include "masterclass_screen_host.h"

#include "features/masterclass/data/masterclass_premium_analiza_data.h"
#include "features/masterclass/screens/masterclass_lesson_screen.h"
#include "features/masterclass/widgets/lesson_markup_view.h"
#include "features/masterclass/widgets/masterclass_quiz_widget.h"
#include "ui/orvanta_theme.h"

#include "test_support.h"

#include <QLabel>

#include <algorithm>
#include <optional>

#include <gtest/gtest.h>

using namespace masterclass_testing;
using Lesson = MasterclassLessonScreen;
using lesson_markup::Block;
using lesson_markup::LineKind;
using testing_support::pump;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

// Looks the module up by id in a freshly fetched list and gives nullptr when it isn't there. The
// list dies on return but the pointer stays good, because the list holds pointers to modules it
// doesn't own. Callers therefore call this again and again instead of keeping the result.
const MasterclassModule *macroModule() {
    const QList<const MasterclassModule *> modules = getAllAnalizaModules();
    const auto found = std::find_if(modules.begin(), modules.end(), [](const MasterclassModule *m) {
        return m->id == QLatin1String("mod_makro_kalendarz");
    });
    return found == modules.end() ? nullptr : *found;
}

class MacroCalendarModule : public MasterclassScreenHost {
protected:
    // The base set-up runs first, since the tests need its navigator and root. A fatal failure
    // here makes GoogleTest skip the test body, which is why the fixture's tests use macroModule()
    // without a null check.
    void SetUp() override {
        MasterclassScreenHost::SetUp();
        ASSERT_TRUE(macroModule()) << "mod_makro_kalendarz is not listed or could not be read";
    }
    Lesson *open(int index) {
        return pushLesson(*macroModule(), macroModule()->lessons.at(index), OrvantaTheme::sectionAnalysis);
    }
    void close() {
        navigator->pop();
        pump();
    }
};

// The first non-blank line under the "## " heading `heading`.
std::optional<Block> lineUnder(const QList<Block> &blocks, const QString &heading) {
    // Only a second-level heading with exactly this text counts, emoji included, so a heading of
    // another level with the same words is passed over. The result is nullopt both when the
    // heading is missing and when nothing but blank lines follow it.
    const auto at = std::find_if(blocks.begin(), blocks.end(),
                                 [&](const Block &b) { return b.kind == LineKind::heading2 && b.text == heading; });
    if (at == blocks.end())
        return std::nullopt;
    // `at + 1` is valid because the end was ruled out above. The search doesn't stop at the next
    // heading, so an empty section yields that heading's block.
    const auto line = std::find_if(at + 1, blocks.end(), [](const Block &b) { return b.kind != LineKind::blank; });
    return line == blocks.end() ? std::nullopt : std::optional<Block>(*line);
}

} // namespace

TEST(MacroCalendarList, TheModuleFollowsTheRsiModuleAndPassesTheCheck) {
    const MasterclassModule *macro = macroModule();
    ASSERT_TRUE(macro);
    EXPECT_EQ(macro->order, 37);
    EXPECT_EQ(macro->totalDurationMinutes(), 52);
    const QStringList ids = analizaModuleIds();
    EXPECT_EQ(ids.indexOf("mod_makro_kalendarz"), ids.indexOf("mod_rsi") + 1);
    const QStringList problems = checkCatalogue({macro}, catalogueRows(), contentFacts());
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    for (const MasterclassLesson &lesson : macro->lessons)
        for (const QuizQuestion &q : lesson.quiz.questions) {
            // The two languages keep separate answer lists while the right answer is stored as one
            // index, so both lists need the same count.
            EXPECT_EQ(q.answers.size(), 3) << q.id.toStdString();
            EXPECT_EQ(q.answersEn.size(), 3) << q.id.toStdString();
        }
}

TEST_F(MacroCalendarModule, EveryLessonShowsItsSubtitleAppLineAndExerciseHeading) {
    for (const bool english : {false, true}) {
        setEnglish(english);
        for (int i = 0; i < macroModule()->lessons.size(); ++i) {
            Lesson *lesson = open(i);
            const MasterclassLesson &record = lesson->lesson();
            const std::string id = record.id.toStdString();
            auto *subtitle = lesson->findChild<QLabel *>("section_subtitle");
            ASSERT_TRUE(subtitle) << id;
            EXPECT_EQ(subtitle->text(), english ? *record.subtitleEn : *record.subtitle);
            const QList<Block> blocks = lesson->findChild<LessonMarkupView *>()->blocks();
            ASSERT_FALSE(blocks.isEmpty());
            EXPECT_EQ(blocks.first().kind, LineKind::heading1) << id;
            EXPECT_EQ(blocks.first().text, english ? record.titleEn : record.title) << id;
            const auto app = lineUnder(blocks, english ? QStringLiteral("📱 APP CONNECTION")
                                                       : QStringLiteral("📱 POWIĄZANIE Z APLIKACJĄ"));
            ASSERT_TRUE(app) << id;
            EXPECT_EQ(app->text,
                      english ? QStringLiteral("In the Orvanta app:") : QStringLiteral("W aplikacji Orvanta:"))
                << id;
            // Polish uses one heading throughout, while English has two: lessons at index 0, 1, 2
            // and 6 say TASK, those at 3, 4 and 5 say EXERCISE. With i = 6 in English the heading
            // sought is therefore PRACTICAL TASK.
            const bool task = i < 3 || i == 6;
            const QString exercise = !english ? QStringLiteral("✏️ ZADANIE PRAKTYCZNE")
                                     : task   ? QStringLiteral("✏️ PRACTICAL TASK")
                                              : QStringLiteral("✏️ PRACTICAL EXERCISE");
            EXPECT_TRUE(lineUnder(blocks, exercise)) << id << " has no " << exercise.toStdString();
            // Lesson id and language both go into the name, so the two passes don't overwrite each
            // other's pictures.
            saveScreenshot(lesson->findChild<LessonMarkupView *>(),
                           QStringLiteral("analysis_%1_m1_%2").arg(record.id, english ? "en" : "pl"));
            close();
        }
    }
}

TEST_F(MacroCalendarModule, AQuestionShowsThreeOptionsLetteredAToC) {
    for (const bool english : {false, true}) {
        setEnglish(english);
        Lesson *lesson = open(3);
        lesson->showSection(QStringLiteral("quiz"));
        pump(300);
        auto *quiz = lesson->findChild<MasterclassQuizWidget *>();
        ASSERT_TRUE(quiz);
        QStringList letters;
        // Asks for one option more than expected: a fourth option would be picked up here and fail
        // the comparison, where a loop to 3 would never see it.
        for (int k = 0; k < 4; ++k)
            if (QWidget *option = quiz->findChild<QWidget *>(QStringLiteral("quiz_option_%1").arg(k)))
                for (QLabel *label : option->findChildren<QLabel *>())
                    if (label->text().size() == 1)
                        letters.append(label->text());
        EXPECT_EQ(letters, (QStringList{"A", "B", "C"}));
        const QStringList &expected = english ? macroModule()->lessons.at(3).quiz.questions.first().answersEn
                                              : macroModule()->lessons.at(3).quiz.questions.first().answers;
        // Option 2 is the last of three and must show the answer stored at index 2. Grading goes
        // by the stored index, so a shuffled display would mark the wrong option as right.
        EXPECT_EQ(quiz->findChild<QWidget *>("quiz_option_2")->findChild<QLabel *>("option_text")->text(),
                  expected.at(2));
        saveScreenshot(&root, QStringLiteral("analysis_anal_7_l4_quiz_%1").arg(english ? "en" : "pl"));
        close();
    }
}

TEST(MacroCalendarTexts, TheLiteralsTradersAndTimelineHoldInBothLanguages) {
    const MasterclassModule *macro = macroModule();
    ASSERT_TRUE(macro);
    // The return type is spelled out because a plain lambda would return a copy; `const QString &`
    // hands out the module's own text.
    const auto material = [&](int lesson, bool english) -> const QString & {
        const LessonMaterial &m = macro->lessons.at(lesson).materials.first();
        return english ? m.contentEn : m.content;
    };
    const struct {
        int lesson;
        const char *polish;
        const char *english;
    } cases[] = {
        {0, "Fear & Greed Index", "Fear & Greed Index"},
        {1, "\"Decyzja o stopach\"", "\"Rate Decision\""},
        {2, "pierwszy piątek miesiąca o 14:30 CET", "first Friday of the month at 14:30 CET"},
        {4, "Marek", "Mark"},
        {5, "Ania", "Anna"},
    };
    for (const auto &c : cases) {
        EXPECT_TRUE(material(c.lesson, false).contains(QString::fromUtf8(c.polish))) << c.polish;
        EXPECT_TRUE(material(c.lesson, true).contains(QString::fromUtf8(c.english))) << c.english;
    }
    // The release timeline: every line opens with its time in bold, so none reads as a numbered item.
    for (const bool english : {false, true}) {
        QStringList times;
        for (const Block &b : lesson_markup::parse(material(4, english))) {
            QString plain = b.text;
            plain.remove(QLatin1String("**"));
            // Recognises a line such as "14:30 ...": a digit at 0, a colon at 2 and something
            // after the five characters of the time. The length test comes first, which keeps
            // at(0) and at(2) inside the string.
            if (plain.size() > 5 && plain.at(0).isDigit() && plain.at(2) == u':') {
                EXPECT_EQ(b.kind, LineKind::paragraph) << plain.toStdString();
                times.append(plain.left(5));
            }
        }
        // The full list is compared, so a missing, added or reordered time fails as well as a
        // changed one.
        EXPECT_EQ(times, (QStringList{"14:00", "14:30", "14:35", "15:00", "15:10"})) << (english ? "en" : "pl");
        // The asterisks were stripped above, so the bold markers are looked for in the raw text: a
        // line feed, the time between `**`, then a space.
        for (const QString &time : times)
            EXPECT_TRUE(material(4, english).contains(QStringLiteral("\n**%1** ").arg(time))) << time.toStdString();
    }
}

TEST(MacroCalendarQuizzes, TheWidgetScoresTheIndexTable) {
    // The second option every time: right everywhere but in the four questions whose answer is elsewhere.
    ASSERT_TRUE(macroModule());
    // One score per lesson, in list order. 83 is 5 of 6 rounded down from 83.3, so four lessons
    // miss one question each, and 100 means the second option was right throughout.
    const QList<int> scores{100, 83, 83, 83, 83, 100, 100};
    // Guards at(i) in the loop below, where the scores set the number of rounds.
    ASSERT_EQ(macroModule()->lessons.size(), scores.size());
    for (int i = 0; i < scores.size(); ++i) {
        const LessonQuiz &quiz = macroModule()->lessons.at(i).quiz;
        // Declared before the widget because the callback writes to it by reference, so it has to
        // be destroyed after the widget.
        std::optional<std::pair<int, bool>> result;
        MasterclassQuizWidget widget(
            quiz, OrvantaTheme::sectionAnalysis,
            [&](int score, bool passed) {
                result = {score, passed};
            },
            [] {});
        for (int k = 0; k < quiz.questions.size(); ++k) {
            // Option index 1 is the second one. Each question is selected, confirmed and left in
            // that order, and leaving the last question is the final step before the result is
            // awaited.
            widget.selectOption(1);
            widget._confirmAnswer();
            widget._nextQuestion();
        }
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); })) << quiz.id.toStdString();
        EXPECT_EQ(*result, (std::pair{scores.at(i), true})) << quiz.id.toStdString();
    }
}
