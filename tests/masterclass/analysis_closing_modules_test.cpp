// The last five analysis modules as a member meets them: their places at the end of the list, the
// quizzes scored through the widget against the index table, the three exams that pass at 80,
// the closing lesson's checklist whose ticks outlive the screen, the figures each text shares with
// its questions, and the lines the renderer must not misread: the day's clock times, the progress
// table, the readiness ticks. Screenshots of those lessons in both languages.

#include "lesson_catalogue_check.h"
#include "masterclass_screen_host.h"

#include "features/masterclass/data/masterclass_premium_analiza_data.h"
#include "features/masterclass/screens/masterclass_lesson_screen.h"
#include "features/masterclass/widgets/lesson_markup.h"
#include "features/masterclass/widgets/lesson_markup_view.h"
#include "features/masterclass/widgets/masterclass_quiz_widget.h"
#include "ui/orvanta_theme.h"

#include "test_support.h"

#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>

#include <algorithm>
#include <optional>

#include <gtest/gtest.h>

using namespace masterclass_testing;
using Lesson = MasterclassLessonScreen;
using Service = MasterclassProgressService;
using lesson_markup::Block;
using lesson_markup::LineKind;
using testing_support::pump;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

// The order matters: it is compared with the tail of the module list, and the expected orders,
// lesson counts and minutes below run parallel to it.
const QStringList kClosingModules{"mod_jezyk_wewnetrzny", "mod_higiena_aplikacji", "mod_mapa_czasu",
                                  "mod_czy_juz_umiem", "mod_co_dalej"};

// Gives null for a module that is not listed, so callers check the result before using it, except
// in the fixture, where SetUp has already done so.
const MasterclassModule *closingModule(const QString &id) {
    for (const MasterclassModule *module : getAllAnalizaModules())
        if (module->id == id)
            return module;
    return nullptr;
}

// Skips a module that is missing and returns null when no lesson matches. The loop must take each
// lesson by reference, since the address returned has to be that of the module's own lesson and
// not of a copy that ends with the loop.
const MasterclassLesson *closingLesson(const QString &lessonId) {
    for (const QString &id : kClosingModules)
        if (const MasterclassModule *module = closingModule(id))
            for (const MasterclassLesson &lesson : module->lessons)
                if (lesson.id == lessonId)
                    return &lesson;
    return nullptr;
}

// Parses the first material only, which has to exist. An unknown lesson gives an empty list, so
// tests that loop over the blocks also need a check on how many they found.
QList<Block> blocksOf(const QString &lessonId, bool english) {
    const MasterclassLesson *lesson = closingLesson(lessonId);
    if (!lesson)
        return {};
    const LessonMaterial &m = lesson->materials.first();
    return lesson_markup::parse(english ? m.contentEn : m.content);
}

// The blocks between the heading `heading` and the next section heading.
QList<Block> sectionOf(const QList<Block> &blocks, const QString &heading) {
    // The heading must match exactly, emoji included; a changed heading gives an empty section
    // rather than a neighbouring one.
    const auto at = std::find_if(blocks.begin(), blocks.end(),
                                 [&](const Block &b) { return b.kind == LineKind::heading2 && b.text == heading; });
    if (at == blocks.end())
        return {};
    // The search starts one past the heading, or it would find that same heading again and the
    // section would be empty. For the last section it stops at the end of the list, and everything
    // left belongs to it.
    const auto end = std::find_if(at + 1, blocks.end(), [](const Block &b) { return b.kind == LineKind::heading2; });
    return QList<Block>(at + 1, end);
}

