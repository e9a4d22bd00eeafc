#include "models/trading_sandbox/buy_sell_quiz.h"
#include "models/trading_sandbox/chart_pattern.h"

#include "test_support.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace chart_quiz;

namespace {

const QStringList notEnglish = {QStringLiteral("EN"), QStringLiteral("en_US"), QStringLiteral("de"), QString(),
                                QStringLiteral("pl")};

BuySellQuiz quizOf(bool isBuy, ScenarioType type) {
    BuySellQuiz quiz;
    quiz.isBuy = isBuy;
    quiz.scenarioType = type;
    return quiz;
}

} // namespace

// Only the exact code "en" gives English; every other code gives the Polish text, for every operation.
TEST(ChartQuizTexts, OnlyExactEnSelectsEnglish) {
    const BuySellQuiz quiz = quizOf(true, ScenarioType::supportBounce);
    ChartPatternQuiz pattern;
    pattern.hint = QStringLiteral("Szukaj dwóch szczytów");
    pattern.hintEn = QStringLiteral("Look for two peaks");

    EXPECT_EQ(quiz.shortExplanation(QStringLiteral("en")), QStringLiteral("Support bounce"));
    EXPECT_TRUE(quiz.getExplanation(QStringLiteral("en")).startsWith(u"Price reached a level"));
    EXPECT_EQ(getDisplayName(ChartPatternType::hammer, QStringLiteral("en")), QStringLiteral("Hammer"));
    EXPECT_TRUE(getDescription(ChartPatternType::hammer, QStringLiteral("en")).startsWith(u"Reversal candle"));
    EXPECT_EQ(pattern.getHintForLocale(QStringLiteral("en")), pattern.hintEn);
    for (const QString &code : notEnglish) {
        SCOPED_TRACE(code.toStdString());
        EXPECT_EQ(quiz.shortExplanation(code), QStringLiteral("Odbicie od wsparcia"));
        EXPECT_TRUE(quiz.getExplanation(code).startsWith(u"Cena dotarła do poziomu"));
        EXPECT_EQ(getDisplayName(ChartPatternType::hammer, code), QStringLiteral("Młotek"));
        EXPECT_TRUE(getDescription(ChartPatternType::hammer, code).startsWith(u"Świeca odwrócenia"));
        EXPECT_EQ(pattern.getHintForLocale(code), pattern.hint);
    }
}

TEST(ChartQuizTexts, EmptyEnglishHintFallsBackOnPolish) {
    ChartPatternQuiz pattern;
    pattern.hint = QStringLiteral("Szukaj dwóch szczytów");
    EXPECT_EQ(pattern.getHintForLocale(QStringLiteral("en")), pattern.hint);
}

TEST(ChartQuizTexts, HeadlinesWithDefaultsForCombinationsNoGeneratorMakes) {
    struct Row {
        bool isBuy;
        ScenarioType type;
        const char16_t *en;
        const char16_t *pl;
    };
    const Row rows[] = {
        {true, ScenarioType::overbought, u"Buy signal", u"Sygnał kupna"},
        {true, ScenarioType::resistanceRejection, u"Buy signal", u"Sygnał kupna"},
        {true, ScenarioType::breakoutDown, u"Buy signal", u"Sygnał kupna"},
        {false, ScenarioType::supportBounce, u"Sell signal", u"Sygnał sprzedaży"},
        {false, ScenarioType::breakoutUp, u"Sell signal", u"Sygnał sprzedaży"},
        {false, ScenarioType::oversold, u"Sell signal", u"Sygnał sprzedaży"},
        {true, ScenarioType::trendReversal, u"Trend reversal pattern", u"Formacja odwrócenia trendu"},
        {false, ScenarioType::trendReversal, u"Trend reversal pattern", u"Formacja odwrócenia trendu"},
        {false, ScenarioType::trendContinuation, u"Downtrend continuation", u"Kontynuacja trendu spadkowego"},
        {false, ScenarioType::overbought, u"Correction after strong rally", u"Korekta po silnych wzrostach"},
        {true, ScenarioType::momentumDivergence, u"Weakening bearish momentum", u"Słabnący impet spadkowy"},
        {false, ScenarioType::rangeConsolidation, u"Breakout from consolidation down", u"Wybicie z konsolidacji w dół"},
    };
    for (const Row &row : rows) {
        const BuySellQuiz quiz = quizOf(row.isBuy, row.type);
        SCOPED_TRACE(toString(row.type).toStdString());
        EXPECT_EQ(quiz.shortExplanation(QStringLiteral("en")), QString::fromUtf16(row.en));
        EXPECT_EQ(quiz.shortExplanation(QStringLiteral("pl")), QString::fromUtf16(row.pl));
    }
}

