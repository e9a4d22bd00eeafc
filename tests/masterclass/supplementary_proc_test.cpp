// The learning-process module, the last of the supplementary ones: its record and lesson table as
// published (the map icon with its selector, the one six-minute lesson, the order it shares with
// practice module 29), the stage and trap headings the renderer must read as bold lines, the ✅
// lines that only the traps lesson has, and the small real account that is a different sum in
// each language. Screenshots of the stages and traps lessons in both languages.

#include "masterclass_screen_host.h"
#include "supplementary_support.h"

#include "features/masterclass/data/masterclass_praktyka_data.h"
#include "features/masterclass/data/masterclass_uzupelnienia_data.h"
#include "features/masterclass/screens/masterclass_lesson_screen.h"
#include "features/masterclass/widgets/lesson_markup.h"
#include "features/masterclass/widgets/lesson_markup_view.h"
#include "ui/orvanta_theme.h"

#include "test_support.h"

#include <algorithm>

#include <gtest/gtest.h>

using lesson_markup::Block;
using lesson_markup::LineKind;
using testing_support::pump;
using testing_support::saveScreenshot;

namespace supplementary_proc_test {

const MasterclassModule *procModule() {
    return masterclass_testing::supplementaryModule(QStringLiteral("mod_proces_nauki"));
}

const QString &textOf(const MasterclassLesson &lesson, bool english) {
    const LessonMaterial &material = lesson.materials.first();
    return english ? material.contentEn : material.content;
}

// The blocks of one "## " section, without its heading.
QList<Block> sectionBlocks(const QString &content, const QString &heading) {
    const QList<Block> blocks = lesson_markup::parse(content);
    const auto start = std::find_if(blocks.begin(), blocks.end(),
                                    [&](const Block &b) { return b.kind == LineKind::heading2 && b.text == heading; });
    if (start == blocks.end())
        return {};
    const auto end = std::find_if(start + 1, blocks.end(), [](const Block &b) { return b.kind == LineKind::heading2; });
    return QList<Block>(start + 1, end);
}

// "<kind>:<text>" of the non-blank blocks, for comparing a section's shape at a glance.
QStringList shape(const QList<Block> &blocks) {
    QStringList out;
    for (const Block &b : blocks) {
        if (b.kind == LineKind::boldLine)
            out << QStringLiteral("bold:") + b.text.section(u':', 0, 0);
        else if (b.kind == LineKind::emojiLine)
            out << QStringLiteral("emoji:") + b.marker;
        else if (b.kind != LineKind::blank)
            out << QStringLiteral("other");
    }
    return out;
}

int emojiLines(const QList<Block> &blocks, const QString &marker) {
    return int(std::count_if(blocks.begin(), blocks.end(),
                             [&](const Block &b) { return b.kind == LineKind::emojiLine && b.marker == marker; }));
}

} // namespace supplementary_proc_test

using namespace supplementary_proc_test;