// Opens the closing lessons on real screens inside the host's navigator. Tests call open, work
// with the screen and then call close, so that one lesson at a time lies on top.
class ClosingModules : public MasterclassScreenHost {
protected:
    // A fatal failure here keeps the test body from running, which is why open may dereference the
    // modules without checking them.
    void SetUp() override {
        MasterclassScreenHost::SetUp();
        for (const QString &id : kClosingModules)
            ASSERT_TRUE(closingModule(id)) << id.toStdString() << " is not listed or could not be read";
    }
    // Finds the module that owns the lesson, as the screen needs both. An unknown id is recorded
    // as a failure and gives null; the fatal ASSERT macros cannot be used in a function that
    // returns a value, so each caller asserts on the pointer.
    Lesson *open(const QString &lessonId) {
        for (const QString &id : kClosingModules)
            for (const MasterclassLesson &lesson : closingModule(id)->lessons)
                if (lesson.id == lessonId)
                    return pushLesson(*closingModule(id), lesson, OrvantaTheme::sectionAnalysis);
        ADD_FAILURE() << lessonId.toStdString() << " is no lesson of these modules";
        return nullptr;
    }
    // The event loop runs after the pop so that the navigator can finish it before the next lesson
    // opens. A lesson pointer taken earlier must not be used after this call.
    void close() {
        navigator->pop();
        pump();
    }
    // A failed assertion leaves only this helper, so the calling test carries on to its close. The
    // wait after scrolling gives the view time to settle before it is drawn.
    void shootMaterial(Lesson *lesson, const QString &name) {
        auto *view = lesson->findChild<LessonMarkupView *>();
        ASSERT_TRUE(view);
        auto *scroll = lesson->findChild<QScrollArea *>("lesson_content_tab");
        ASSERT_TRUE(scroll);
        scroll->ensureWidgetVisible(view, 0, 0);
        pump(260);
        saveScreenshot(view, name);
    }
    // Rejects a null widget before the click. The point is in the widget's own coordinates, near
    // its top left corner; without it QTest would click the centre.
    static void tap(QWidget *widget) {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(10, 10));
    }
};

} // namespace

TEST(ClosingModulesList, TheFiveCloseTheListWhateverTheirOrder) {
    const QStringList ids = analizaModuleIds();
    // Keeps the start position of mid below from going negative on a short list.
    ASSERT_GE(ids.size(), kClosingModules.size());
    // With five closing modules this takes the last five ids and compares their sequence too, so a
    // module added after them fails here.
    EXPECT_EQ(ids.mid(ids.size() - kClosingModules.size()), kClosingModules);
    QList<int> orders, lessons, minutes;
    for (const QString &id : kClosingModules) {
        const MasterclassModule *module = closingModule(id);
        ASSERT_TRUE(module) << id.toStdString();
        orders.append(module->order);
        lessons.append(int(module->lessons.size()));
        minutes.append(module->totalDurationMinutes());
    }
    // The order values are not ascending, which shows that the place in the list does not come
    // from them. The three lists are read by position: mod_mapa_czasu is third, so it has order
    // 48, 5 lessons and 42 minutes.
    EXPECT_EQ(orders, (QList<int>{47, 51, 48, 49, 44}));
    EXPECT_EQ(lessons, (QList<int>{5, 4, 5, 5, 5}));
    EXPECT_EQ(minutes, (QList<int>{39, 34, 42, 40, 50}));
    EXPECT_EQ(getAllAnalizaModules().last()->id, "mod_co_dalej");
}

TEST(ClosingModulesList, TheirRowsPassTheCompletenessCheckOnTheirOwn) {
    QList<const MasterclassModule *> modules;
    for (const QString &id : kClosingModules)
        modules.append(closingModule(id));
    // Stops before the raw pointers go to the check, which would otherwise be handed a null for a
    // module that is missing.
    ASSERT_FALSE(modules.contains(nullptr));
    // An empty list means no complaints; comparing lists instead of testing for emptiness makes a
    // failure print each complaint.
    EXPECT_EQ(checkCatalogue(modules, catalogueRows(), contentFacts()), QStringList{});
}

// Drives the quiz widget directly, without a lesson screen around it. Scores are rounded
// percentages: the exams final_1 to final_3 have six questions, so 67 means that option 1 is right
// in four of them and the index table names another option for two.
TEST(ClosingQuizzes, TheWidgetScoresTheIndexTable) {
    // The second option every time: right everywhere but where the table sets another index.
    const struct {
        const char *lesson;
        int score;
        bool passed;
    } cases[] = {
        {"jw_1", 100, true},    {"jw_5", 100, true},    {"hig_4", 100, true},   {"mcp_5", 100, true},
        {"cju_1", 100, true},   {"cju_2", 83, true},    {"final_1", 67, false}, {"final_2", 67, false},
        {"final_3", 67, false}, {"final_4", 100, true}, {"final_5", 83, true},
    };
    for (const auto &c : cases) {
        const MasterclassLesson *lesson = closingLesson(c.lesson);
        ASSERT_TRUE(lesson) << c.lesson;
        // Stays empty until the widget reports, which tells a result that has not come from a
        // score of 0. It is declared before the widget because the callback writes to it by
        // reference.
        std::optional<std::pair<int, bool>> result;
        MasterclassQuizWidget widget(
            lesson->quiz, OrvantaTheme::sectionAnalysis,
            [&](int score, bool passed) {
                result = {score, passed};
            },
            [] {});
        // Each question takes the same three steps in this order: choose, confirm, go on. Going on
        // from the last question is what ends the quiz.
        for (int k = 0; k < lesson->quiz.questions.size(); ++k) {
            widget.selectOption(1);
            widget._confirmAnswer();
            widget._nextQuestion();
        }
        // The result may arrive after the last step has returned, so it is awaited; reading the
        // optional before that would be invalid.
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); })) << c.lesson;
        EXPECT_EQ(*result, (std::pair{c.score, c.passed})) << c.lesson;
    }
}