// Every scenario type has its own generic paragraph in both languages, the two unused types included.
TEST(ChartQuizTexts, EveryScenarioTypeHasItsOwnExplanation) {
    QSet<QString> seen;
    for (int i = 0; i < scenarioTypeCount; ++i) {
        const BuySellQuiz quiz = quizOf(true, ScenarioType(i));
        const QString en = quiz.getExplanation(QStringLiteral("en"));
        const QString pl = quiz.getExplanation(QStringLiteral("pl"));
        EXPECT_FALSE(en.isEmpty());
        EXPECT_NE(en, pl);
        seen.insert(en);
        seen.insert(pl);
    }
    EXPECT_EQ(seen.size(), 2 * scenarioTypeCount);
    EXPECT_TRUE(quizOf(false, ScenarioType::rangeConsolidation)
                    .getExplanation(QStringLiteral("en"))
                    .startsWith(u"Price moves in a narrow range"));
}

TEST(ChartQuizTexts, TextFormsAndLabels) {
    EXPECT_EQ(toString(ChartPatternType::doji), QStringLiteral("ChartPatternType.doji"));
    EXPECT_EQ(toString(ChartPatternType::morningstar), QStringLiteral("ChartPatternType.morningstar"));
    EXPECT_EQ(toString(ChartPatternType::eveningStar), QStringLiteral("ChartPatternType.eveningStar"));
    EXPECT_EQ(toString(QuizTimeframe::m5), QStringLiteral("QuizTimeframe.m5"));
    EXPECT_EQ(toString(ScenarioType::breakoutUp), QStringLiteral("ScenarioType.breakoutUp"));
    QStringList labels;
    for (int i = 0; i < quizTimeframeCount; ++i)
        labels << timeframeLabel(QuizTimeframe(i));
    EXPECT_EQ(labels, (QStringList{"M1", "M5", "M15", "M30", "H1", "H4", "D1"}));
}

TEST(ChartPatternTypes, NamesInBothLanguagesAndDirections) {
    QSet<QString> en, pl;
    int bullish = 0, bearish = 0, neutral = 0;
    for (ChartPatternType type : allChartPatternTypes()) {
        SCOPED_TRACE(toString(type).toStdString());
        en.insert(getDisplayName(type, QStringLiteral("en")));
        pl.insert(getDisplayName(type, QStringLiteral("pl")));
        EXPECT_FALSE(isBullish(type) && isBearish(type));
        bullish += isBullish(type);
        bearish += isBearish(type);
        neutral += !isBullish(type) && !isBearish(type);
    }
    EXPECT_EQ(en.size(), chartPatternTypeCount);
    EXPECT_EQ(pl.size(), chartPatternTypeCount);
    EXPECT_EQ(bullish, 19);
    EXPECT_EQ(bearish, 19);
    EXPECT_EQ(neutral, 7);
    for (ChartPatternType type :
         {ChartPatternType::symmetricalTriangle, ChartPatternType::doji, ChartPatternType::abcd,
          ChartPatternType::gartley, ChartPatternType::butterfly, ChartPatternType::bat, ChartPatternType::crab})
        EXPECT_FALSE(isBullish(type) || isBearish(type)) << toString(type).toStdString();
    EXPECT_EQ(getDisplayName(ChartPatternType::doji, QStringLiteral("pl")), QStringLiteral("Doji"));
    EXPECT_EQ(getDisplayName(ChartPatternType::doji, QStringLiteral("en")), QStringLiteral("Doji"));
    EXPECT_EQ(getDisplayName(ChartPatternType::morningstar, QStringLiteral("en")), QStringLiteral("Morning Star"));
    EXPECT_EQ(getDisplayName(ChartPatternType::crab, QStringLiteral("pl")), QStringLiteral("Formacja Krab"));
    EXPECT_TRUE(isBullish(ChartPatternType::fallingWedge));
    EXPECT_TRUE(isBearish(ChartPatternType::risingWedge));
}

