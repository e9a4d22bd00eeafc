// The two display blocks of the event detail screen: the instruments of a currency and the
// inline sentiment card, drawn offscreen in both languages.

#include "features/market/instrument_catalog.h"
#include "features/market/macro_sentiment_inline_card.h"
#include "features/market/related_instruments_section.h"

#include "test_support.h"

#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Walks the whole tree below root, since findChildren is recursive, and collects label texts in
// the order found. Root itself is not searched and hidden labels count too. Empty texts are
// dropped, so a test can compare the result with an exact list.
QStringList texts(const QWidget *root) {
    QStringList out;
    for (const QLabel *label : root->findChildren<QLabel *>())
        if (!label->text().isEmpty())
            out.append(label->text());
    return out;
}

// A dark page in one language, as a screen would hold the blocks.
std::unique_ptr<QWidget> page(const char *language) {
    auto root = std::make_unique<QWidget>();
    // Children without a locale of their own inherit this one, so setting it here decides the
    // language of each block added later.
    root->setLocale(QLocale(QString::fromLatin1(language)));
    root->setObjectName(QStringLiteral("page"));
    // The selector names this one object, so the dark background stays on the page and does not
    // spread to the blocks inside it.
    root->setStyleSheet(QStringLiteral("QWidget#page { background: #0D0D0D; }"));
    // With the width fixed, the height needed by wrapped content can be worked out. The blocks get
    // 420 - 2 * 16 = 388 pixels.
    root->setFixedWidth(420);
    auto *layout = new QVBoxLayout(root.get());
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    return root;
}

// Lays the page out once its style sheets apply, as tall as its wrapped chips and texts need (a
// window's own adjustSize would stop at the offscreen screen's height).
void layOut(QWidget *root) {
    // Showing comes first because style sheets are applied when widgets are polished, and fonts or
    // paddings set there change the measured height.
    root->show();
    testing_support::pump(20);
    // Needs a page whose layout is already filled. The height is asked for the page's own width,
    // so the resize changes the height alone.
    root->resize(root->width(), root->layout()->totalHeightForWidth(root->width()));
    testing_support::pump(20);
}

} // namespace

// Each row gives a raw code, the key it normalises to and the catalogue entry that serves it. Key
// and entry can differ: "SEK" stays "SEK" as a key but has no instruments of its own, so it is
// served by DEFAULT. Blank input already becomes DEFAULT during normalising.
TEST(InstrumentCatalog, NormalisesCurrenciesToTheirEntry) {
    struct Case {
        const char *code;
        const char *key;
        const char *entry;
    } cases[] = {
        {" usd ", "USD", "USD"},    {"All", "GLOBAL", "GLOBAL"},   {"global", "GLOBAL", "GLOBAL"},
        {"", "DEFAULT", "DEFAULT"}, {"   ", "DEFAULT", "DEFAULT"}, {"SEK", "SEK", "DEFAULT"},
        {"cny", "CNY", "CNY"},
    };
    const auto &catalog = instrumentCatalog();
    // The count includes the GLOBAL and DEFAULT entries, so a currency added to the catalogue has
    // to raise it.
    EXPECT_EQ(catalog.size(), 11);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(normalizeCurrency(QString::fromLatin1(c.code)), QString::fromLatin1(c.key));
        // Addresses are compared, not contents, so the function must return a reference into the
        // catalogue itself. The entry column must name existing keys, because the iterator from
        // constFind is dereferenced without a check.
        EXPECT_EQ(&instrumentsForCurrency(QString::fromLatin1(c.code)),
                  &*catalog.constFind(QString::fromLatin1(c.entry)));
    }
    // Copper is spelt two ways, as the catalogue has it.
    EXPECT_EQ(catalog.value("CNY").commodities, QStringList({"Copper (HG)", "Brent (Oil)"}));
    EXPECT_TRUE(catalog.value("USD").commodities.contains("HG (Copper)"));
    EXPECT_EQ(catalog.value("GLOBAL").fx.size(), 8);
    EXPECT_EQ(catalog.value("NZD").commodities.first(), "Milk Powder (proxy: futures)");
}

TEST(RelatedInstrumentsSection, ShowsTheCurrencysInstrumentsInEitherLanguage) {
    for (const char *language : {"pl", "en"}) {
        SCOPED_TRACE(language);
        auto root = page(language);
        // The untrimmed lower-case code goes straight to the widget, which shows that the section
        // normalises its currency by itself.
        auto *usd = new RelatedInstrumentsSection(QStringLiteral(" usd "));
        auto *cny = new RelatedInstrumentsSection(QStringLiteral("CNY"));
        root->layout()->addWidget(usd);
        root->layout()->addWidget(cny);
        layOut(root.get());
        const bool polish = QLatin1String(language) == QLatin1String("pl");
        // Only the dollar section is searched, so the yuan section beside it cannot satisfy these
        // checks by accident.
        const QStringList shown = texts(usd);
        EXPECT_TRUE(shown.contains(polish ? "Powiązane instrumenty" : "Related Instruments"));
        EXPECT_TRUE(shown.contains(polish ? "Pary walutowe" : "Forex Pairs"));
        EXPECT_TRUE(shown.contains(polish ? "Surowce" : "Commodities"));
        EXPECT_TRUE(shown.contains("HG (Copper)"));
        EXPECT_TRUE(shown.contains("DXY"));
        EXPECT_TRUE(texts(cny).contains("Copper (HG)"));
        // The two copper spellings belong to different entries. Finding the dollar's spelling here
        // would mean that the section had picked the wrong one.
        EXPECT_FALSE(texts(cny).contains("HG (Copper)"));
        testing_support::saveScreenshot(root.get(), QStringLiteral("market_related_instruments_") + language);
    }
}

