// The analysis list as its callers use it, and the RSI module as a member reads it: its place in
// the list, the subtitle with its comparison signs drawn as written, the app section's opening
// line, the English exercise headings, the trend and range readings in both languages and the
// quizzes scored through the quiz widget.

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

// Looks the module up by id in a list of pointers to the shared records, so the result outlives
// that list. Null means mod_rsi is not listed, and callers have to rule that out first.
const MasterclassModule *rsiModule() {
    const QList<const MasterclassModule *> modules = getAllAnalizaModules();
    const auto found = std::find_if(modules.begin(), modules.end(),
                                    [](const MasterclassModule *m) { return m->id == QLatin1String("mod_rsi"); });
    return found == modules.end() ? nullptr : *found;
}

// One stand-in per analysis row, under the row's id and with its `order`, in row order.
QList<MasterclassModule> analysisStandIns(const MasterclassModule &model) {
    // Each copy keeps the model's lessons and durations; only the id and `order` differ. Callers
    // take pointers into the returned list, so it must stay alive and must not grow while those
    // are in use.
    QList<MasterclassModule> standIns;
    for (const CatalogueRow &row : catalogueRows())
        if (row.family == Family::analysis) {
            standIns.append(model);
            standIns.last().id = row.id;
            standIns.last().order = row.order;
        }
    return standIns;
}

QStringList problemsStartingWith(const QStringList &problems, const QString &prefix) {
    QStringList found;
    std::copy_if(problems.begin(), problems.end(), std::back_inserter(found),
                 [&](const QString &p) { return p.startsWith(prefix); });
    return found;
}

} // namespace

TEST(AnalysisList, EveryCallHandsOutItsOwnListOfTheRecordsModules) {
    QList<const MasterclassModule *> first = getAllAnalizaModules();
    const QList<const MasterclassModule *> second = getAllAnalizaModules();
    const qsizetype size = analizaIStrategieCategory().modules.size();
    ASSERT_EQ(first.size(), analizaModuleIds().size()) << "a listed module could not be read";
    // This and the next check compare pointers, so the lists must lead to the same records and not
    // to equal copies of them.
    EXPECT_EQ(first, analizaIStrategieCategory().modules);
    EXPECT_EQ(first, second);
    // constData() does not detach, so different addresses show that the two lists do not share one
    // buffer, as plain QList copies do until one of them is changed.
    EXPECT_NE(first.constData(), second.constData());
    // A caller's changes stay in its own list.
    first.append(first.first());
    std::reverse(first.begin(), first.end());
    EXPECT_EQ(second.size(), size);
    EXPECT_EQ(analizaIStrategieCategory().modules.size(), size);
    EXPECT_EQ(getAllAnalizaModules(), second);
}

TEST(AnalysisList, RsiTakesItsPlaceAfterTheLandedModulesBeforeIt) {
    const MasterclassModule *rsi = rsiModule();
    ASSERT_TRUE(rsi);
    EXPECT_EQ(rsi->order, 36);
    // Its place: after every landed module of the eight that stand before it, whatever their `order`.
    const QStringList ids = analizaModuleIds();
    // Gathers the listed analysis rows ahead of mod_rsi. If five of the eight are listed, RSI must
    // be at index 5; with all eight, at index 8. An id that is not found gives -1 and fails.
    QStringList before;
    for (const CatalogueRow &row : catalogueRows()) {
        if (row.id == QLatin1String("mod_rsi"))
            break;
        if (row.family == Family::analysis && ids.contains(row.id))
            before.append(row.id);
    }
    EXPECT_EQ(ids.indexOf("mod_rsi"), before.size());
    EXPECT_EQ(getAllAnalizaModules().indexOf(rsi), before.size());
}