// Runs each exam twice through the lesson screen, on both sides of the threshold of 80: 4 of 6 is
// 66.7 and rounds to 67, 5 of 6 is 83.3 and rounds to 83.
TEST_F(ClosingModules, TheExamsPassAtFiveOfSixAndFailAtFour) {
    for (const char *exam : {"final_1", "final_2", "final_3"}) {
        // The failing run comes first, so the stored score has to rise from 67 to 83. Turned
        // round, the test would also depend on whether a worse result replaces a better one, which
        // it does not set out to decide.
        for (const auto &[correct, passed] : {std::pair{4, false}, std::pair{5, true}}) {
            Lesson *lesson = open(exam);
            ASSERT_TRUE(lesson);
            ASSERT_EQ(lesson->lesson().quiz.passingScore, 80) << exam;
            lesson->showSection(QStringLiteral("quiz"));
            pump(50);
            runQuiz(lesson, correct);
            ASSERT_TRUE(waitUntil([&] { return lesson->quizPassed() == passed; })) << exam << " " << correct;
            // Reads the score from storage and not from the screen. The failed attempt must be
            // there too, with its 67.
            const auto progress = runTask(Service::getLessonProgress("mod_co_dalej", exam));
            ASSERT_TRUE(progress && progress->quizScore) << exam;
            EXPECT_EQ(*progress->quizScore, passed ? 83 : 67) << exam;
            // One picture is enough, so only the first exam's failed run is taken. The wrapper
            // compares the text; comparing the two bare char pointers would compare addresses.
            if (!passed && QLatin1String(exam) == QLatin1String("final_1")) {
                pump(800); // the result view fades in
                saveScreenshot(&root, "analysis_final_1_exam_failed_at_four");
            }
            close();
        }
    }
}

TEST_F(ClosingModules, TheClosingLessonsChecklistKeepsItsTicksAfterTheScreenCloses) {
    const QList<bool> none(5, false);
    QList<bool> expected = none;
    {
        Lesson *lesson = open("final_5");
        ASSERT_TRUE(lesson);
        ASSERT_TRUE(lesson->findChild<QWidget *>("homework_card"));
        ASSERT_TRUE(lesson->findChild<QWidget *>("homework_task_4"));
        // Tasks are numbered from 0, so number 4 present and number 5 absent means exactly five.
        EXPECT_FALSE(lesson->findChild<QWidget *>("homework_task_5"));
        EXPECT_EQ(lesson->homeworkStatus(), none);
        // The whole list is compared after each tap, so a tap that ticks a different box, or
        // clears the earlier one, shows at once. Waiting here also keeps the second tap from
        // overtaking the first.
        for (const int index : {0, 3}) {
            tap(lesson->findChild<QWidget *>(QStringLiteral("homework_task_%1").arg(index)));
            expected[index] = true;
            ASSERT_TRUE(waitUntil([&] { return lesson->homeworkStatus() == expected; })) << index;
        }
        close();
    }
    // Stored under the lesson: a new screen, as after a restart, reads the same ticks.
    EXPECT_EQ(runTask(Service::getHomeworkStatus("final_5", 5)), expected);
    // Ticks are kept by position, so the list saved from the Polish screen must appear unchanged
    // on the English one. The language is set before the lesson opens, and the new screen is built
    // in it.
    for (const bool english : {false, true}) {
        setEnglish(english);
        Lesson *lesson = open("final_5");
        ASSERT_TRUE(lesson);
        EXPECT_EQ(lesson->homeworkStatus(), expected);
        auto *scroll = lesson->findChild<QScrollArea *>("lesson_content_tab");
        ASSERT_TRUE(scroll);
        // Scrolls the card into view, since the picture shows only what is visible in the window.
        scroll->ensureWidgetVisible(lesson->findChild<QWidget *>("homework_card"));
        pump(260);
        saveScreenshot(&root, QStringLiteral("analysis_final_5_homework_%1").arg(english ? "en" : "pl"));
        close();
    }
}

