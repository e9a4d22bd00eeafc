#include "models/trading_sandbox/chart_pattern.h"

namespace chart_quiz {

namespace {

enum class Direction { bearish, bullish, neutral };

struct PatternRow {
    const char16_t *value;
    const char16_t *nameEn;
    const char16_t *namePl;
    Direction direction;
    const char16_t *descriptionEn;
    const char16_t *descriptionPl;
};

constexpr std::array<PatternRow, chartPatternTypeCount> patterns = {{
    {u"doubleTop", u"Double Top", u"Podwójny szczyt", Direction::bearish,
     u"Uptrend reversal formation. Price tests the same resistance level twice (forming two peaks at similar "
     u"height), signaling strong selling pressure. After the second failed resistance test, support (neckline) "
     u"breaks and the decline continues. One of the most reliable bearish signals.",
     u"Formacja odwrócenia trendu wzrostowego. Cena dwukrotnie testuje ten sam poziom oporu (tworząc dwa szczyty "
     u"na podobnej wysokości), co sygnalizuje silną presję sprzedających. Po drugim nieudanym teście oporu "
     u"następuje przełamanie wsparcia (neckline) i kontynuacja spadków. Jest to jeden z najbardziej wiarygodnych "
     u"sygnałów bearish."},
    {u"doubleBottom", u"Double Bottom", u"Podwójne dno", Direction::bullish,
     u"Downtrend reversal formation. Price tests the same support level twice (forming two troughs at similar "
     u"depth), signaling strong buying pressure. After the second failed support test, resistance (neckline) "
     u"breaks and the rise continues. One of the most reliable bullish signals.",
     u"Formacja odwrócenia trendu spadkowego. Cena dwukrotnie testuje ten sam poziom wsparcia (tworząc dwa dołki "
     u"na podobnej głębokości), co sygnalizuje silną presję kupujących. Po drugim nieudanym teście wsparcia "
     u"następuje przełamanie oporu (neckline) i kontynuacja wzrostów. Jest to jeden z najbardziej wiarygodnych "
     u"sygnałów bullish."},
    {u"tripleTop", u"Triple Top", u"Potrójny szczyt", Direction::bearish,
     u"Reversal formation with three peaks at a similar level - resistance holds three times. More reliable than "
     u"the double top, because sellers defended the level once more. Neckline break below the troughs confirms "
     u"the formation. Effectiveness: ~90%.",
     u"Formacja odwrócenia z trzema szczytami na podobnym poziomie - opór wytrzymuje trzy razy. Bardziej "
     u"wiarygodna niż podwójny szczyt, bo sprzedający jeszcze raz obronili poziom. Przełamanie neckline poniżej "
     u"dołków potwierdza formację. Skuteczność: ~90%."},
    {u"tripleBottom", u"Triple Bottom", u"Potrójne dno", Direction::bullish,
     u"Reversal formation with three troughs at a similar level - support holds three times. More reliable than "
     u"the double bottom, because buyers defended the level once more. Neckline break above the peaks confirms "
     u"the formation and opens the way up.",
     u"Formacja odwrócenia z trzema dołkami na podobnym poziomie - wsparcie wytrzymuje trzy razy. Bardziej "
     u"wiarygodna niż podwójne dno, bo kupujący jeszcze raz obronili poziom. Przełamanie neckline powyżej "
     u"szczytów potwierdza formację i otwiera drogę do wzrostów."},
    {u"headAndShoulders", u"Head and Shoulders", u"Głowa i ramiona", Direction::bearish,
     u"Classic reversal formation consisting of three peaks: left shoulder, head (highest point), and right "
     u"shoulder. The line connecting the troughs between them is the neckline. Neckline break after the right "
     u"shoulder confirms the formation. Effectiveness: ~85% in uptrend. Target = head height from neckline.",
     u"Klasyczna formacja odwrócenia składająca się z trzech szczytów: lewe ramię, głowa (najwyższy punkt) i "
     u"prawe ramię. Linia łącząca dołki między nimi to neckline. Przełamanie neckline po prawym ramieniu "
     u"potwierdza formację. Skuteczność: ~85% w trendzie wzrostowym. Target = wysokość głowy od neckline."},
    {u"inverseHeadAndShoulders", u"Inverse Head and Shoulders", u"Odwrócona głowa i ramiona", Direction::bullish,
     u"Mirror image of head and shoulders at the end of a downtrend: three troughs - left shoulder, head (lowest "
     u"point) and right shoulder. The line connecting the peaks between them is the neckline. Breaking above the "
     u"neckline after the right shoulder confirms the reversal upward. Target = head depth from neckline.",
     u"Lustrzane odbicie głowy i ramion na końcu trendu spadkowego: trzy dołki - lewe ramię, głowa (najniższy "
     u"punkt) i prawe ramię. Linia łącząca szczyty między nimi to neckline. Wybicie ponad neckline po prawym "
     u"ramieniu potwierdza odwrócenie w górę. Target = głębokość głowy od neckline."},
    {u"roundingTop", u"Rounding Top", u"Zaokrąglony szczyt", Direction::bearish,
     u"Slow, gradual reversal at the top - the highs form a gentle arc like an upside-down bowl. Buying pressure "
     u"fades step by step and sellers slowly take over. A break below the base of the arc confirms the decline.",
     u"Powolne, stopniowe odwrócenie na szczycie - szczyty układają się w łagodny łuk przypominający odwróconą "
     u"miskę. Presja kupujących wygasa krok po kroku, a sprzedający powoli przejmują kontrolę. Przełamanie "
     u"podstawy łuku potwierdza spadki."},
    {u"roundingBottom", u"Rounding Bottom", u"Zaokrąglone dno", Direction::bullish,
     u"Slow, gradual reversal at the bottom - the lows form a gentle arc like a bowl (saucer). Selling pressure "
     u"fades step by step and buyers slowly take over. A break above the rim of the arc confirms the rise.",
     u"Powolne, stopniowe odwrócenie na dnie - dołki układają się w łagodny łuk przypominający miskę (spodek). "
     u"Presja sprzedających wygasa krok po kroku, a kupujący powoli przejmują kontrolę. Wybicie ponad krawędź "
     u"łuku potwierdza wzrosty."},
    {u"bullishFlag", u"Bullish Flag", u"Flaga bycza", Direction::bullish,
     u"Continuation formation after a strong rise (flagpole). Price consolidates in a small channel sloping "
     u"slightly down against the trend - the flag. A break above the upper flag line resumes the uptrend. "
     u"Target = flagpole length.",
     u"Formacja kontynuacji po silnym wzroście (maszt). Cena konsoliduje się w małym kanale lekko opadającym "
     u"przeciw trendowi - to flaga. Wybicie górnej linii flagi wznawia trend wzrostowy. Target = długość masztu."},
    {u"bearishFlag", u"Bearish Flag", u"Flaga niedźwiedzia", Direction::bearish,
     u"Continuation formation after a strong decline (flagpole). Price consolidates in a small channel sloping "
     u"slightly up against the trend. A break below the lower flag line resumes the downtrend. Effectiveness: "
     u"~70% after a strong impulse.",
     u"Formacja kontynuacji po silnym spadku (maszt). Cena konsoliduje się w małym kanale lekko wznoszącym się "
     u"przeciw trendowi. Przełamanie dolnej linii flagi wznawia trend spadkowy. Skuteczność: ~70% po silnym "
     u"impulsie."},
    {u"bullishPennant", u"Bullish Pennant", u"Proporczyk byczy", Direction::bullish,
     u"Short pause after a strong rise: price forms a small symmetrical triangle with converging lines - the "
     u"pennant. It typically lasts 1 to 3 weeks. A break above the upper line with rising volume signals "
     u"continuation of the uptrend.",
     u"Krótka pauza po silnym wzroście: cena tworzy mały symetryczny trójkąt o zbiegających się liniach - "
     u"proporczyk. Trwa zwykle od 1 do 3 tygodni. Wybicie górnej linii przy rosnącym wolumenie sygnalizuje "
     u"kontynuację trendu wzrostowego."},
    {u"bearishPennant", u"Bearish Pennant", u"Proporczyk niedźwiedzia", Direction::bearish,
     u"Short pause after a strong decline: price forms a small triangle with converging lines. Sellers are only "
     u"catching their breath before the next move. A break below the lower line resumes the decline. Target = "
     u"length of the impulse before the pennant.",
     u"Krótka pauza po silnym spadku: cena tworzy mały trójkąt o zbiegających się liniach. Sprzedający jedynie "
     u"łapią oddech przed kolejnym ruchem. Przełamanie dolnej linii wznawia spadki. Target = długość impulsu "
     u"przed proporczykiem."},
    {u"ascendingTriangle", u"Ascending Triangle", u"Trójkąt rosnący", Direction::bullish,
     u"Flat resistance on top and a rising support line below - each trough is higher than the previous one. "
     u"Buyers push harder every time, while sellers defend only one level. About 75% of breakouts go upward; a "
     u"close above resistance confirms the signal.",
     u"Płaski opór u góry i rosnąca linia wsparcia u dołu - każdy kolejny dołek jest wyżej niż poprzedni. "
     u"Kupujący naciskają coraz mocniej, a sprzedający bronią tylko jednego poziomu. Około 75% wybić następuje w "
     u"górę; zamknięcie ponad oporem potwierdza sygnał."},
    {u"descendingTriangle", u"Descending Triangle", u"Trójkąt malejący", Direction::bearish,
     u"Flat support at the bottom and a falling resistance line above - each peak is lower than the previous one. "
     u"Sellers push harder every time, while buyers defend only one level. A close below support confirms the "
     u"breakout downward.",
     u"Płaskie wsparcie u dołu i opadająca linia oporu u góry - każdy kolejny szczyt jest niżej niż poprzedni. "
     u"Sprzedający naciskają coraz mocniej, a kupujący bronią tylko jednego poziomu. Zamknięcie poniżej wsparcia "
     u"potwierdza wybicie w dół."},
    {u"symmetricalTriangle", u"Symmetrical Triangle", u"Trójkąt symetryczny", Direction::neutral,
     u"Converging trendlines: the highs are falling and the lows are rising, so price is squeezed into ever "
     u"smaller swings. A neutral formation - it shows balance, not direction. Wait for the breakout with volume "
     u"and follow its direction.",
     u"Zbiegające się linie trendu: szczyty są coraz niższe, a dołki coraz wyższe, więc cena jest ściskana w "
     u"coraz mniejsze wahania. Formacja neutralna - pokazuje równowagę, a nie kierunek. Poczekaj na wybicie z "
     u"wolumenem i podążaj w jego kierunku."},
    {u"risingWedge", u"Rising Wedge", u"Klin rosnący", Direction::bearish,
     u"Rising wedge - both trendlines rise, but the upper one slower. IMPORTANT: This is a BEARISH formation "
     u"despite bullish appearance! Shows weakening buyer momentum. Break below lower line = strong sell signal.",
     u"Klin rosnący - obie linie trendu rosną, ale górna wolniej. WAŻNE: To formacja BEARISH mimo wzrostowego "
     u"wyglądu! Pokazuje słabnące momentum kupujących. Przełamanie dolnej linii = silny sygnał sprzedaży."},
    {u"fallingWedge", u"Falling Wedge", u"Klin opadający", Direction::bullish,
     u"Falling wedge - both trendlines fall, but the lower one slower. IMPORTANT: This is a BULLISH formation "
     u"despite its falling appearance! Shows weakening seller momentum. Break above upper line = strong buy "
     u"signal.",
     u"Klin opadający - obie linie trendu opadają, ale dolna wolniej. WAŻNE: To formacja BULLISH mimo spadkowego "
     u"wyglądu! Pokazuje słabnące momentum sprzedających. Przełamanie górnej linii = silny sygnał kupna."},
    {u"bullishRectangle", u"Bullish Rectangle", u"Prostokąt byczy", Direction::bullish,
     u"Price pauses in an uptrend and moves sideways between horizontal support and resistance. The market "
     u"gathers strength before the next move. A break above the upper boundary means the rise continues.",
     u"Cena zatrzymuje się w trendzie wzrostowym i porusza się bokiem między poziomym wsparciem a oporem. Rynek "
     u"zbiera siły przed kolejnym ruchem. Wybicie ponad górną granicę oznacza kontynuację wzrostów."},
    {u"bearishRectangle", u"Bearish Rectangle", u"Prostokąt niedźwiedzia", Direction::bearish,
     u"Price pauses in a downtrend and moves sideways between horizontal support and resistance. Sellers rest "
     u"before the next move. A break below the lower boundary means the decline continues.",
     u"Cena zatrzymuje się w trendzie spadkowym i porusza się bokiem między poziomym wsparciem a oporem. "
     u"Sprzedający odpoczywają przed kolejnym ruchem. Przełamanie dolnej granicy oznacza kontynuację spadków."},
    {u"doji", u"Doji", u"Doji", Direction::neutral,
     u"Indecision candle - open and close practically at the same level. Signals balance between buyers and "
     u"sellers. IMPORTANT: A doji alone is not a signal! Gains significance when it appears after a strong trend "
     u"or at key S/R levels.",
     u"Świeca niezdecydowania - otwarcie i zamknięcie praktycznie na tym samym poziomie. Sygnalizuje równowagę "
     u"między kupującymi a sprzedającymi. WAŻNE: Sam doji nie jest sygnałem! Nabiera znaczenia gdy pojawia się po "
     u"silnym trendzie lub przy kluczowych poziomach S/R."},
    {u"dragonflyDoji", u"Dragonfly Doji", u"Doji ważka", Direction::bullish,
     u"Doji with a long lower wick and no upper wick - open and close at the top of the candle. Sellers pushed "
     u"price down, but buyers brought it all the way back. After a decline or at support it signals a possible "
     u"reversal upward; wait for a confirming bullish candle.",
     u"Doji z długim dolnym knotem i bez górnego knota - otwarcie i zamknięcie na szczycie świecy. Sprzedający "
     u"zepchnęli cenę w dół, ale kupujący odrobili cały ruch. Po spadkach lub przy wsparciu sygnalizuje możliwe "
     u"odwrócenie w górę; poczekaj na potwierdzającą świecę wzrostową."},
    {u"gravestoneDoji", u"Gravestone Doji", u"Doji nagrobek", Direction::bearish,
     u"Doji with a long upper wick and no lower wick - open and close at the bottom of the candle. Buyers pushed "
     u"price up, but sellers brought it all the way back. After a rise or at resistance it signals a possible "
     u"reversal downward; wait for a confirming bearish candle.",
     u"Doji z długim górnym knotem i bez dolnego knota - otwarcie i zamknięcie na dole świecy. Kupujący wypchnęli "
     u"cenę w górę, ale sprzedający sprowadzili ją z powrotem. Po wzrostach lub przy oporze sygnalizuje możliwe "
     u"odwrócenie w dół; poczekaj na potwierdzającą świecę spadkową."},
    {u"hammer", u"Hammer", u"Młotek", Direction::bullish,
     u"Reversal candle after downtrend. Characterized by small body at top and long lower wick (min. 2x body). "
     u"Shows that despite strong selling pressure, buyers regained control before close. Requires confirmation "
     u"by next bullish candle.",
     u"Świeca odwrócenia po trendzie spadkowym. Charakteryzuje się małym korpusem na górze i długim dolnym knotem "
     u"(min. 2x korpus). Pokazuje, że mimo silnej presji sprzedających, kupujący odzyskali kontrolę przed "
     u"zamknięciem. Wymaga potwierdzenia kolejną świecą wzrostową."},
    {u"invertedHammer", u"Inverted Hammer", u"Odwrócony młotek", Direction::bullish,
     u"Reversal candle after downtrend. Small body at the bottom and long upper wick (min. 2x body). Buyers tried "
     u"to lift the price - the first sign that sellers are losing control. Requires confirmation by next bullish "
     u"candle.",
     u"Świeca odwrócenia po trendzie spadkowym. Mały korpus na dole i długi górny knot (min. 2x korpus). "
     u"Kupujący próbowali podnieść cenę - to pierwszy znak, że sprzedający tracą kontrolę. Wymaga potwierdzenia "
     u"kolejną świecą wzrostową."},
    {u"shootingStar", u"Shooting Star", u"Spadająca gwiazda", Direction::bearish,
     u"Reversal candle after uptrend. Small body at the bottom and long upper wick (min. 2x body). Buyers pushed "
     u"price up, but sellers rejected the higher prices before the close. Requires confirmation by next bearish "
     u"candle.",
     u"Świeca odwrócenia po trendzie wzrostowym. Mały korpus na dole i długi górny knot (min. 2x korpus). "
     u"Kupujący wypchnęli cenę w górę, ale sprzedający odrzucili wyższe ceny przed zamknięciem. Wymaga "
     u"potwierdzenia kolejną świecą spadkową."},
    {u"hangingMan", u"Hanging Man", u"Wisielec", Direction::bearish,
     u"Looks like a hammer, but appears after an uptrend: small body at the top and long lower wick. Shows that "
     u"sellers managed to push price down sharply during the session - a warning of a possible top. Requires "
     u"confirmation by next bearish candle.",
     u"Wygląda jak młotek, ale pojawia się po trendzie wzrostowym: mały korpus na górze i długi dolny knot. "
     u"Pokazuje, że sprzedającym udało się mocno zepchnąć cenę w trakcie sesji - to ostrzeżenie przed możliwym "
     u"szczytem. Wymaga potwierdzenia kolejną świecą spadkową."},
    {u"bullishEngulfing", u"Bullish Engulfing", u"Bycze objęcie", Direction::bullish,
     u"Two-candle formation after a decline: a small bearish candle is followed by a large bullish candle whose "
     u"body fully covers the previous body. Buyers decisively took over. Strongest at support and with higher "
     u"volume.",
     u"Formacja dwóch świec po spadkach: po małej świecy spadkowej pojawia się duża świeca wzrostowa, której "
     u"korpus całkowicie obejmuje poprzedni korpus. Kupujący zdecydowanie przejęli kontrolę. Najsilniejsza przy "
     u"wsparciu i przy wyższym wolumenie."},
    {u"bearishEngulfing", u"Bearish Engulfing", u"Niedźwiedzie objęcie", Direction::bearish,
     u"Two-candle formation after a rise: a small bullish candle is followed by a large bearish candle whose body "
     u"fully covers the previous body. Sellers decisively took over. Strongest at resistance and with higher "
     u"volume.",
     u"Formacja dwóch świec po wzrostach: po małej świecy wzrostowej pojawia się duża świeca spadkowa, której "
     u"korpus całkowicie obejmuje poprzedni korpus. Sprzedający zdecydowanie przejęli kontrolę. Najsilniejsza przy "
     u"oporze i przy wyższym wolumenie."},
    {u"morningstar", u"Morning Star", u"Gwiazda poranna", Direction::bullish,
     u"Three-candle reversal after a downtrend: a long bearish candle, a small candle of indecision (the star), "
     u"then a long bullish candle closing deep into the body of the first. Selling pressure ends and buyers take "
     u"over. One of the stronger bullish candle signals.",
     u"Odwrócenie z trzech świec po trendzie spadkowym: długa świeca spadkowa, mała świeca niezdecydowania "
     u"(gwiazda), a potem długa świeca wzrostowa zamykająca się głęboko w korpusie pierwszej. Presja "
     u"sprzedających wygasa, a kupujący przejmują kontrolę. Jeden z silniejszych świecowych sygnałów bullish."},
    {u"eveningStar", u"Evening Star", u"Gwiazda wieczorna", Direction::bearish,
     u"Three-candle reversal after an uptrend: a long bullish candle, a small candle of indecision (the star), "
     u"then a long bearish candle closing deep into the body of the first. Buying pressure ends and sellers take "
     u"over. One of the stronger bearish candle signals.",
     u"Odwrócenie z trzech świec po trendzie wzrostowym: długa świeca wzrostowa, mała świeca niezdecydowania "
     u"(gwiazda), a potem długa świeca spadkowa zamykająca się głęboko w korpusie pierwszej. Presja kupujących "
     u"wygasa, a sprzedający przejmują kontrolę. Jeden z silniejszych świecowych sygnałów bearish."},
    {u"threeWhiteSoldiers", u"Three White Soldiers", u"Trzej biali żołnierze", Direction::bullish,
     u"Three long bullish candles in a row, each opening within the previous body and closing at a new high. "
     u"Shows steady, strong buying pressure. After a decline or a consolidation it signals the start of an "
     u"uptrend.",
     u"Trzy długie świece wzrostowe z rzędu, każda otwiera się w korpusie poprzedniej i zamyka na nowym "
     u"szczycie. Pokazuje stałą, silną presję kupujących. Po spadkach lub konsolidacji sygnalizuje początek "
     u"trendu wzrostowego."},
    {u"threeBlackCrows", u"Three Black Crows", u"Trzy czarne kruki", Direction::bearish,
     u"Three long bearish candles in a row, each opening within the previous body and closing at a new low. "
     u"Shows steady, strong selling pressure. After a rise or a consolidation it signals the start of a "
     u"downtrend.",
     u"Trzy długie świece spadkowe z rzędu, każda otwiera się w korpusie poprzedniej i zamyka na nowym dołku. "
     u"Pokazuje stałą, silną presję sprzedających. Po wzrostach lub konsolidacji sygnalizuje początek trendu "
     u"spadkowego."},
    {u"tweezerTop", u"Tweezer Top", u"Szczypce na szczycie", Direction::bearish,
     u"Two candles with their highs at practically the same level, usually a bullish one followed by a bearish "
     u"one. Price was rejected twice at the same height - a sign of strong resistance. After an uptrend it "
     u"signals a possible reversal downward.",
     u"Dwie świece ze szczytami praktycznie na tym samym poziomie, zwykle wzrostowa, a po niej spadkowa. Cena "
     u"została dwukrotnie odrzucona na tej samej wysokości - to znak silnego oporu. Po trendzie wzrostowym "
     u"sygnalizuje możliwe odwrócenie w dół."},
    {u"tweezerBottom", u"Tweezer Bottom", u"Szczypce na dnie", Direction::bullish,
     u"Two candles with their lows at practically the same level, usually a bearish one followed by a bullish "
     u"one. Price was rejected twice at the same depth - a sign of strong support. After a downtrend it signals "
     u"a possible reversal upward.",
     u"Dwie świece z dołkami praktycznie na tym samym poziomie, zwykle spadkowa, a po niej wzrostowa. Cena "
     u"została dwukrotnie odrzucona na tej samej głębokości - to znak silnego wsparcia. Po trendzie spadkowym "
     u"sygnalizuje możliwe odwrócenie w górę."},
    {u"piercingLine", u"Piercing Line", u"Linia przebijająca", Direction::bullish,
     u"Two-candle formation after a decline: a long bearish candle, then a bullish candle that opens lower but "
     u"closes above the middle of the previous body. Buyers firmly reject the lower prices. The deeper the close "
     u"reaches into the first candle, the stronger the signal.",
     u"Formacja dwóch świec po spadkach: długa świeca spadkowa, a po niej świeca wzrostowa, która otwiera się "
     u"niżej, ale zamyka powyżej połowy poprzedniego korpusu. Kupujący zdecydowanie odrzucają niższe ceny. Im "
     u"głębiej zamknięcie wchodzi w pierwszą świecę, tym silniejszy sygnał."},
    {u"darkCloudCover", u"Dark Cloud Cover", u"Ciemna chmura", Direction::bearish,
     u"Two-candle formation after a rise: a long bullish candle, then a bearish candle that opens higher but "
     u"closes below the middle of the previous body. Sellers firmly reject the higher prices. The deeper the "
     u"close reaches into the first candle, the stronger the signal.",
     u"Formacja dwóch świec po wzrostach: długa świeca wzrostowa, a po niej świeca spadkowa, która otwiera się "
     u"wyżej, ale zamyka poniżej połowy poprzedniego korpusu. Sprzedający zdecydowanie odrzucają wyższe ceny. Im "
     u"głębiej zamknięcie wchodzi w pierwszą świecę, tym silniejszy sygnał."},
    {u"cupAndHandle", u"Cup and Handle", u"Filiżanka z uchwytem", Direction::bullish,
     u"Bullish continuation formation: a rounded, U-shaped bottom (the cup) followed by a short, shallow "
     u"pullback (the handle). A medium-term formation lasting from 7 to 65 weeks. A break above the rim of the "
     u"cup after the handle signals a further rise.",
     u"Bycza formacja kontynuacji: zaokrąglone dno w kształcie litery U (filiżanka), a po nim krótka, płytka "
     u"korekta (uchwyt). Formacja średnioterminowa, trwająca od 7 do 65 tygodni. Wybicie ponad krawędź filiżanki "
     u"po uchwycie sygnalizuje dalsze wzrosty."},
    {u"inverseCupAndHandle", u"Inverse Cup and Handle", u"Odwrócona filiżanka", Direction::bearish,
     u"Mirror image of the cup and handle: a rounded top shaped like an upside-down U, followed by a short, "
     u"shallow rebound (the handle). Buyers run out of strength at the top. A break below the base of the "
     u"formation after the handle signals a further decline.",
     u"Lustrzane odbicie filiżanki z uchwytem: zaokrąglony szczyt w kształcie odwróconej litery U, a po nim "
     u"krótkie, płytkie odbicie (uchwyt). Kupującym brakuje sił na szczycie. Przełamanie podstawy formacji po "
     u"uchwycie sygnalizuje dalsze spadki."},
    {u"ascendingChannel", u"Ascending Channel", u"Kanał rosnący", Direction::bullish,
     u"Price moves between two parallel rising lines: the lower one is support, the upper one resistance. "
     u"Successive highs and lows are higher - an orderly uptrend. Bounces off the lower line are buying "
     u"opportunities; a break below it warns of the end of the trend.",
     u"Cena porusza się między dwiema równoległymi rosnącymi liniami: dolna to wsparcie, górna to opór. Kolejne "
     u"szczyty i dołki są coraz wyżej - to uporządkowany trend wzrostowy. Odbicia od dolnej linii to okazje do "
     u"kupna; jej przełamanie ostrzega przed końcem trendu."},
    {u"descendingChannel", u"Descending Channel", u"Kanał opadający", Direction::bearish,
     u"Price moves between two parallel falling lines: the upper one is resistance, the lower one support. "
     u"Successive highs and lows are lower - an orderly downtrend. Rejections at the upper line are selling "
     u"opportunities; a break above it warns of the end of the trend.",
     u"Cena porusza się między dwiema równoległymi opadającymi liniami: górna to opór, dolna to wsparcie. Kolejne "
     u"szczyty i dołki są coraz niżej - to uporządkowany trend spadkowy. Odrzucenia przy górnej linii to okazje "
     u"do sprzedaży; jej przełamanie ostrzega przed końcem trendu."},
    {u"abcd", u"ABCD Pattern", u"Formacja ABCD", Direction::neutral,
     u"The simplest harmonic formation, made of four points A, B, C and D. BC is a 61.8%-78.6% correction of AB, "
     u"and CD is equal in length to AB. Point D is the potential reversal zone.",
     u"Najprostsza formacja harmoniczna, złożona z czterech punktów A, B, C i D. BC to korekta 61.8%-78.6% "
     u"odcinka AB, a CD ma taką samą długość jak AB. Punkt D to potencjalna strefa odwrócenia."},
    {u"gartley", u"Gartley Pattern", u"Formacja Gartley", Direction::neutral,
     u"Harmonic formation with five points XABCD, discovered by H.M. Gartley in 1935. The moves between the "
     u"points keep Fibonacci proportions. Point D is the reversal zone, where a position against the last move "
     u"is considered.",
     u"Formacja harmoniczna z pięcioma punktami XABCD, odkryta przez H.M. Gartleya w 1935 roku. Ruchy między "
     u"punktami zachowują proporcje Fibonacciego. Punkt D to strefa odwrócenia, w której rozważa się pozycję "
     u"przeciwną do ostatniego ruchu."},
    {u"butterfly", u"Butterfly Pattern", u"Formacja Motyl", Direction::neutral,
     u"Butterfly formation - harmonic formation with five points XABCD in which point D falls beyond point X. "
     u"The last move CD extends past the start of the formation. The reversal zone at D often appears at new "
     u"price extremes.",
     u"Formacja Motyl - formacja harmoniczna z pięcioma punktami XABCD, w której punkt D wypada poza punktem X. "
     u"Ostatni ruch CD wychodzi poza początek formacji. Strefa odwrócenia w D często pojawia się przy nowych "
     u"ekstremach ceny."},
    {u"bat", u"Bat Pattern", u"Formacja Nietoperz", Direction::neutral,
     u"Bat formation - harmonic formation with precise proportions: AB retraces 38.2%-50% of XA, BC retraces "
     u"38.2%-88.6% of AB, and point D lies at 88.6% of XA. This deep point D is the reversal zone.",
     u"Formacja Nietoperz - formacja harmoniczna o precyzyjnych proporcjach: AB cofa 38.2%-50% ruchu XA, BC "
     u"cofa 38.2%-88.6% ruchu AB, a punkt D leży na 88.6% XA. Ten głęboki punkt D to strefa odwrócenia."},
    {u"crab", u"Crab Pattern", u"Formacja Krab", Direction::neutral,
     u"Crab formation - most extended harmonic formation. Point D falls at 161.8% of XA. Offers greatest profit "
     u"potential among harmonic formations, but requires precise entry.",
     u"Formacja Krab - najbardziej rozciągnięta formacja harmoniczna. Punkt D wypada na 161.8% XA. Daje "
     u"największy potencjał zysku spośród formacji harmonicznych, ale wymaga precyzyjnego wejścia."},
}};

const PatternRow &rowOf(ChartPatternType type) {
    return patterns[size_t(type)];
}

} // namespace

const std::array<ChartPatternType, chartPatternTypeCount> &allChartPatternTypes() {
    static const auto all = [] {
        std::array<ChartPatternType, chartPatternTypeCount> values{};
        for (int i = 0; i < chartPatternTypeCount; ++i)
            values[size_t(i)] = ChartPatternType(i);
        return values;
    }();
    return all;
}

QString toString(ChartPatternType type) {
    return u"ChartPatternType." + QString::fromUtf16(rowOf(type).value);
}

QString getDisplayName(ChartPatternType type, const QString &languageCode) {
    const PatternRow &row = rowOf(type);
    return QString::fromUtf16(isEnglish(languageCode) ? row.nameEn : row.namePl);
}

QString getDescription(ChartPatternType type, const QString &languageCode) {
    const PatternRow &row = rowOf(type);
    return QString::fromUtf16(isEnglish(languageCode) ? row.descriptionEn : row.descriptionPl);
}

bool isBearish(ChartPatternType type) {
    return rowOf(type).direction == Direction::bearish;
}

bool isBullish(ChartPatternType type) {
    return rowOf(type).direction == Direction::bullish;
}

QString ChartPatternQuiz::getHintForLocale(const QString &languageCode) const {
    return isEnglish(languageCode) && !hintEn.isEmpty() ? hintEn : hint;
}

} // namespace chart_quiz