TEST(AnalysisList, EqualAndFallingOrdersKeepTheirPlaces) {
    // Stand-ins in the 24 places carry the places' `order` values (36 three times, 43 then 39,
    // 51 then 48): listed in place they raise no order problem; sorted by `order` they do.
    ASSERT_TRUE(rsiModule());
    QList<MasterclassModule> standIns = analysisStandIns(*rsiModule());
    ASSERT_EQ(standIns.size(), 24);
    QList<int> orders;
    for (const MasterclassModule &m : standIns)
        orders.append(m.order);
    // Indices 6 to 8 are the seventh to ninth places, with mod_rsi itself the last of the three.
    EXPECT_EQ(orders.mid(6, 3), (QList<int>{36, 36, 36}));
    // If the orders were already ascending, sorting would change nothing and the second half of
    // the test would prove nothing.
    EXPECT_FALSE(std::is_sorted(orders.begin(), orders.end()));

    QList<const MasterclassModule *> inPlace;
    for (const MasterclassModule &m : standIns)
        inPlace.append(&m);
    const QString orderProblem = QStringLiteral("listed after a module whose row follows its own");
    const auto orderProblems = [&](const QList<const MasterclassModule *> &list) {
        QStringList found;
        for (const QString &p : checkCatalogue(list, catalogueRows(), contentFacts()))
            if (p.contains(orderProblem))
                found.append(p.section(u' ', 0, 0));
        return found;
    };
    EXPECT_TRUE(orderProblems(inPlace).isEmpty());

    QList<const MasterclassModule *> sorted = inPlace;
    // The sort has to be stable: the three modules with `order` 36 must keep their places, or they
    // could be reported as well. A problem names the module that was overtaken, not the one that
    // moved up, which is how two moves give three ids.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const MasterclassModule *a, const MasterclassModule *b) { return a->order < b->order; });
    // Sorting moves the first scenarios (39) up before the analyst-to-executor module, and the
    // summary (44) before the internal language and hygiene modules.
    EXPECT_EQ(orderProblems(sorted),
              (QStringList{"mod_od_analityka_do_wykonawcy", "mod_jezyk_wewnetrzny", "mod_higiena_aplikacji"}));
}

TEST(AnalysisList, TheShareFromRsiOnIsTotalledOnceItsSixteenPlacesAreListed) {
    ASSERT_TRUE(rsiModule());
    const QList<MasterclassModule> standIns = analysisStandIns(*rsiModule());
    const auto totalsFrom = [&](qsizetype first, qsizetype count) {
        QList<const MasterclassModule *> modules;
        for (qsizetype i = first; i < first + count; ++i)
            modules.append(&standIns.at(i));
        return problemsStartingWith(checkCatalogue(modules, catalogueRows(), contentFacts()),
                                    QStringLiteral("catalogue / analiza_strategie from mod_rsi / "));
    };
    // Sixteen copies of the five-lesson module: 80 lessons, 36 minutes each.
    EXPECT_EQ(totalsFrom(8, 16), QStringList{"catalogue / analiza_strategie from mod_rsi / totals: 80 lessons, "
                                             "576 minutes, 80 materials, 480 questions; 90, 730, 90, 540 expected"});
    // Indices 8 to 22 leave the last place out, and the first eight places hold no part of the
    // share, so no total is reported for either range.
    EXPECT_TRUE(totalsFrom(8, 15).isEmpty());
    EXPECT_TRUE(totalsFrom(0, 8).isEmpty());
}

namespace {

// open() leaves the lesson on the navigator so that a test can look at its widgets. Each open() is
// paired with a close() before the next lesson is opened, and pointers taken from the lesson are
// not used after that.
class RsiModule : public MasterclassScreenHost {
protected:
    void SetUp() override {
        MasterclassScreenHost::SetUp();
        ASSERT_TRUE(rsiModule()) << "mod_rsi is not listed or could not be read";
    }
    Lesson *open(int index) {
        return pushLesson(*rsiModule(), rsiModule()->lessons.at(index), OrvantaTheme::sectionAnalysis);
    }
    void close() {
        navigator->pop();
        pump();
    }
};

// The first line of the section under the heading `heading`.
std::optional<Block> firstLineOf(const QList<Block> &blocks, const QString &heading) {
    // Both the kind and the whole text must match, emoji included, so a paragraph with the same
    // words is not taken for the heading.
    const auto at = std::find_if(blocks.begin(), blocks.end(),
                                 [&](const Block &b) { return b.kind == LineKind::heading2 && b.text == heading; });
    if (at == blocks.end())
        return std::nullopt;
    // Blank lines are skipped, but a following heading is not: a section without lines of its own
    // gives the next heading's block. The result is empty if the heading is absent or only blank
    // lines follow it.
    const auto line = std::find_if(at + 1, blocks.end(), [](const Block &b) { return b.kind != LineKind::blank; });
    return line == blocks.end() ? std::nullopt : std::optional<Block>(*line);
}

} // namespace

TEST_F(RsiModule, TheMythLessonShowsItsSubtitleWithTheSignsAsWritten) {
    const struct {
        bool english;
        const char *subtitle;
    } cases[] = {{false, "dlaczego RSI>70 ≠ sprzedaj"}, {true, "why RSI>70 ≠ sell"}};
    for (const auto &c : cases) {
        setEnglish(c.english);
        Lesson *lesson = open(1);
        ASSERT_EQ(lesson->lesson().id, "anal_6_l2");
        auto *subtitle = lesson->findChild<QLabel *>("section_subtitle");
        ASSERT_TRUE(subtitle);
        EXPECT_EQ(subtitle->text(), QString::fromUtf8(c.subtitle));
        // With plain text the label draws characters such as > as they are; QLabel's default
        // format guesses whether a text is markup.
        EXPECT_EQ(subtitle->textFormat(), Qt::PlainText);
        saveScreenshot(&root, QStringLiteral("analysis_anal_6_l2_subtitle_") + (c.english ? "en" : "pl"));
        close();
    }
}