// Guards lines that begin with a time, which a parser could take for items of a numbered list
// because of the leading digits.
TEST(ClosingTexts, TheDaysClockTimesStayParagraphsLedByTheirTime) {
    const QStringList times{"7:00", "8:30", "9:00-12:00", "12:00", "12:15-16:00", "16:00", "17:00+"};
    for (const bool english : {false, true}) {
        const QList<Block> day =
            sectionOf(blocksOf("hig_4", english),
                      english ? QStringLiteral("📊 EXAMPLE DAILY RHYTHM") : QStringLiteral("📊 PRZYKŁADOWY RYTM DNIA"));
        ASSERT_FALSE(day.isEmpty()) << english;
        // Checks the whole section, not just the lines with times, so nothing in it may become a
        // numbered item or a table row.
        EXPECT_TRUE(std::none_of(day.begin(), day.end(), [](const Block &b) {
            return b.kind == LineKind::numberedItem || b.kind == LineKind::tableLine;
        })) << english;
        // Collects the bold opening of each paragraph. For a text starting with **7:00** the
        // closing marks are found at index 6, so four characters are taken from index 2, giving
        // 7:00.
        QStringList led;
        for (const Block &b : day)
            if (b.kind == LineKind::paragraph && b.text.startsWith(QLatin1String("**")))
                led.append(b.text.mid(2, b.text.indexOf(QLatin1String("**"), 2) - 2));
        // Compares the first seven openings in order, so a time that is lost, joined to another
        // line or moved fails here; the eighth is left for the total below.
        EXPECT_EQ(led.mid(0, times.size()), times) << english;
        // The total closes the day.
        EXPECT_TRUE(led.size() == times.size() + 1 && led.last().startsWith(english ? "TOTAL" : "RAZEM")) << english;
    }
}

TEST(ClosingTexts, EachTextAgreesWithItsQuestionsOnItsFigures) {
    // The day's sessions, the chart limit and the one threshold of judging a system, as the text
    // and the question's right option both carry them.
    const struct {
        const char *question;
        const char *text;     // in the lesson's text and the right option, Polish
        const char *textEn;   // the same in English
        const char *absent;   // a figure the text must no longer carry, Polish
        const char *absentEn; // and English
    } cases[] = {
        {"hig_4_q2", "40-50 minut", "40-50 minutes", "45-60", "45-60"},
        {"hig_3_q5", "1 godzin", "1 hour", "30 minut dziennie", "30 minutes a day"},
        {"mcp_3_q1", "50-100", "50-100", "100+", "100+"},
        {"mcp_3_q3", "50-100", "50-100", "100+", "100+"},
        {"cju_5_q2", "15%", "15%", "20%", "20%"},
    };
    for (const auto &c : cases) {
        // The question's id holds its lesson's id: the first two parts of hig_4_q2 give hig_4.
        const QString lessonId = QString::fromLatin1(c.question).section(u'_', 0, 1);
        const MasterclassLesson *lesson = closingLesson(lessonId);
        ASSERT_TRUE(lesson) << c.question;
        // Found by id and not by position, so adding or moving questions does not disturb the
        // table.
        const auto q = std::find_if(lesson->quiz.questions.begin(), lesson->quiz.questions.end(),
                                    [&](const QuizQuestion &x) { return x.id == QLatin1String(c.question); });
        ASSERT_NE(q, lesson->quiz.questions.end()) << c.question;
        const LessonMaterial &m = lesson->materials.first();
        // The figure may stand in the option or in its explanation, so the two are joined; the
        // space between them keeps the end of one and the start of the other from forming a figure
        // of their own.
        const QString right = q->answers.at(q->correctAnswerIndex) + u' ' + q->explanation;
        const QString rightEn = q->answersEn.at(q->correctAnswerIndex) + u' ' + q->explanationEn;
        // Plain substring checks. The Polish "1 godzin" is cut short so that it fits the word's
        // different endings.
        EXPECT_TRUE(m.content.contains(QString::fromUtf8(c.text))) << c.question;
        EXPECT_TRUE(m.contentEn.contains(QString::fromUtf8(c.textEn))) << c.question;
        EXPECT_TRUE(right.contains(QString::fromUtf8(c.text))) << c.question;
        EXPECT_TRUE(rightEn.contains(QString::fromUtf8(c.textEn))) << c.question;
        // The absent figures are looked for in the lesson's text alone, so an option of the
        // question may still carry them.
        EXPECT_FALSE(m.content.contains(QString::fromUtf8(c.absent))) << c.question;
        EXPECT_FALSE(m.contentEn.contains(QString::fromUtf8(c.absentEn))) << c.question;
    }
}

