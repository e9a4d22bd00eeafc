#include "features/traders/mock_trader_repository.h"

#include "features/traders/trader_hub_config.h"

#include <algorithm>

TraderNotFound::TraderNotFound(const QString &id)
    : std::runtime_error("No trader with id " + id.toStdString()) {}

namespace {

// The photo-sharing profiles are deployment settings; the AI persona shares the first trader's.
QString velkoProfileLink() {
    return TraderHubConfig::velko().instagramUrl;
}

QString brastowProfileLink() {
    return TraderHubConfig::brastow().instagramUrl;
}

QList<TraderProfile> builtInTraders() {
    return {
        TraderProfile{
            .id = QStringLiteral("trader_velko"),
            .displayName = QStringLiteral("Velko Dorvik"),
            .handle = QStringLiteral("Velkofxor"),
            .profileLink = velkoProfileLink(),
            .bio = QStringLiteral("CEO ORVANTA. Trader, analityk."),
            .howToMarkdown = QString::fromUtf8(R"(## Jak handlować moimi sygnałami

### Zasady zarządzania ryzykiem
- **Zarządzanie ryzykiem**: 1R na każdy sygnał
- **Stop Loss**: Zawsze ustawiaj SL zgodnie z opisem sygnału
- **Take Profit**: TP w opisie sygnału
- **Pozycja**: Maksymalnie 2-3% kapitału na sygnał

### Warunki wejścia
- Sprawdź warunki wejścia w opisie sygnału
- Potwierdź sygnał na wykresie
- Nie wchodź jeśli warunki nie są spełnione

### Zarządzanie pozycją
- Monitoruj pozycję regularnie
- Aktualizuj SL w miarę rozwoju ceny
- Nie dodawaj do przegranej pozycji)"),
            .howToMarkdownEn = std::nullopt,
            .isActive = true,
        },
        TraderProfile{
            .id = QStringLiteral("trader_pemrin"),
            .displayName = QStringLiteral("Brastow"),
            .handle = QStringLiteral("Brastow"),
            .profileLink = brastowProfileLink(),
            .bio = QString::fromUtf8(R"(Brastow – Profesjonalny trader z ponad 4-letnim doświadczeniem na rynkach finansowych. Specjalizuje się w handlu złotem (XAUUSD), wykorzystując zaawansowane techniki analizy technicznej i fundamentalnej.

Jego podejście do tradingu opiera się na precyzyjnym zarządzaniu ryzykiem i konsekwentnym stosowaniu sprawdzonych strategii. Dzięki głębokiej wiedzy o rynkach i umiejętności czytania między wierszami, potrafi identyfikować kluczowe strefy wejścia i wyjścia z pozycji.

Brastow to trader, który nie boi się mówić prawdy o rynkach – jego analizy są szczere, bezpośrednie i oparte na rzeczywistych doświadczeniach. Dzieli się swoją wiedzą w sposób przystępny, pomagając innym traderom rozwijać swoje umiejętności i unikać typowych błędów.)"),
            .howToMarkdown = QString::fromUtf8(R"(## Jak rozgrywam?

Poniższe dwa przykłady są oparte na ostatnich moich dwóch propozycjach. BUY/SELL
Jest to dokładny opis, jak rozumieć każdą Strefę, w których się poruszam podczas rozgrywania tego, co udostępniam.

![Instrukcja 1](assets/images/instrukcja1.png)

![Instrukcja 2](assets/images/instrukcja2.png)

### Zarządzanie kapitałem

Jeśli posiadam kapitał 250$
W strefie odpalam maksymalnie 3/4 pozycje (0.02) lota.
Gdy cena wychodzi poza strefę (Entry) dorzucam pozycję dalej co o 0.5$ bądź co 1$ (na wykresie), ale te pozycje, które są poza strefą, muszą być (0.03) (0.04) lota.

Jeśli mój kapitał progresywnie się zwiększa, progresywnie zwiększam lot, zachowując odpowiednie ryzyko.

### Ważne zasady

Mam nadzieję, że to większości z was teraz rozjaśni.
Jak macie małe depozyty, to nie ryzykujcie (0.10) lota od góry, bo spalicie sobie konta.
Jak widzicie u siebie serię samych trafnych analiz, to nie zwiększajcie lota.
Poczekajcie, aż kapitał sam się zbuduje.

### Psychologia handlu

Wyłączam emocje.
Mam chłodną głowę.
Jestem konsekwentny.
Świadomie podejmuję decyzje.
Przeczytaj punkt pierwszy.

A Ciebie proszę bardzo – przeczytaj to kilkaset razy, aż zrozumiesz. Na swój sposób.
To jest naprawdę łatwe.
Podejdź do tego bez emocji, na chłodno.)"),
            .howToMarkdownEn = QString::fromUtf8(R"(## How do I trade?

The following two examples are based on my two most recent proposals. BUY/SELL
This is a detailed description of how to understand each Zone that I operate in when playing out what I share.

![Instruction 1](assets/images/instrukcja1.png)

![Instruction 2](assets/images/instrukcja2.png)

### Capital management

If I have $250 in capital,
in the zone I open a maximum of 3/4 positions at 0.02 lots.
When price moves outside the zone (Entry), I add positions further at every $0.50 or $1 (on the chart), but positions outside the zone must be at 0.03–0.04 lots.

As my capital grows progressively, I progressively increase the lot size while maintaining proper risk.

### Important rules

I hope this clears things up for most of you.
If you have small deposits, don't risk 0.10 lots right away – you'll burn through your accounts.
If you see a streak of successful analyses, don't increase lot sizes.
Wait for the capital to build up on its own.

### Trading psychology

I turn off emotions.
I keep a cool head.
I stay consistent.
I make decisions consciously.
Re-read point one.

And please – read this hundreds of times until you understand it. In your own way.
It really is that simple.
Approach it without emotions, calmly.)"),
            .isActive = true,
        },
        TraderProfile{
            .id = QStringLiteral("trader_ai"),
            .displayName = QStringLiteral("Orvanta AI"),
            .handle = QStringLiteral("OrvantaAI"),
            .profileLink = velkoProfileLink(),
            .bio = QString::fromUtf8(R"(Sztuczna inteligencja Orvanta – generuje sygnały tradingowe na podstawie zaawansowanej analizy technicznej i danych makroekonomicznych.)"),
            .howToMarkdown = std::nullopt,
            .howToMarkdownEn = std::nullopt,
            .isActive = true,
        },
    };
}

} // namespace

MockTraderRepository::MockTraderRepository() : traders_(builtInTraders()) {}

QCoro::Task<QList<TraderProfile>> MockTraderRepository::listTraders() const {
    QList<TraderProfile> active;
    std::copy_if(traders_.cbegin(), traders_.cend(), std::back_inserter(active),
                 [](const TraderProfile &t) { return t.isActive; });
    co_return active;
}

QCoro::Task<TraderProfile> MockTraderRepository::getTrader(QString id) const {
    const auto it = std::find_if(traders_.cbegin(), traders_.cend(), [&](const TraderProfile &t) { return t.id == id; });
    if (it == traders_.cend())
        throw TraderNotFound(id);
    co_return *it;
}

QCoro::Task<QList<TraderSignal>> MockTraderRepository::listSignals(TraderSignalStatus status, QString traderId) const {
    QList<TraderSignal> matching;
    std::copy_if(signals_.cbegin(), signals_.cend(), std::back_inserter(matching),
                 [&](const TraderSignal &s) { return s.status == status && s.traderId == traderId; });
    co_return matching;
}
