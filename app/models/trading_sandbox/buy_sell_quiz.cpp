#include "models/trading_sandbox/buy_sell_quiz.h"

#include <array>

namespace chart_quiz {

namespace {

struct Bilingual {
    const char16_t *en;
    const char16_t *pl;
};

QString pick(const Bilingual &text, const QString &languageCode) {
    return QString::fromUtf16(isEnglish(languageCode) ? text.en : text.pl);
}

constexpr std::array<const char16_t *, quizTimeframeCount> timeframeNames = {u"m1", u"m5", u"m15", u"m30",
                                                                             u"h1", u"h4", u"d1"};

constexpr std::array<const char16_t *, scenarioTypeCount> scenarioNames = {
    u"supportBounce",      u"resistanceRejection", u"trendContinuation", u"trendReversal",
    u"breakoutUp",         u"breakoutDown",        u"oversold",          u"overbought",
    u"momentumDivergence", u"rangeConsolidation",
};

constexpr std::array<Bilingual, scenarioTypeCount> explanations = {{
    {u"Price reached a level that previously stopped declines (visible on the chart as a zone where price "
     u"bounced). Candles at this level have long lower wicks - showing rejection of lower prices. This signals "
     u"that buyers are active in this zone.",
     u"Cena dotarła do poziomu, który wcześniej zatrzymał spadki (widoczny na wykresie jako strefa, gdzie cena "
     u"odbijała). Świece przy tym poziomie mają długie dolne knoty - pokazują odrzucenie niższych cen. To sygnał, "
     u"że kupujący są aktywni w tej strefie."},
    {u"Price reached a level that previously blocked rises (visible as a zone of peaks). Candles at this level "
     u"have long upper wicks - showing rejection of higher prices. This signals that sellers are defending this "
     u"zone.",
     u"Cena dotarła do poziomu, który wcześniej blokował wzrosty (widoczny jako strefa szczytów). Świece przy tym "
     u"poziomie mają długie górne knoty - pokazują odrzucenie wyższych cen. To sygnał, że sprzedający bronią tej "
     u"strefy."},
    {u"The chart shows a clear trend structure. In an uptrend: successive highs and lows are higher. In a "
     u"downtrend: successive highs and lows are lower. Pullback to previous level + confirming candle = "
     u"continuation.",
     u"Na wykresie widać wyraźną strukturę trendu. W trendzie wzrostowym: kolejne szczyty i dołki są coraz wyżej. "
     u"W trendzie spadkowym: kolejne szczyty i dołki są coraz niżej. Korekta do poprzedniego poziomu + świeca "
     u"potwierdzająca = kontynuacja."},
    {u"The chart shows a reversal pattern: two peaks/troughs at similar levels, or head and shoulders. Key is "
     u"breaking the neckline - the level connecting troughs between peaks or peaks between troughs.",
     u"Na wykresie widać formację odwrócenia: dwa szczyty/dołki na podobnym poziomie, lub głowa z ramionami. "
     u"Kluczowe jest przełamanie linii szyi (neckline) - poziom łączący dołki między szczytami lub szczyty między "
     u"dołkami."},
    {u"Price broke through resistance level (visible as zone of previous highs). Strong candle closes above this "
     u"level. Broken resistance now becomes support - price may return to it (retest) before further rise.",
     u"Cena przełamała poziom oporu (widoczny jako strefa poprzednich szczytów). Silna świeca zamyka się powyżej "
     u"tego poziomu. Przełamany opór staje się teraz wsparciem - cena może do niego wrócić (retest) przed dalszym "
     u"wzrostem."},
    {u"Price broke through support level (visible as zone of previous lows). Strong candle closes below this "
     u"level. Broken support now becomes resistance - price may return to it (retest) before further decline.",
     u"Cena przełamała poziom wsparcia (widoczny jako strefa poprzednich dołków). Silna świeca zamyka się poniżej "
     u"tego poziomu. Przełamane wsparcie staje się teraz oporem - cena może do niego wrócić (retest) przed dalszym "
     u"spadkiem."},
    {u"The chart shows a series of long bearish candles in a row. Price has moved significantly away from previous "
     u"levels. A candle with a long lower wick (hammer) appears - showing that demand is starting to respond to low "
     u"prices.",
     u"Na wykresie widać serię długich świec spadkowych z rzędu. Cena oddaliła się znacząco od poprzednich "
     u"poziomów. Pojawia się świeca z długim dolnym knotem (młotek) - pokazuje, że popyt zaczyna odpowiadać na "
     u"niskie ceny."},
    {u"The chart shows a series of long bullish candles in a row. Price has moved significantly away from previous "
     u"levels. A candle with a long upper wick (shooting star) appears - showing that supply is starting to respond "
     u"to high prices.",
     u"Na wykresie widać serię długich świec wzrostowych z rzędu. Cena oddaliła się znacząco od poprzednich "
     u"poziomów. Pojawia się świeca z długim górnym knotem (shooting star) - pokazuje, że podaż zaczyna odpowiadać "
     u"na wysokie ceny."},
    {u"The chart shows price making a new high/low, but candles are getting smaller. Candle bodies decrease with "
     u"each move in that direction. This shows that the move is losing momentum despite new price extremes.",
     u"Na wykresie widać, że cena tworzy nowy szczyt/dołek, ale świece są coraz mniejsze. Korpusy świec maleją "
     u"przy każdym ruchu w tym kierunku. To pokazuje, że siła ruchu słabnie mimo nowych ekstremów cenowych."},
    {u"Price moves in a narrow range between two levels. Upper boundary is resistance, lower is support. Price "
     u"tests both sides multiple times. Breakout from range with strong candle indicates direction of next move.",
     u"Cena porusza się w wąskim zakresie między dwoma poziomami. Górna granica to opór, dolna to wsparcie. Cena "
     u"wielokrotnie testuje obie strony. Wybicie z zakresu z silną świecą wskazuje kierunek kolejnego ruchu."},
}};

// Headlines per scenario type: the BUY one, then the SELL one; a null text means the default headline.
struct Headlines {
    Bilingual buy;
    Bilingual sell;
};

constexpr Bilingual noHeadline = {nullptr, nullptr};

constexpr std::array<Headlines, scenarioTypeCount> headlines = {{
    {{u"Support bounce", u"Odbicie od wsparcia"}, noHeadline},
    {noHeadline, {u"Resistance rejection", u"Odrzucenie od oporu"}},
    {{u"Uptrend continuation", u"Kontynuacja trendu wzrostowego"},
     {u"Downtrend continuation", u"Kontynuacja trendu spadkowego"}},
    {{u"Trend reversal pattern", u"Formacja odwrócenia trendu"},
     {u"Trend reversal pattern", u"Formacja odwrócenia trendu"}},
    {{u"Breakout above resistance", u"Wybicie ponad opór"}, noHeadline},
    {noHeadline, {u"Breakdown below support", u"Przebicie wsparcia w dół"}},
    {{u"Bounce after strong decline", u"Odbicie po silnych spadkach"}, noHeadline},
    {noHeadline, {u"Correction after strong rally", u"Korekta po silnych wzrostach"}},
    {{u"Weakening bearish momentum", u"Słabnący impet spadkowy"},
     {u"Weakening bullish momentum", u"Słabnący impet wzrostowy"}},
    {{u"Breakout from consolidation up", u"Wybicie z konsolidacji w górę"},
     {u"Breakout from consolidation down", u"Wybicie z konsolidacji w dół"}},
}};

constexpr Bilingual buySignal = {u"Buy signal", u"Sygnał kupna"};
constexpr Bilingual sellSignal = {u"Sell signal", u"Sygnał sprzedaży"};

} // namespace

bool isEnglish(const QString &languageCode) {
    return languageCode == u"en";
}

QString timeframeLabel(QuizTimeframe timeframe) {
    return QString::fromUtf16(timeframeNames[size_t(timeframe)]).toUpper();
}

QString toString(QuizTimeframe timeframe) {
    return u"QuizTimeframe." + QString::fromUtf16(timeframeNames[size_t(timeframe)]);
}

QString toString(ScenarioType type) {
    return u"ScenarioType." + QString::fromUtf16(scenarioNames[size_t(type)]);
}

QString BuySellQuiz::getExplanation(const QString &languageCode) const {
    return pick(explanations[size_t(scenarioType)], languageCode);
}

QString BuySellQuiz::shortExplanation(const QString &languageCode) const {
    const Headlines &row = headlines[size_t(scenarioType)];
    const Bilingual &headline = isBuy ? row.buy : row.sell;
    if (!headline.en)
        return pick(isBuy ? buySignal : sellSignal, languageCode);
    return pick(headline, languageCode);
}

} // namespace chart_quiz