// Uses the order of the bullets: the first five belong to the first check and the other five to
// the second.
TEST(ClosingTexts, TheReadinessChecksEndEveryLineInATickOrACross) {
    for (const bool english : {false, true}) {
        const QList<Block> example =
            sectionOf(blocksOf("cju_5", english),
                      english ? QStringLiteral("📊 REAL EXAMPLE") : QStringLiteral("📊 PRZYKŁAD REALNY"));
        // Gathers one mark per bullet into a string that shows the whole pattern at a glance in a
        // failure.
        QString marks;
        QStringList results;
        for (const Block &b : example) {
            if (b.kind == LineKind::bullet) {
                ASSERT_TRUE(b.text.endsWith(u"✅") || b.text.endsWith(u"❌")) << b.text.toStdString();
                // Taking one QChar is enough, as the tick and the cross are each a single UTF-16
                // unit.
                marks += b.text.right(1);
            } else if (b.kind == LineKind::boldLine) {
                results.append(b.text);
            }
        }
        // Five ticks in the first check agree with its 5/5, and four crosses and a tick in the
        // second agree with its 1/5.
        EXPECT_EQ(marks, QString::fromUtf8("✅✅✅✅✅❌❌❌❌✅")) << english;
        ASSERT_EQ(results.size(), 4) << english; // two check titles, two results
        // The bold lines alternate title and result, so the results are at indexes 1 and 3.
        EXPECT_TRUE(results.at(1).contains("5/5")) << english;
        EXPECT_TRUE(results.at(3).contains("1/5")) << english;
    }
}

TEST(ClosingTexts, TheDaysSessionsAddUpToItsTotal) {
    // Reads a length in brackets, either a range or a single number: (10-15 min) gives 10 and 15,
    // while (10 min) leaves the second capture empty.
    static const QRegularExpression session(QStringLiteral("\\((\\d+)(?:-(\\d+))? min\\)"));
    static const QRegularExpression total(QStringLiteral("(\\d+)-(\\d+) (?:minut|minutes)"));
    for (const bool english : {false, true}) {
        // The totals start at -1, a value no sum can reach, so a section without a total line
        // fails instead of matching sums of zero.
        int low = 0, high = 0, sessions = 0, totalLow = -1, totalHigh = -1;
        for (const Block &b : sectionOf(blocksOf("hig_4", english), english ? QStringLiteral("📊 EXAMPLE DAILY RHYTHM")
                                                                            : QStringLiteral("📊 PRZYKŁADOWY RYTM DNIA"))) {
            if (const QRegularExpressionMatch m = session.match(b.text); m.hasMatch()) {
                ++sessions;
                low += m.captured(1).toInt();
                // A session with a single length adds the same number to both ends of the range.
                high += (m.captured(2).isEmpty() ? m.captured(1) : m.captured(2)).toInt();
            } else if (b.text.startsWith(english ? QLatin1String("**TOTAL") : QLatin1String("**RAZEM"))) {
                // The total line is recognised by its bold opening, and its figure has to be a
                // range, since both ends are compared.
                const QRegularExpressionMatch t = total.match(b.text);
                ASSERT_TRUE(t.hasMatch()) << b.text.toStdString();
                totalLow = t.captured(1).toInt();
                totalHigh = t.captured(2).toInt();
            }
        }
        // Pins the number of sessions, so a line whose length is written differently cannot drop
        // out unnoticed.
        EXPECT_EQ(sessions, 3) << english;
        EXPECT_EQ(totalLow, low) << english;
        EXPECT_EQ(totalHigh, high) << english;
    }
    // The question's right option and its explanation give the same total.
    const MasterclassLesson *lesson = closingLesson("hig_4");
    ASSERT_TRUE(lesson);
    // The question is taken by position, so its id is asserted next, before its option is
    // compared.
    const QuizQuestion &q = lesson->quiz.questions.at(1);
    ASSERT_EQ(q.id, QStringLiteral("hig_4_q2"));
    EXPECT_EQ(q.answers.at(q.correctAnswerIndex), QStringLiteral("40-50 minut"));
    EXPECT_TRUE(q.explanation.contains(QStringLiteral("40-50 minut")));
    EXPECT_TRUE(q.explanationEn.contains(QStringLiteral("40-50 minutes")));
}