// The rows sit on both sides of the band limits: 25 is still red and 26 orange, 74 still orange
// and 75 green. Zero must count as a reading, not as a missing value. A label without a value
// gives the grey no-data look, not the loading look.
TEST(MacroSentimentInlineCard, ColourAdviceAndBadgeFollowTheValue) {
    struct Case {
        const char *name;
        std::optional<int> value;
        std::optional<QString> label;
        std::optional<QString> updated;
        QRgb colour;
        const char *advice;
        const char *badge; // nullptr: none
    } cases[] = {
        {"zero is a reading", 0, std::nullopt, std::nullopt, 0xFFF44336, "Low fear level may signal", "0/100"},
        {"25", 25, "Extreme Fear", "2025-03-01", 0xFFF44336, "Low fear level may signal", "25/100"},
        {"26", 26, "Fear", std::nullopt, 0xFFFF9800, "Neutral market sentiment.", "26/100"},
        {"74", 74, "Greed", std::nullopt, 0xFFFF9800, "Neutral market sentiment.", "74/100"},
        {"75", 75, "Extreme Greed", QString(), 0xFF4CAF50, "High greed level signals", "75/100"},
        {"label without value", std::nullopt, "Neutral", std::nullopt, 0xFF9E9E9E,
         "No market sentiment data available.", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto root = page("en");
        auto *card = new MacroSentimentInlineCard(c.value, c.label, c.updated);
        root->layout()->addWidget(card);
        layOut(root.get());
        EXPECT_FALSE(card->isLoadingLook());
        // The colours in the table carry their alpha in the top byte, so 0xFF there also requires
        // an opaque colour.
        EXPECT_EQ(card->bandColor().rgba(), c.colour);
        EXPECT_TRUE(card->placeholderText().startsWith(QString::fromLatin1(c.advice)));
        const auto *badge = card->findChild<QLabel *>("sentimentBadge");
        // findChild returns null when there is no such label, so this compares presence with
        // presence. The text is read only if both exist.
        EXPECT_EQ(badge != nullptr, c.badge != nullptr);
        if (badge && c.badge)
            EXPECT_EQ(badge->text(), QString::fromLatin1(c.badge));
        const auto *label = card->findChild<QLabel *>("sentimentLabel");
        // Turning a missing widget into nullopt lets one comparison cover both cases: the label is
        // absent exactly when none was given, and otherwise shows the given text.
        EXPECT_EQ(label ? std::optional(label->text()) : std::nullopt, c.label);
        const auto *updated = card->findChild<QLabel *>("sentimentUpdated");
        // An empty string still counts as a given time. Row 75 therefore expects the bare
        // "Updated: ", while nullopt expects no line at all.
        EXPECT_EQ(updated ? std::optional(updated->text()) : std::nullopt,
                  c.updated ? std::optional("Updated: " + *c.updated) : std::nullopt);
        EXPECT_FALSE(texts(card).contains("Loading market sentiment..."));
    }
}

TEST(MacroSentimentInlineCard, DrawsEveryLookInBothLanguages) {
    for (const char *language : {"pl", "en"}) {
        SCOPED_TRACE(language);
        auto root = page(language);
        // Nothing at all is given here, and that alone means loading. The last card below has a
        // label but no value and so shows the no-data look instead.
        auto *loading = new MacroSentimentInlineCard(std::nullopt, std::nullopt, std::nullopt);
        root->layout()->addWidget(loading);
        root->layout()->addWidget(new MacroSentimentInlineCard(18, QStringLiteral("Ekstremalny strach"),
                                                               QStringLiteral("2025-03-01T14:05:00+00:00")));
        root->layout()->addWidget(new MacroSentimentInlineCard(52, QStringLiteral("Neutral"), std::nullopt));
        root->layout()->addWidget(new MacroSentimentInlineCard(81, std::nullopt, QString()));
        root->layout()->addWidget(new MacroSentimentInlineCard(std::nullopt, QStringLiteral("Neutral"), std::nullopt));
        layOut(root.get());
        const bool polish = QLatin1String(language) == QLatin1String("pl");
        EXPECT_TRUE(loading->isLoadingLook());
        EXPECT_EQ(loading->height(), 120);
        // The list is compared whole, so the loading card may hold no other text, such as a title
        // or a badge.
        EXPECT_EQ(texts(loading),
                  QStringList({polish ? "Ładowanie sentymentu rynkowego..." : "Loading market sentiment..."}));
        const QStringList shown = texts(root.get());
        EXPECT_TRUE(shown.contains(polish ? "Sentyment Rynkowy" : "Market Sentiment"));
        EXPECT_TRUE(
            shown.contains(polish ? "Aktualizacja: 2025-03-01T14:05:00+00:00" : "Updated: 2025-03-01T14:05:00+00:00"));
        // This bare prefix comes from the card with value 81, whose time is an empty string. The
        // list matches whole texts, so the dated line of the first reading cannot stand in for it.
        EXPECT_TRUE(shown.contains(polish ? "Aktualizacja: " : "Updated: "));
        testing_support::saveScreenshot(root.get(), QStringLiteral("market_sentiment_card_") + language);
    }
}