TEST(SupplementaryProcModule, RecordAndLessonTableAsPublished) {
    const MasterclassModule *module = procModule();
    ASSERT_TRUE(module) << "mod_proces_nauki is not in the supplementary list";
    EXPECT_EQ(module->title, QStringLiteral("Proces nauki tradera"));
    EXPECT_EQ(module->titleEn, QStringLiteral("Trader's Learning Process"));
    EXPECT_EQ(module->description, QStringLiteral("Mapa drogi - etapy rozwoju i czego się spodziewać"));
    EXPECT_EQ(module->descriptionEn, QStringLiteral("Roadmap - stages of development and what to expect"));
    // The map emoji with its variation selector: two code points, not the bare U+1F5FA.
    EXPECT_EQ(module->iconEmoji.toUcs4(), (QList<uint>{0x1F5FA, 0xFE0F}));
    // Published as 29, the very order of practice module 29, and never renumbered for it.
    const QList<const MasterclassModule *> practice = getAllPraktykaModules();
    const auto m29 = std::find_if(practice.begin(), practice.end(),
                                  [](const MasterclassModule *m) { return m->id == QLatin1String("praktyka_m29"); });
    ASSERT_NE(m29, practice.end());
    EXPECT_EQ(module->order, 29);
    EXPECT_EQ((*m29)->order.value(), module->order.value());

    const struct {
        const char *id;
        int minutes;
        const char *title, *titleEn, *subtitle, *subtitleEn;
    } table[] = {
        {"proc_l1", 6, "Etapy rozwoju tradera", "Stages of Trader Development", "mapa drogi", "roadmap"},
        {"proc_l2", 5, "Dlaczego po nauce przychodzi chaos", "Why Chaos Comes After Learning", "normalna faza",
         "normal phase"},
        {"proc_l3", 5, "Dlaczego regres jest normalny", "Why Regression is Normal", "krok do tyłu", "step back"},
        {"proc_l4", 5, "Jak wygląda realny progres", "What Real Progress Looks Like", "co mierzyć", "what to measure"},
        {"proc_l5", 5, "Czego NIE robić po tym etapie", "What NOT to Do After This Stage", "pułapki", "traps"},
        {"proc_l6", 5, "Jak przygotować się do kolejnego poziomu", "How to Prepare for the Next Level",
         "następne kroki", "next steps"},
    };
    ASSERT_EQ(module->lessons.size(), std::size(table));
    for (size_t i = 0; i < std::size(table); ++i) {
        const MasterclassLesson &lesson = module->lessons.at(i);
        const auto &row = table[i];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(lesson.id, QString::fromUtf8(row.id));
        EXPECT_EQ(lesson.durationMinutes.value(), row.minutes);
        EXPECT_EQ(lesson.title, QString::fromUtf8(row.title));
        EXPECT_EQ(lesson.titleEn, QString::fromUtf8(row.titleEn));
        EXPECT_EQ(lesson.subtitle, QString::fromUtf8(row.subtitle));
        EXPECT_EQ(lesson.subtitleEn, QString::fromUtf8(row.subtitleEn));
        EXPECT_FALSE(lesson.homework);
    }
    EXPECT_EQ(module->totalDurationMinutes(), 31);
    EXPECT_EQ(module->formattedDuration(), QStringLiteral("31 min"));
}

TEST(SupplementaryProcTexts, StagesAndTrapsAreBoldLinesAndOnlyTheTrapsHaveTicks) {
    const MasterclassModule *module = procModule();
    ASSERT_TRUE(module);
    for (const bool english : {false, true}) {
        SCOPED_TRACE(english ? "en" : "pl");
        const QString main = english ? QStringLiteral("Main Explanation") : QStringLiteral("Główne wyjaśnienie");

        // Four stage headings, in order, each a bold line of its own; the second marks where the
        // learner stands, in capitals.
        const QList<Block> stages = sectionBlocks(textOf(module->lessons.at(0), english), main);
        QStringList stageHeads;
        const QString stage = english ? QStringLiteral("STAGE %1:") : QStringLiteral("ETAP %1:");
        for (const Block &b : stages)
            if (b.kind == LineKind::boldLine && b.text.startsWith(stage.section(u' ', 0, 0)))
                stageHeads << b.text;
        ASSERT_EQ(stageHeads.size(), 4) << stageHeads.join(u'|').toStdString();
        for (int n = 0; n < 4; ++n)
            EXPECT_TRUE(stageHeads.at(n).startsWith(stage.arg(n + 1))) << stageHeads.at(n).toStdString();
        EXPECT_TRUE(stageHeads.at(1).contains(english ? QStringLiteral("THIS IS WHERE YOU ARE NOW")
                                                      : QStringLiteral("TU JESTEŚ TERAZ")));

        // Six traps, each a bold heading followed by the tempting thought and its answer.
        const QString trap = english ? QStringLiteral("bold:TRAP %1") : QStringLiteral("bold:PUŁAPKA %1");
        QStringList expected;
        for (int n = 1; n <= 6; ++n)
            expected << trap.arg(n) << QStringLiteral("emoji:❌") << QStringLiteral("emoji:✅");
        EXPECT_EQ(shape(sectionBlocks(textOf(module->lessons.at(4), english), main)), expected);

        // Elsewhere ❌ only opens the mistake section, and no other lesson has a ✅ line.
        const QString mistake = english ? QStringLiteral("Most Common Beginner Mistake")
                                        : QStringLiteral("Najczęstszy błąd początkujących");
        for (const MasterclassLesson &lesson : module->lessons) {
            SCOPED_TRACE(lesson.id.toStdString());
            const QString &text = textOf(lesson, english);
            const QList<Block> all = lesson_markup::parse(text);
            const QStringList opening = shape(sectionBlocks(text, mistake));
            ASSERT_FALSE(opening.isEmpty());
            EXPECT_EQ(opening.first(), QStringLiteral("emoji:❌"));
            const bool traps = lesson.id == QLatin1String("proc_l5");
            EXPECT_EQ(emojiLines(all, QStringLiteral("✅")), traps ? 6 : 0);
            EXPECT_EQ(emojiLines(all, QStringLiteral("❌")), traps ? 7 : 1);
        }
    }
}