TEST(ClosingTexts, OnePhaseRuleDecidesEveryExampleOfBothLessons) {
    // The threshold of moving from demo to micro-real, as the criteria lesson states it, decides
    // each worked example: the ticks of the checks, their scores, and who moves on in the lesson
    // on the phases.
    static const QRegularExpression minimum(QStringLiteral("(?:Minimum|At least) (\\d+) (?:transakcji demo|demo trades)"));
    static const QRegularExpression adherence(QStringLiteral("(\\d+)%\\+"));
    // Anchored at both ends: the line must be the label, a number and one closing mark. The number
    // is compared with the threshold and the mark with the tick.
    static const QRegularExpression trades(QStringLiteral("^(?:Transakcje demo|Demo trades): (\\d+) (.)$"));
    static const QRegularExpression share(QStringLiteral("^(?:Zgodność z planem|Plan adherence): (\\d+)% (.)$"));
    static const QRegularExpression score(QStringLiteral("(\\d)/5"));
    static const QRegularExpression person(
        QStringLiteral("(\\d+) (?:transakcji|trades), (\\d+)% (?:zgodności z planem|plan adherence)"));
    for (const bool english : {false, true}) {
        const MasterclassLesson *criteria = closingLesson("cju_5");
        const MasterclassLesson *phases = closingLesson("cju_4");
        ASSERT_TRUE(criteria && phases);
        const QString rules = english ? criteria->materials.first().contentEn : criteria->materials.first().content;
        // Keeps the text before the second step's heading, so the figures found belong to the
        // first step. Without the cut, a threshold missing there could be taken from a later step
        // instead.
        const QString firstStep = rules.section(english ? QStringLiteral("PHASE 2 → PHASE 3") : QStringLiteral("FAZA 2 → FAZA 3"), 0, 0);
        const QRegularExpressionMatch minTrades = minimum.match(firstStep);
        const QRegularExpressionMatch minShare = adherence.match(firstStep);
        ASSERT_TRUE(minTrades.hasMatch() && minShare.hasMatch()) << english;
        const int needTrades = minTrades.captured(1).toInt();
        const int needShare = minShare.captured(1).toInt();
        // Pins the thresholds themselves. The checks below use the numbers read from the text, so
        // without these two lines the text and its examples could drift together.
        EXPECT_EQ(needTrades, 50) << english;
        EXPECT_EQ(needShare, 70) << english;
        // Never below the threshold, in the list of what blocks a move.
        EXPECT_TRUE(rules.contains(english ? QStringLiteral("below %1%").arg(needShare)
                                           : QStringLiteral("poniżej %1%").arg(needShare)))
            << english;

        // ticks counts the ticked bullets since the last score and checks counts the scores seen.
        int ticks = 0, checks = 0;
        const QString tick = QString::fromUtf8("✅");
        for (const Block &b : sectionOf(blocksOf("cju_5", english),
                                        english ? QStringLiteral("📊 REAL EXAMPLE") : QStringLiteral("📊 PRZYKŁAD REALNY"))) {
            if (b.kind == LineKind::bullet) {
                ticks += b.text.endsWith(tick);
                // Compares two truths, so a wrong tick and a wrong cross both fail: with a
                // threshold of 50, a line with 50 trades needs the tick and one with 49 must not
                // have it.
                if (const QRegularExpressionMatch m = trades.match(b.text); m.hasMatch())
                    EXPECT_EQ(m.captured(2) == tick, m.captured(1).toInt() >= needTrades) << b.text.toStdString();
                // The same comparison for plan adherence, where 70% earns the tick and 69% does
                // not.
                if (const QRegularExpressionMatch m = share.match(b.text); m.hasMatch())
                    EXPECT_EQ(m.captured(2) == tick, m.captured(1).toInt() >= needShare) << b.text.toStdString();
            } else if (const QRegularExpressionMatch m = score.match(b.text);
                       b.kind == LineKind::boldLine && m.hasMatch()) {
                // A score closes its check, so the ticks gathered so far must equal it, and the
                // count starts again for the next check. Bold titles carry no score and leave the
                // count as it is.
                ++checks;
                EXPECT_EQ(m.captured(1).toInt(), ticks) << b.text.toStdString();
                ticks = 0;
            }
        }
        // Makes sure that both scores were found; with none recognised, the loop would have
        // compared nothing.
        EXPECT_EQ(checks, 2) << english;

        int people = 0;
        const QList<Block> examples = sectionOf(
            blocksOf("cju_4", english), english ? QStringLiteral("📊 REAL EXAMPLE") : QStringLiteral("📊 PRZYKŁAD REALNY"));
        for (const Block &b : examples) {
            const QRegularExpressionMatch m = person.match(b.text);
            // Blocks that do not give a person's trades and adherence together are passed over;
            // the count after the loop shows that both people were still found.
            if (!m.hasMatch())
                continue;
            ++people;
            // Both thresholds have to be met: 60 trades with 65% adherence would not be enough.
            // The sentence about moving on must then appear exactly when they are, so a missing
            // one fails as well as one too many.
            const bool meets = m.captured(1).toInt() >= needTrades && m.captured(2).toInt() >= needShare;
            const bool movesOn = b.text.contains(english ? QStringLiteral("can move on to Phase 2")
                                                         : QStringLiteral("może przejść do fazy 2"));
            EXPECT_EQ(movesOn, meets) << b.text.toStdString();
        }
        EXPECT_EQ(people, 2) << english;
    }
}

