// The order-routing module of the supplementary list: its description shared with the CFD module,
// the English subtitle of its last lesson, its order shared with a category module, the figures and
// names each language writes its own way, and its first and last lessons on the lesson screen.

#include "masterclass_screen_host.h"
#include "supplementary_support.h"

#include "features/masterclass/data/masterclass_course.h"
#include "features/masterclass/data/masterclass_uzupelnienia_data.h"
#include "features/masterclass/screens/masterclass_lesson_screen.h"
#include "features/masterclass/widgets/lesson_markup_view.h"
#include "ui/orvanta_theme.h"

#include "test_support.h"

#include <QLabel>

#include <algorithm>

#include <gtest/gtest.h>

using lesson_markup::Block;
using lesson_markup::LineKind;
using testing_support::pump;
using testing_support::saveScreenshot;

namespace supplementary_broker_test {

const MasterclassModule *brokerModule() {
    return masterclass_testing::supplementaryModule(QStringLiteral("mod_broker"));
}

const MasterclassLesson *lessonOf(const MasterclassModule &module, const QString &id) {
    const auto found = std::find_if(module.lessons.begin(), module.lessons.end(),
                                    [&](const MasterclassLesson &l) { return l.id == id; });
    return found == module.lessons.end() ? nullptr : &*found;
}

// Every text a member of one language reads in the module, the quiz included.
QStringList textsIn(const MasterclassModule &module, bool english) {
    QStringList texts{english ? module.titleEn : module.title, english ? module.descriptionEn : module.description};
    for (const MasterclassLesson &lesson : module.lessons) {
        texts << (english ? lesson.titleEn : lesson.title) << (english ? lesson.descriptionEn : lesson.description);
        for (const LessonMaterial &m : lesson.materials)
            texts << (english ? m.titleEn : m.title) << (english ? m.contentEn : m.content);
        for (const QuizQuestion &q : lesson.quiz.questions) {
            texts << (english ? q.questionEn : q.question) << (english ? q.explanationEn : q.explanation);
            texts += english ? q.answersEn : q.answers;
        }
    }
    return texts;
}

} // namespace supplementary_broker_test

using namespace supplementary_broker_test;

TEST(SupplementaryBrokerModule, SharesItsFirstDescriptionAndOrderAndKeepsTheEnglishSubtitle) {
    const MasterclassModule *broker = brokerModule();
    ASSERT_TRUE(broker) << "mod_broker is not in the supplementary list";
    ASSERT_EQ(broker->lessons.size(), 5);
    const MasterclassLesson &first = broker->lessons.first();
    EXPECT_EQ(first.description, QStringLiteral("Zrozum co się dzieje gdy klikasz BUY lub SELL."));
    EXPECT_EQ(first.descriptionEn, QStringLiteral("Understand what happens when you click BUY or SELL."));
    // The CFD module's second lesson tells the same, once its module has landed.
    if (const MasterclassModule *cfd = masterclass_testing::supplementaryModule(QStringLiteral("mod_cfd"))) {
        const MasterclassLesson *shared = lessonOf(*cfd, QStringLiteral("cfd_l2"));
        ASSERT_TRUE(shared);
        EXPECT_EQ(shared->description, first.description);
        EXPECT_EQ(shared->descriptionEn, first.descriptionEn);
    }

    // The last lesson's Polish subtitle is the English term, not a translation.
    const MasterclassLesson &last = broker->lessons.last();
    ASSERT_TRUE(last.subtitle && last.subtitleEn);
    EXPECT_EQ(*last.subtitle, QStringLiteral("liquidity providers"));
    EXPECT_EQ(*last.subtitleEn, *last.subtitle);

    // Order 12 stays as published beside the trader's-environment module that has it too.
    EXPECT_EQ(broker->order, 12);
    const QList<const MasterclassModule *> course = masterclassCourse();
    EXPECT_TRUE(std::any_of(course.begin(), course.end(), [&](const MasterclassModule *m) {
        return m != broker && m->id == QLatin1String("srodowisko_m12") && m->order == 12;
    }));
    EXPECT_EQ(course.count(broker), 1);
}

