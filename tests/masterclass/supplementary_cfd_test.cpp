// The module on what a CFD really is: the opening headings that differ from the lesson titles, the
// exposure lesson's straight quotes from its title down to its heading, the worked exposure figures
// in each language's currency, the description it shares with the first order lesson, and its first
// and last lessons read on the lesson screen.

#include "masterclass_screen_host.h"
#include "supplementary_support.h"

#include "features/masterclass/data/masterclass_content_loader.h"
#include "features/masterclass/data/masterclass_uzupelnienia_data.h"
#include "features/masterclass/screens/masterclass_lesson_screen.h"
#include "features/masterclass/widgets/lesson_markup.h"
#include "features/masterclass/widgets/lesson_markup_view.h"
#include "ui/orvanta_theme.h"

#include "test_support.h"

#include <QDir>
#include <QLabel>

#include <algorithm>

#include <gtest/gtest.h>

using lesson_markup::Block;
using lesson_markup::LineKind;
using testing_support::pump;
using testing_support::saveScreenshot;

namespace supplementary_cfd_test {

// Checks the mod_cfd record at two levels: plain tests read the module's fields and lesson texts
// directly, while a fixture test opens two lessons on the lesson screen and inspects the widgets
// there. The tests share this lookup and must find the pointer non-null before going through it;
// the screen test leaves that check to its fixture's SetUp. Lessons are reached by position, so
// their order in the list is part of what is tested. Polish and English are compared side by side,
// with literals that fix the wording, the quote marks and the currency of each language.
const MasterclassModule *cfdModule() {
    return masterclass_testing::supplementaryModule(QStringLiteral("mod_cfd"));
}

// Skips leading blank blocks. A text with nothing written in it gives a default Block, so callers
// need no end check. The block is returned as a copy, which matters where the argument is the
// temporary list that parse() returns.
Block firstBlockOf(const QList<Block> &blocks) {
    const auto first =
        std::find_if(blocks.begin(), blocks.end(), [](const Block &b) { return b.kind != LineKind::blank; });
    return first == blocks.end() ? Block{} : *first;
}

// Looks for the double typographic marks: U+201E, which opens a Polish quotation, and U+201C and
// U+201D. Single marks and apostrophes are not looked at, so a curly apostrophe does not count as
// a quote here.
bool hasCurlyQuote(const QString &text) {
    return text.contains(QChar(0x201E)) || text.contains(QChar(0x201C)) || text.contains(QChar(0x201D));
}

class SupplementaryCfdScreens : public masterclass_testing::SupplementaryScreens {
protected:
    // The base SetUp has to run first, as it prepares the fixture. A fatal failure here makes
    // GoogleTest skip the test body, which is why the body can use the module without a null check
    // of its own.
    void SetUp() override {
        SupplementaryScreens::SetUp();
        ASSERT_TRUE(cfdModule()) << "mod_cfd is not listed or could not be read";
    }
};

} // namespace supplementary_cfd_test

using namespace supplementary_cfd_test;

TEST(SupplementaryCfdModule, EachTextOpensWithItsOwnHeadingAndTheExposureTitleKeepsItsStraightQuotes) {
    const MasterclassModule *cfd = cfdModule();
    ASSERT_TRUE(cfd) << "mod_cfd is not listed or could not be read";
    // Guards the fixed positions used below, the highest being 4.
    ASSERT_EQ(cfd->lessons.size(), 5);
    const MasterclassLesson &exposure = cfd->lessons.at(4);
    EXPECT_EQ(exposure.title, QStringLiteral("Co to znaczy \"ekspozycja na rynek\""));
    EXPECT_EQ(exposure.titleEn, QStringLiteral("What \"Market Exposure\" Means"));
    // The first two texts open with a question of their own, the other three with the title.
    const struct {
        // Rows 0 and 1 spell out their heading, while rows 2 to 4 borrow the title from the
        // record. For those three the test ties heading to title, so rewording one without the
        // other fails.
        int lesson;
        QString heading;
        QString headingEn;
    } cases[] = {
        {0, QStringLiteral("Czym jest CFD?"), QStringLiteral("What is a CFD?")},
        {1, QStringLiteral("Co tak naprawdę kupujesz i sprzedajesz?"),
         QStringLiteral("What Are You Really Buying and Selling?")},
        {2, cfd->lessons.at(2).title, cfd->lessons.at(2).titleEn},
        {3, cfd->lessons.at(3).title, cfd->lessons.at(3).titleEn},
        {4, exposure.title, exposure.titleEn},
    };
    for (const auto &c : cases) {
        const MasterclassLesson &lesson = cfd->lessons.at(c.lesson);
        const LessonMaterial &m = lesson.materials.first();
        // Runs the same checks on the Polish and the English text. The texts go in by pointer to
        // avoid copying a whole lesson, and both pairs must have the same type for the braced list
        // to compile.
        for (const auto &[text, heading] : {std::pair{&m.content, c.heading}, std::pair{&m.contentEn, c.headingEn}}) {
            // Parsing the stored text directly tests the heading without building a screen.
            const Block first = firstBlockOf(lesson_markup::parse(*text));
            EXPECT_EQ(first.kind, LineKind::heading1) << m.id.toStdString();
            EXPECT_EQ(first.text, heading) << m.id.toStdString();
            // Covers the whole lesson text, not just the heading compared above.
            EXPECT_FALSE(hasCurlyQuote(*text)) << m.id.toStdString();
        }
        EXPECT_FALSE(hasCurlyQuote(lesson.title) || hasCurlyQuote(lesson.titleEn)) << lesson.id.toStdString();
    }
}