TEST(ClosingTexts, TheProgressTableShowsItsHeaderAndFourRows) {
    const struct {
        bool english;
        QStringList header;
        QStringList firstRow;
    } cases[] = {
        {false, {"Transakcje", "Zgodność z planem", "Oczekiwania"}, {"1-20", "30-40%", "Chaos normalny"}},
        {true, {"Trades", "Plan adherence", "Expectations"}, {"1-20", "30-40%", "Normal chaos"}},
    };
    for (const auto &c : cases) {
        QList<Block> rows;
        // Takes the table lines of the whole lesson and not of one section, so a second table, or
        // ordinary text misread as a row, would change the count.
        for (const Block &b : blocksOf("mcp_5", c.english))
            if (b.kind == LineKind::tableLine)
                rows.append(b);
        // Fatal, because the checks after it read rows by position. Five means the header and four
        // rows of data.
        ASSERT_EQ(rows.size(), 5) << c.english; // the separator is no line of its own
        EXPECT_TRUE(rows.first().header) << c.english;
        EXPECT_EQ(rows.first().cells, c.header) << c.english;
        EXPECT_EQ(rows.at(1).cells, c.firstRow) << c.english;
        EXPECT_EQ(rows.last().cells.first(), "100+") << c.english;
    }
}

TEST_F(ClosingModules, OneLessonOfEachModuleReadsInBothLanguages) {
    // The lessons with the lines the renderer could misread, and one of each of the others.
    const QStringList lessons{"jw_5", "hig_4", "mcp_5", "cju_5", "final_3"};
    for (const bool english : {false, true}) {
        // Set before the lessons open, so that each screen is built in the language under test.
        setEnglish(english);
        for (const QString &id : lessons) {
            Lesson *lesson = open(id);
            ASSERT_TRUE(lesson);
            const QList<Block> blocks = lesson->findChild<LessonMarkupView *>()->blocks();
            ASSERT_FALSE(blocks.isEmpty()) << id.toStdString();
            const MasterclassLesson &record = lesson->lesson();
            // Each text has to open with its main heading. Only the jw_ lesson is also held to
            // repeating its title there word for word.
            EXPECT_EQ(blocks.first().kind, LineKind::heading1) << id.toStdString();
            if (id.startsWith(QLatin1String("jw_")))
                EXPECT_EQ(blocks.first().text, english ? record.titleEn : record.title) << id.toStdString();
            // The names follow the lesson and the language, for example analysis_jw_5_m1_en, so
            // the two passes do not overwrite each other's pictures.
            shootMaterial(lesson, QStringLiteral("analysis_%1_m1_%2").arg(id, english ? "en" : "pl"));
            close();
        }
    }
}