TEST(SupplementaryProcTexts, TheSmallRealAccountIsAnotherSumInEachLanguage) {
    const MasterclassModule *module = procModule();
    ASSERT_TRUE(module);
    const MasterclassLesson &next = module->lessons.at(5);
    ASSERT_EQ(next.id, QStringLiteral("proc_l6"));
    const QuizQuestion &q6 = next.quiz.questions.at(5);
    ASSERT_EQ(q6.id, QStringLiteral("proc_l6_q6"));
    // Not a conversion: the Polish sum and the English one are chosen apart, in the step and in
    // the question alike.
    for (const QString *polish : {&next.materials.first().content, &q6.question}) {
        EXPECT_TRUE(polish->contains(QStringLiteral("100-500 zł")));
        EXPECT_FALSE(polish->contains(QLatin1String("USD")));
    }
    for (const QString *english : {&next.materials.first().contentEn, &q6.questionEn}) {
        EXPECT_TRUE(english->contains(QLatin1String("50-100 USD")));
        EXPECT_FALSE(english->contains(QLatin1String("100-500")));
    }
    // The large deposit among the first question's distractors is złoty in Polish and PLN in English.
    const QuizQuestion &q1 = next.quiz.questions.at(0);
    EXPECT_TRUE(q1.answers.at(0).contains(QStringLiteral("10 000 zł")));
    EXPECT_TRUE(q1.answersEn.at(0).contains(QLatin1String("10,000 PLN")));
    EXPECT_EQ(next.quiz.questions.at(2).answersEn, (QStringList{"2 weeks", "3 months", "1-2 years", "1 day"}));
}

namespace supplementary_proc_test {

class SupplementaryProcScreens : public masterclass_testing::SupplementaryScreens {};

} // namespace supplementary_proc_test

TEST_F(SupplementaryProcScreens, StagesAndTrapsLessonsReadInBothLanguages) {
    const MasterclassModule *module = procModule();
    ASSERT_TRUE(module);
    const auto read = [&](bool english, int index, const MasterclassLesson &record, MasterclassLessonScreen *lesson) {
        auto *view = lesson->findChild<LessonMarkupView *>();
        ASSERT_TRUE(view);
        const QList<Block> blocks = view->blocks();
        ASSERT_FALSE(blocks.isEmpty());
        EXPECT_EQ(blocks.first().kind, LineKind::heading1);
        EXPECT_EQ(blocks.first().text, english ? record.titleEn : record.title);
        // What the member sees is the active language's text, ticks and all.
        EXPECT_EQ(blocks, lesson_markup::parse(textOf(record, english)));
        EXPECT_EQ(emojiLines(blocks, QStringLiteral("✅")), index == 4 ? 6 : 0);
    };
    readLessons(*module, {0, 4}, OrvantaTheme::sectionFundamentals, read);
}
