#pragma once

#include <QList>
#include <QString>

// The chart-reading quizzes: records built once per question and never changed afterwards. Their texts
// are bilingual; only the exact code "en" selects English, any other code Polish.
namespace chart_quiz {

bool isEnglish(const QString &languageCode);

// One candle of a generated series. Prices carry no unit.
struct QuizCandle {
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;

    bool operator==(const QuizCandle &) const = default;
};

enum class QuizTimeframe { m1, m5, m15, m30, h1, h4, d1 };
inline constexpr int quizTimeframeCount = 7;

// "M1" ... "D1".
QString timeframeLabel(QuizTimeframe timeframe);
// "QuizTimeframe.m5": the text form for logs.
QString toString(QuizTimeframe timeframe);

enum class ScenarioType {
    supportBounce,
    resistanceRejection,
    trendContinuation,
    trendReversal,
    breakoutUp,
    breakoutDown,
    oversold,
    overbought,
    momentumDivergence,
    rangeConsolidation,
};
inline constexpr int scenarioTypeCount = 10;

// "ScenarioType.supportBounce".
QString toString(ScenarioType type);

// One buy-or-sell question: the whole series, of which the first `revealCount` candles are shown before the
// answer; candle revealCount - 1 is the decision candle.
struct BuySellQuiz {
    QList<QuizCandle> candles;
    int revealCount = 0;
    QuizTimeframe timeframe = QuizTimeframe::m1;
    QString symbol;
    bool isBuy = false;
    ScenarioType scenarioType = ScenarioType::supportBounce;
    QString explanation;
    QString explanationEn;

    // The generic paragraph of the scenario type.
    QString getExplanation(const QString &languageCode) const;
    // The one-line verdict headline for the answer and the scenario type.
    QString shortExplanation(const QString &languageCode) const;
};

} // namespace chart_quiz
