// The supplementary module on outages and extreme markets: its place, its one-of-a-kind order and
// selected warning icon, the straight quotes of its gap lesson, the figures its worked examples
// share across the languages, the beginner's sentence its last quiz quotes, and the freeze and gap
// lessons as a member reads them.

#include "masterclass_screen_host.h"
#include "supplementary_support.h"

#include "features/masterclass/data/masterclass_course.h"
#include "features/masterclass/data/masterclass_uzupelnienia_data.h"
#include "features/masterclass/screens/masterclass_lesson_screen.h"
#include "features/masterclass/widgets/lesson_markup.h"
#include "features/masterclass/widgets/lesson_markup_view.h"
#include "ui/orvanta_theme.h"

#include "test_support.h"

#include <QLabel>
#include <QRegularExpression>

#include <algorithm>

#include <gtest/gtest.h>

using lesson_markup::Block;
using lesson_markup::LineKind;
using testing_support::pump;
using testing_support::saveScreenshot;

namespace supplementary_awar_test {

const MasterclassModule *awaryjne() {
    return masterclass_testing::supplementaryModule(QStringLiteral("mod_awaryjne"));
}

// Every figure of a text, as written ("10%" keeps its sign), sorted: the languages word their
// examples in their own order.
QStringList figuresOf(const QString &text) {
    static const QRegularExpression figure(QStringLiteral("\\d+%?"));
    QStringList figures;
    for (auto it = figure.globalMatch(text); it.hasNext();)
        figures.append(it.next().captured());
    figures.sort();
    return figures;
}

// What stands between the first pair of straight double quotes, without a closing full stop.
QString quotedIn(const QString &text) {
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]+)\""));
    QString inner = quoted.match(text).captured(1);
    if (inner.endsWith(u'.'))
        inner.chop(1);
    return inner;
}

// The ❌ line that opens the beginner-mistake section.
QString beliefLineOf(const QString &content) {
    for (const Block &block : lesson_markup::parse(content))
        if (block.kind == LineKind::emojiLine && block.marker == QStringLiteral("❌"))
            return block.text;
    return {};
}

} // namespace supplementary_awar_test

using namespace supplementary_awar_test;

TEST(SupplementaryAwaryjne, StandsThirdWithTheCoursesOnlyOrderTwentyAndASelectedWarningIcon) {
    const MasterclassModule *module = awaryjne();
    ASSERT_TRUE(module) << "mod_awaryjne is not listed or could not be read";
    // After the CFD and broker modules, whichever of them have landed.
    const QStringList ids = noweModulyIds();
    const auto before = std::count_if(ids.begin(), ids.end(), [](const QString &id) {
        return id == QLatin1String("mod_cfd") || id == QLatin1String("mod_broker");
    });
    EXPECT_EQ(ids.indexOf(QStringLiteral("mod_awaryjne")), before);
    EXPECT_EQ(noweModuly().indexOf(module), before);

    EXPECT_EQ(module->order, 20);
    const QList<const MasterclassModule *> course = masterclassCourse();
    QStringList atTwenty;
    for (const MasterclassModule *m : course)
        if (m->order == 20)
            atTwenty.append(m->id);
    EXPECT_EQ(atTwenty, QStringList{"mod_awaryjne"});

    // The warning sign is drawn as an emoji only with its variation selector.
    EXPECT_EQ(module->iconEmoji.toUcs4(), (QList<uint>{0x26A0, 0xFE0F}));
}

TEST(SupplementaryAwaryjne, TheFreezeSubtitleAndTheGapDescriptionKeepTheirPublishedForm) {
    const MasterclassModule *module = awaryjne();
    ASSERT_TRUE(module);
    ASSERT_EQ(module->lessons.size(), 5);
    const MasterclassLesson &freeze = module->lessons.at(0);
    EXPECT_EQ(freeze.subtitle, QStringLiteral("plan B"));
    EXPECT_EQ(freeze.subtitleEn, QStringLiteral("plan B"));

    // The jump word between straight quotes, never typographic ones.
    const MasterclassLesson &gap = module->lessons.at(3);
    EXPECT_EQ(gap.description, QStringLiteral("Zrozum dlaczego cena może \"przeskoczyć\" z jednego poziomu na inny."));
    EXPECT_EQ(gap.descriptionEn, QStringLiteral("Understand why price can \"jump\" from one level to another."));
    for (const QString &text : {gap.description, gap.descriptionEn}) {
        EXPECT_EQ(text.count(u'"'), 2) << text.toStdString();
        for (const QChar curly : {QChar(0x201E), QChar(0x201C), QChar(0x201D)})
            EXPECT_FALSE(text.contains(curly)) << text.toStdString();
    }
}