// Every description is a short paragraph in each language, the two differ, and the figures a learner is
// told about are there in both.
TEST(ChartPatternTypes, DescriptionsCarryTheirFigures) {
    for (ChartPatternType type : allChartPatternTypes()) {
        SCOPED_TRACE(toString(type).toStdString());
        const QString en = getDescription(type, QStringLiteral("en"));
        const QString pl = getDescription(type, QStringLiteral("pl"));
        EXPECT_NE(en, pl);
        for (const QString &text : {en, pl}) {
            const auto sentences = text.count(QRegularExpression(QStringLiteral("[.!](\\s|$)")));
            EXPECT_GE(sentences, 2) << text.toStdString();
            EXPECT_LE(sentences, 5) << text.toStdString();
        }
    }
    struct Figure {
        ChartPatternType type;
        const char16_t *en;
        const char16_t *pl;
    };
    const Figure figures[] = {
        {ChartPatternType::tripleTop, u"~90%", u"~90%"},
        {ChartPatternType::tripleTop, u"More reliable than the double top", u"wiarygodna niż podwójny szczyt"},
        {ChartPatternType::bullishFlag, u"Target = flagpole length", u"Target = długość masztu"},
        {ChartPatternType::bearishPennant, u"Target = length of the impulse", u"Target = długość impulsu"},
        {ChartPatternType::bearishFlag, u"~70% after a strong impulse", u"~70% po silnym impulsie"},
        {ChartPatternType::bullishPennant, u"1 to 3 weeks", u"od 1 do 3 tygodni"},
        {ChartPatternType::ascendingTriangle, u"75% of breakouts go upward", u"75% wybić następuje w górę"},
        {ChartPatternType::symmetricalTriangle, u"breakout with volume", u"wybicie z wolumenem"},
        {ChartPatternType::fallingWedge, u"BULLISH formation despite", u"BULLISH mimo spadkowego"},
        {ChartPatternType::cupAndHandle, u"from 7 to 65 weeks", u"od 7 do 65 tygodni"},
        {ChartPatternType::abcd, u"61.8%-78.6% correction of AB", u"korekta 61.8%-78.6% odcinka AB"},
        {ChartPatternType::abcd, u"CD is equal in length to AB", u"CD ma taką samą długość jak AB"},
        {ChartPatternType::gartley, u"XABCD, discovered", u"XABCD, odkryta"},
        {ChartPatternType::gartley, u"1935", u"1935"},
        {ChartPatternType::butterfly, u"D falls beyond point X", u"D wypada poza punktem X"},
        {ChartPatternType::bat, u"AB retraces 38.2%-50% of XA", u"AB cofa 38.2%-50% ruchu XA"},
        {ChartPatternType::bat, u"BC retraces 38.2%-88.6% of AB", u"BC cofa 38.2%-88.6% ruchu AB"},
        {ChartPatternType::bat, u"D lies at 88.6% of XA", u"D leży na 88.6% XA"},
        {ChartPatternType::crab, u"161.8% of XA", u"161.8% XA"},
        {ChartPatternType::headAndShoulders, u"~85% in uptrend", u"~85% w trendzie wzrostowym"},
    };
    for (const Figure &figure : figures) {
        SCOPED_TRACE(toString(figure.type).toStdString());
        EXPECT_TRUE(getDescription(figure.type, QStringLiteral("en")).contains(QString::fromUtf16(figure.en)));
        EXPECT_TRUE(getDescription(figure.type, QStringLiteral("pl")).contains(QString::fromUtf16(figure.pl)));
    }
}

// The doji's paragraphs word for word: the Polish one speaks of the candle's opening ("otwarcie").
TEST(ChartPatternTypes, DojiDescriptionReadsInBothLanguages) {
    EXPECT_EQ(getDescription(ChartPatternType::doji, QStringLiteral("pl")),
              QString::fromUtf16(u"Świeca niezdecydowania - otwarcie i zamknięcie praktycznie na tym samym poziomie. "
                                 u"Sygnalizuje równowagę między kupującymi a sprzedającymi. WAŻNE: Sam doji nie jest "
                                 u"sygnałem! Nabiera znaczenia gdy pojawia się po silnym trendzie lub przy kluczowych "
                                 u"poziomach S/R."));
    EXPECT_EQ(getDescription(ChartPatternType::doji, QStringLiteral("en")),
              QStringLiteral("Indecision candle - open and close practically at the same level. Signals balance "
                             "between buyers and sellers. IMPORTANT: A doji alone is not a signal! Gains significance "
                             "when it appears after a strong trend or at key S/R levels."));
}