TEST(SupplementaryCfdTexts, ExposureFiguresMatchInBothLanguagesEachInItsCurrency) {
    const MasterclassModule *cfd = cfdModule();
    ASSERT_TRUE(cfd);
    // Złoty in Polish and PLN in English, never the other way round, in every text and option.
    for (const MasterclassLesson &lesson : cfd->lessons) {
        const LessonMaterial &m = lesson.materials.first();
        EXPECT_FALSE(m.content.contains(QLatin1String("PLN"))) << m.id.toStdString();
        EXPECT_FALSE(m.contentEn.contains(QStringLiteral("zł")) || m.contentEn.contains(u'$')) << m.id.toStdString();
        for (const QuizQuestion &q : lesson.quiz.questions) {
            // Joining question, options and explanation lets one search cover them all. The
            // QString wrapper turns the sum into a real string even if Qt's string builder is
            // enabled, where + yields an expression without contains().
            EXPECT_FALSE(QString(q.question + q.answers.join(u' ') + q.explanation).contains(QLatin1String("PLN")))
                << q.id.toStdString();
            EXPECT_FALSE(
                QString(q.questionEn + q.answersEn.join(u' ') + q.explanationEn).contains(QStringLiteral("zł")))
                << q.id.toStdString();
        }
    }
    // The worked example: 5,000 of 10,000 in play, and 2% of it either way.
    const LessonMaterial &example = cfd->lessons.at(4).materials.first();
    // The 2% applies to the 5,000 exposed, not to the 10,000 owned: 5,000 × 0.02 = 100 gained or
    // lost, where the full sum would give 200. Polish splits 10 000 with a space but leaves 5000
    // whole; English puts a comma in both.
    const struct {
        const QString *text;
        QStringList figures;
    } texts[] = {
        {&example.content, {"10 000 zł", "5000 zł", "50%", "o 2%: zarabiasz 100 zł", "o 2%: tracisz 100 zł"}},
        {&example.contentEn, {"10,000 PLN", "5,000 PLN", "50%", "2%: you gain 100 PLN", "2%: you lose 100 PLN"}},
    };
    for (const auto &t : texts)
        for (const QString &figure : t.figures)
            EXPECT_TRUE(t.text->contains(figure)) << figure.toStdString();

    // The share of capital reads the same in both languages; the gain is in each one's currency.
    const struct {
        // The expected answer is given as text beside the full option list, so reordering the
        // options and moving the index wrongly are both caught.
        const char *id;
        QStringList answers;
        QStringList answersEn;
        QString right;
        QString rightEn;
    } questions[] = {
        {"cfd_l5_q3", {"100%", "50%", "20%", "10%"}, {"100%", "50%", "20%", "10%"}, "20%", "20%"},
        {"cfd_l5_q5",
         {"30 zł", "120 zł", "300 zł", "4000 zł"},
         {"30 PLN", "120 PLN", "300 PLN", "4,000 PLN"},
         "120 zł",
         "120 PLN"},
    };
    for (const auto &c : questions) {
        const QuizQuestion *q = masterclass_testing::questionIn(*cfd, QString::fromLatin1(c.id));
        ASSERT_TRUE(q) << c.id;
        EXPECT_EQ(q->answers, c.answers) << c.id;
        EXPECT_EQ(q->answersEn, c.answersEn) << c.id;
        // Must come before the at() calls, which do not accept a position past the end of the
        // list.
        ASSERT_LT(q->correctAnswerIndex, q->answers.size()) << c.id;
        // One index serves both languages, so the two lists must keep the same order: in
        // cfd_l5_q5, index 1 has to give "120 zł" here and "120 PLN" below.
        EXPECT_EQ(q->answers.at(q->correctAnswerIndex), c.right) << c.id;
        EXPECT_EQ(q->answersEn.at(q->correctAnswerIndex), c.rightEn) << c.id;
    }
}