TEST(SupplementaryBrokerTexts, FiguresAndNamesAreWrittenForEachLanguage) {
    const MasterclassModule *broker = brokerModule();
    ASSERT_TRUE(broker);
    // Where a figure or a name stands, how each language writes it, and what it never writes.
    const struct {
        const char *material;
        const char *polish;
        const char *english;
    } cases[] = {
        {"broker_l4_m1", "1.1002", "1.1002"},
        {"broker_l4_m1", "1.1000", "1.1000"},
        {"broker_l4_m1", "5 zł spreadu = 50 000 zł dziennie", "5 PLN of spread = 50,000 PLN a day"},
        {"broker_l4_m1", "1000 klientów × 10 transakcji", "1,000 clients × 10 trades"},
        {"broker_l4_m1", "po 2 zł i sprzedaje po 4 zł", "at 2 PLN and sells them at 4 PLN"},
        {"broker_l4_m1", "KNF, CySEC i FCA", "KNF, CySEC and FCA"},
        {"broker_l2_m1", "eSky", "Kayak"},
        {"broker_l2_m1", "0,01 lota", "0.01-lot"},
        {"broker_l5_m1", "EURUSD po 1.0850", "EURUSD at 1.0850"},
        {"broker_l5_m1", "(liquidity providers)", "Liquidity providers"},
        {"broker_l5_m1", "od 1 do 3 pipsów", "of 1 to 3 pips"},
    };
    for (const auto &c : cases) {
        const QString id = QString::fromUtf8(c.material);
        const MasterclassLesson *lesson = lessonOf(*broker, id.chopped(3));
        ASSERT_TRUE(lesson) << c.material;
        const LessonMaterial &m = lesson->materials.first();
        EXPECT_TRUE(m.content.contains(QString::fromUtf8(c.polish))) << c.material << " " << c.polish;
        EXPECT_TRUE(m.contentEn.contains(QString::fromUtf8(c.english))) << c.material << " " << c.english;
    }
    const MasterclassLesson *tickets = lessonOf(*broker, QStringLiteral("broker_l2"));
    ASSERT_TRUE(tickets);
    EXPECT_FALSE(tickets->materials.first().content.contains(QLatin1String("Kayak")));
    EXPECT_FALSE(tickets->materials.first().contentEn.contains(QLatin1String("eSky")));

    // The arithmetic question: the same position holds 50,000 in both currencies' spelling.
    const QuizQuestion *sum = masterclass_testing::questionIn(*broker, QStringLiteral("broker_l4_q6"));
    ASSERT_TRUE(sum);
    EXPECT_EQ(sum->answers,
              (QStringList{"500 zł dziennie", "5000 zł dziennie", "50 000 zł dziennie", "500 000 zł dziennie"}));
    EXPECT_EQ(sum->answersEn,
              (QStringList{"500 PLN a day", "5,000 PLN a day", "50,000 PLN a day", "500,000 PLN a day"}));
    EXPECT_EQ(sum->correctAnswerIndex, 2);

    // Złoty in Polish and PLN in English, never the other way round.
    for (const QString &text : textsIn(*broker, false))
        EXPECT_FALSE(text.contains(QLatin1String("PLN"))) << text.toStdString();
    for (const QString &text : textsIn(*broker, true))
        EXPECT_FALSE(text.contains(QStringLiteral("zł"))) << text.toStdString();
}

namespace supplementary_broker_test {

class SupplementaryBrokerScreens : public masterclass_testing::SupplementaryScreens {};

} // namespace supplementary_broker_test

TEST_F(SupplementaryBrokerScreens, TheOrderPathAndThePriceSourceReadInBothLanguages) {
    const MasterclassModule *broker = brokerModule();
    ASSERT_TRUE(broker);
    const auto read = [&](bool english, int index, const MasterclassLesson &record, MasterclassLessonScreen *lesson) {
        auto *subtitle = lesson->findChild<QLabel *>("section_subtitle");
        ASSERT_TRUE(subtitle) << record.id.toStdString();
        EXPECT_EQ(subtitle->text(), english ? *record.subtitleEn : *record.subtitle);
        auto *view = lesson->findChild<LessonMarkupView *>();
        ASSERT_TRUE(view);
        const QList<Block> blocks = view->blocks();
        ASSERT_FALSE(blocks.isEmpty());
        EXPECT_EQ(blocks.first().kind, LineKind::heading1);
        EXPECT_EQ(blocks.first().text, english ? record.titleEn : record.title);
        // Numbered steps carry the path, their checks and links as indented bullets under them.
        const auto count = [&](LineKind kind) {
            return std::count_if(blocks.begin(), blocks.end(), [&](const Block &b) { return b.kind == kind; });
        };
        EXPECT_EQ(count(LineKind::numberedItem), index == 0 ? 10 : 3);
        EXPECT_EQ(count(LineKind::bullet), index == 0 ? 6 : 7);
        EXPECT_EQ(count(LineKind::rule), 0);
        // The closing line is the arrow chain of the lesson.
        const auto last =
            std::find_if(blocks.rbegin(), blocks.rend(), [](const Block &b) { return b.kind != LineKind::blank; });
        EXPECT_EQ(last->kind, LineKind::emojiLine);
        EXPECT_EQ(last->marker, QStringLiteral("👉"));
        if (index == 0)
            EXPECT_EQ(last->text.count(QStringLiteral("→")), 3);
    };
    readLessons(*broker, {0, 4}, OrvantaTheme::sectionFundamentals, read);
}