TEST_F(RsiModule, EveryAppSectionOpensWithTheAppLineAndEveryTextLabelsItsBlocksInBold) {
    for (const bool english : {false, true}) {
        setEnglish(english);
        for (int i = 0; i < rsiModule()->lessons.size(); ++i) {
            Lesson *lesson = open(i);
            const QString id = lesson->lesson().id;
            const QList<Block> blocks = lesson->findChild<LessonMarkupView *>()->blocks();
            const auto app = firstLineOf(blocks, english ? QStringLiteral("📱 APP CONNECTION")
                                                         : QStringLiteral("📱 POWIĄZANIE Z APLIKACJĄ"));
            ASSERT_TRUE(app) << id.toStdString();
            // Asking for a paragraph also rules out the next heading, which firstLineOf returns
            // for an empty section.
            EXPECT_EQ(app->kind, LineKind::paragraph) << id.toStdString();
            EXPECT_EQ(app->text,
                      english ? QStringLiteral("In the Orvanta app:") : QStringLiteral("W aplikacji Orvanta:"))
                << id.toStdString();
            // In English only the first lesson says TASK; in Polish the lessons share one heading.
            const QString exercise = english ? (i == 0 ? QStringLiteral("✏️ PRACTICAL TASK")
                                                       : QStringLiteral("✏️ PRACTICAL EXERCISE"))
                                             : QStringLiteral("✏️ ZADANIE PRAKTYCZNE");
            EXPECT_TRUE(firstLineOf(blocks, exercise)) << id.toStdString() << " has no \"" << exercise.toStdString();
            EXPECT_TRUE(std::any_of(blocks.begin(), blocks.end(), [](const Block &b) {
                return b.kind == LineKind::boldLine;
            })) << id.toStdString();
            if (i == 2)
                saveScreenshot(lesson->findChild<LessonMarkupView *>(),
                               QStringLiteral("analysis_anal_6_l3_m1_%1").arg(english ? "en" : "pl"));
            close();
        }
    }
}

TEST(RsiTexts, TheTrendAndRangeReadingsHoldInBothLanguages) {
    ASSERT_TRUE(rsiModule());
    const LessonMaterial &m = rsiModule()->lessons.at(2).materials.first();
    const struct {
        const QString *text;
        QStringList readings;
    } cases[] = {
        {&m.content, {"między 40 a 80", "między 20 a 60", "od 30 do 70"}},
        {&m.contentEn, {"between 40 and 80", "between 20 and 60", "from 30 to 70"}},
    };
    // The phrases are matched word for word, so turning "from 30 to 70" into "30-70" fails
    // although the numbers are the same.
    for (const auto &c : cases)
        for (const QString &reading : c.readings)
            EXPECT_TRUE(c.text->contains(reading)) << reading.toStdString();
}

TEST(RsiQuizzes, TheWidgetScoresTheIndexTable) {
    // The second option every time: right everywhere but in the myth lesson's second question.
    ASSERT_TRUE(rsiModule());
    // One wrong answer among six leaves 5 / 6, or 83 percent once the fraction is dropped, and the
    // quiz is still passed.
    const QList<int> scores{100, 83, 100, 100, 100};
    ASSERT_EQ(rsiModule()->lessons.size(), scores.size());
    for (int i = 0; i < scores.size(); ++i) {
        const LessonQuiz &quiz = rsiModule()->lessons.at(i).quiz;
        // Stays empty until the widget reports, which tells a missing result from a score of 0.
        // The callback holds a reference to it, so it is declared before the widget and destroyed
        // after it.
        std::optional<std::pair<int, bool>> result;
        MasterclassQuizWidget widget(
            quiz, OrvantaTheme::sectionAnalysis,
            [&](int score, bool passed) {
                result = {score, passed};
            },
            [] {});
        // Each question takes three steps: select, confirm, move on. Moving on from the last one
        // leads to the callback that fills `result`.
        for (int k = 0; k < quiz.questions.size(); ++k) {
            widget.selectOption(1);
            widget._confirmAnswer();
            widget._nextQuestion();
        }
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); })) << quiz.id.toStdString();
        EXPECT_EQ(*result, (std::pair{scores.at(i), true})) << quiz.id.toStdString();
    }
}