TEST(SupplementaryCfdModule, TheBuyOrSellLessonSharesItsDescriptionWithTheFirstOrderLesson) {
    const MasterclassModule *cfd = cfdModule();
    ASSERT_TRUE(cfd);
    const MasterclassLesson &buyOrSell = cfd->lessons.at(1);
    EXPECT_EQ(buyOrSell.description, QStringLiteral("Zrozum co się dzieje gdy klikasz BUY lub SELL."));
    EXPECT_EQ(buyOrSell.descriptionEn, QStringLiteral("Understand what happens when you click BUY or SELL."));
    // The order module lands on its own; once it has, its first lesson reads the same.
    if (!QDir(MasterclassContentLoader::builtInFolder(QStringLiteral("mod_broker"))).exists())
        return;
    // Once the folder exists, a module that does not load is a failure, no longer a reason to
    // leave early.
    const MasterclassModule *broker = MasterclassContentLoader::module(QStringLiteral("mod_broker"));
    ASSERT_TRUE(broker && !broker->lessons.isEmpty());
    // Confirms which lesson stands first, so that the two comparisons below are made against the
    // intended one.
    EXPECT_EQ(broker->lessons.first().id, "broker_l1");
    EXPECT_EQ(broker->lessons.first().description, buyOrSell.description);
    EXPECT_EQ(broker->lessons.first().descriptionEn, buyOrSell.descriptionEn);
}

TEST_F(SupplementaryCfdScreens, TheFirstAndTheExposureLessonsReadInBothLanguages) {
    const MasterclassModule *cfd = cfdModule();
    const struct {
        int lesson;
        QString heading;
        QString headingEn;
        QString belief;
        QString beliefEn;
    } cases[] = {
        {0, QStringLiteral("Czym jest CFD?"), QStringLiteral("What is a CFD?"),
         QStringLiteral("\"Kupiłem euro za 10 000 zł, więc mam teraz euro.\""),
         QStringLiteral("\"I bought euros for 10,000 PLN, so now I hold euros.\"")},
        {4, QStringLiteral("Co to znaczy \"ekspozycja na rynek\""), QStringLiteral("What \"Market Exposure\" Means"),
         QStringLiteral("\"Wezmę dużą ekspozycję, żeby więcej zarobić.\""),
         QStringLiteral("\"I'll take big exposure so I can earn more.\"")},
    };
    // The callback returns void because ASSERT macros need that; a failed one leaves this
    // callback, not the whole test. The english flag picks the expected wording, so one body
    // serves both languages.
    const auto read = [&](bool english, int index, const MasterclassLesson &record, MasterclassLessonScreen *lesson) {
        // Any index other than 0 takes the second row, which is enough because lessons 0 and 4 are
        // the ones requested.
        const auto &c = index == cases[0].lesson ? cases[0] : cases[1];
        const std::string id = record.id.toStdString() + (english ? " en" : " pl");
        auto *subtitle = lesson->findChild<QLabel *>("section_subtitle");
        ASSERT_TRUE(subtitle) << id;
        // Subtitles are optional in the record, so a lesson read here must have one in both
        // languages.
        EXPECT_EQ(subtitle->text(), english ? *record.subtitleEn : *record.subtitle) << id;
        auto *view = lesson->findChild<LessonMarkupView *>();
        ASSERT_TRUE(view) << id;
        const QList<Block> blocks = view->blocks();
        const Block first = firstBlockOf(blocks);
        EXPECT_EQ(first.kind, LineKind::heading1) << id;
        EXPECT_EQ(first.text, english ? c.headingEn : c.heading) << id;
        // The beginner's belief stands on its own ❌ line, quotes and all.
        const auto belief = std::find_if(blocks.begin(), blocks.end(), [](const Block &b) {
            // The marker is stored apart from the text, so the belief compared below starts at its
            // quote mark, without the ❌.
            return b.kind == LineKind::emojiLine && b.marker == QStringLiteral("❌");
        });
        ASSERT_NE(belief, blocks.end()) << id;
        EXPECT_EQ(belief->text, english ? c.beliefEn : c.belief) << id;
    };
    readLessons(*cfd, {cases[0].lesson, cases[1].lesson}, OrvantaTheme::sectionFundamentals, read);
}
