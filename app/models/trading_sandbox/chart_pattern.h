#pragma once

#include "models/trading_sandbox/buy_sell_quiz.h"

#include <QList>
#include <QString>

#include <array>

namespace chart_quiz {

// The figures and candle patterns of the pattern quiz. The generators draw the first forty; the five
// harmonic figures (abcd to crab) appear only among the answer options.
enum class ChartPatternType {
    doubleTop,
    doubleBottom,
    tripleTop,
    tripleBottom,
    headAndShoulders,
    inverseHeadAndShoulders,
    roundingTop,
    roundingBottom,
    bullishFlag,
    bearishFlag,
    bullishPennant,
    bearishPennant,
    ascendingTriangle,
    descendingTriangle,
    symmetricalTriangle,
    risingWedge,
    fallingWedge,
    bullishRectangle,
    bearishRectangle,
    doji,
    dragonflyDoji,
    gravestoneDoji,
    hammer,
    invertedHammer,
    shootingStar,
    hangingMan,
    bullishEngulfing,
    bearishEngulfing,
    morningstar,
    eveningStar,
    threeWhiteSoldiers,
    threeBlackCrows,
    tweezerTop,
    tweezerBottom,
    piercingLine,
    darkCloudCover,
    cupAndHandle,
    inverseCupAndHandle,
    ascendingChannel,
    descendingChannel,
    abcd,
    gartley,
    butterfly,
    bat,
    crab,
};
inline constexpr int chartPatternTypeCount = 45;

// Every value in declaration order, the order wherever all values are listed.
const std::array<ChartPatternType, chartPatternTypeCount> &allChartPatternTypes();

// "ChartPatternType.doji": the text form for logs.
QString toString(ChartPatternType type);
QString getDisplayName(ChartPatternType type, const QString &languageCode);
// The teaching paragraph shown after the answer.
QString getDescription(ChartPatternType type, const QString &languageCode);
bool isBearish(ChartPatternType type);
bool isBullish(ChartPatternType type);

// One pattern-recognition question.
struct ChartPatternQuiz {
    ChartPatternType correctPattern = ChartPatternType::doubleTop;
    QList<ChartPatternType> options;
    QList<QuizCandle> candles;
    int revealCount = 0;
    QString hint;
    QString hintEn;

    // The English hint for "en" when there is one, else the Polish hint.
    QString getHintForLocale(const QString &languageCode) const;
};

} // namespace chart_quiz