TEST(SupplementaryAwaryjne, WorkedExamplesCarryTheSameFiguresInBothLanguages) {
    const MasterclassModule *module = awaryjne();
    ASSERT_TRUE(module);
    ASSERT_EQ(module->lessons.size(), 5);
    // The figures each example rests on; every text has the same figures as its twin besides.
    const struct {
        int lesson;
        QStringList figures;
    } cases[] = {
        {2, {"100", "101", "98", "50"}},
        {3, {"100", "95", "99", "97", "96", "98", "90"}},
        {4, {"10%", "2", "50"}},
    };
    for (const MasterclassLesson &lesson : module->lessons) {
        const LessonMaterial &m = lesson.materials.first();
        EXPECT_EQ(figuresOf(m.content), figuresOf(m.contentEn)) << m.id.toStdString();
    }
    for (const auto &c : cases) {
        const LessonMaterial &m = module->lessons.at(c.lesson).materials.first();
        const QStringList figures = figuresOf(m.content);
        for (const QString &figure : c.figures)
            EXPECT_TRUE(figures.contains(figure)) << m.id.toStdString() << " " << figure.toStdString();
    }
    // The widening spread is written with its arrow, in both languages.
    const LessonMaterial &extreme = module->lessons.at(4).materials.first();
    for (const QString *text : {&extreme.content, &extreme.contentEn}) {
        static const QRegularExpression spread(QStringLiteral("\\b2 pip\\w* → \\w+ 50 pip"));
        EXPECT_TRUE(spread.match(*text).hasMatch());
    }
    // Each language quotes the platform's message in its own words.
    const LessonMaterial &offline = module->lessons.at(1).materials.first();
    EXPECT_TRUE(offline.content.contains(QStringLiteral("\"brak połączenia\"")));
    EXPECT_TRUE(offline.contentEn.contains(QStringLiteral("\"no connection\"")));
}

TEST(SupplementaryAwaryjne, TheRarityQuestionQuotesTheBeginnersSentenceOfItsLesson) {
    const MasterclassModule *module = awaryjne();
    ASSERT_TRUE(module);
    ASSERT_EQ(module->lessons.size(), 5);
    const MasterclassLesson &extreme = module->lessons.at(4);
    const QuizQuestion &rarity = extreme.quiz.questions.at(4);
    ASSERT_EQ(rarity.id, QStringLiteral("awar_l5_q5"));
    const LessonMaterial &m = extreme.materials.first();
    const struct {
        QString question;
        QString content;
    } languages[] = {{rarity.question, m.content}, {rarity.questionEn, m.contentEn}};
    for (const auto &language : languages) {
        const QString belief = quotedIn(beliefLineOf(language.content));
        ASSERT_FALSE(belief.isEmpty()) << language.content.toStdString();
        EXPECT_EQ(quotedIn(language.question), belief);
    }
}

namespace supplementary_awar_test {

class SupplementaryAwaryjneScreens : public masterclass_testing::SupplementaryScreens {};

} // namespace supplementary_awar_test

TEST_F(SupplementaryAwaryjneScreens, TheFreezeAndGapLessonsReadInBothLanguages) {
    const MasterclassModule *module = awaryjne();
    ASSERT_TRUE(module);
    const auto read = [&](bool english, int index, const MasterclassLesson &record, MasterclassLessonScreen *lesson) {
        // Under the materials heading, the subtitle of the screen's language.
        QStringList subtitles;
        for (const QLabel *label : lesson->findChildren<QLabel *>(QStringLiteral("section_subtitle")))
            subtitles.append(label->text());
        EXPECT_TRUE(subtitles.contains(english ? *record.subtitleEn : *record.subtitle))
            << subtitles.join(", ").toStdString();

        auto *view = lesson->findChild<LessonMarkupView *>();
        ASSERT_TRUE(view);
        const QList<Block> blocks = view->blocks();
        ASSERT_FALSE(blocks.isEmpty());
        EXPECT_EQ(blocks.first().kind, LineKind::heading1);
        EXPECT_EQ(blocks.first().text, english ? record.titleEn : record.title);
        // The freeze steps and the three kinds of gap stand as numbered items, the gap kinds
        // with their bullets beneath.
        QStringList numbers;
        for (const Block &b : blocks)
            if (b.kind == LineKind::numberedItem)
                numbers.append(b.marker);
        EXPECT_EQ(numbers, index == 0 ? (QStringList{"1", "2", "3", "4"}) : (QStringList{"1", "2", "3"}));
    };
    readLessons(*module, {0, 3}, OrvantaTheme::sectionPractice, read);
}
