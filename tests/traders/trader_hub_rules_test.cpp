// The trader hubs' rules that need no screen: the hub's initials, the strategy and label helpers,
// what the profile card shows for each answer of the profile read, and where a how-to picture comes
// from.

#include "features/traders/hubs/trader_how_to_view.h"
#include "features/traders/hubs/trader_hub_parts.h"

#include "core/app_paths.h"

#include "test_support.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace trader_hubs;
using social::UserProfile;

TEST(TraderHubRules, InitialsCountUserPerceivedCharactersOfTheFirstAndLastWord) {
    const struct {
        const char *name;
        const char *initials;
    } cases[] = {
        {"gold bull trader", "GT"},
        {"velko", "V"},
        {"", "U"},
        {"  \t ", "U"},
        {"  anna   maria ", "AM"},
        {"łukasz żak", "ŁŻ"},
        // A letter with a combining accent and an emoji with its skin tone stay whole.
        {"e\u0301mile zola", "E\u0301Z"},
        {"👍🏽 trader", "👍🏽T"},
        {"🇵🇱", "🇵🇱"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hubInitials(QString::fromUtf8(c.name)), QString::fromUtf8(c.initials)) << c.name;
}

TEST(TraderHubRules, StrategiesTranslateOnlyTheirOwnExactText) {
    const std::optional<QString> none;
    const struct {
        std::optional<QString> strategy;
        const char *velkoPl, *velkoEn, *brastowPl, *brastowEn;
    } cases[] = {
        {none, "", "", "", ""},
        {QString(), "", "", "", ""},
        {"Price Action + Opcje/Futures", "Price Action + Opcje/Futures", "Price Action + Options/Futures",
         "Price Action + Opcje/Futures", "Price Action + Opcje/Futures"},
        {"Tajne przez Poufne", "Tajne przez Poufne", "Tajne przez Poufne", "Tajne przez Poufne", "Top Secret"},
        {"tajne przez poufne", "tajne przez poufne", "tajne przez poufne", "tajne przez poufne", "tajne przez poufne"},
        {"Swing na H4", "Swing na H4", "Swing na H4", "Swing na H4", "Swing na H4"},
    };
    for (const auto &c : cases) {
        const std::string label = c.strategy ? c.strategy->toStdString() : "(none)";
        EXPECT_EQ(localizedStrategy(true, c.strategy), QString::fromUtf8(c.velkoPl)) << label;
        EXPECT_EQ(localizedStrategy(false, c.strategy), QString::fromUtf8(c.velkoEn)) << label;
        EXPECT_EQ(brastowLocalizedStrategy(true, c.strategy), QString::fromUtf8(c.brastowPl)) << label;
        EXPECT_EQ(brastowLocalizedStrategy(false, c.strategy), QString::fromUtf8(c.brastowEn)) << label;
    }
}

namespace {

UserProfile profile(std::optional<QString> nickname, std::optional<QString> bio = std::nullopt,
                    QStringList instruments = {}, QStringList sessions = {},
                    std::optional<QString> strategy = std::nullopt) {
    UserProfile p;
    p.userId = QStringLiteral("7e1c0000-0000-4000-8000-00000000d003");
    p.nickname = std::move(nickname);
    p.bio = std::move(bio);
    p.instruments = std::move(instruments);
    p.sessions = std::move(sessions);
    p.strategy = std::move(strategy);
    return p;
}

} // namespace

TEST(TraderHubRules, TheProfileCardFallsBackPerHub) {
    const std::optional<UserProfile> missing;
    const struct {
        const char *label;
        ProfileCardKind kind;
        std::optional<UserProfile> profile;
        bool polish;
        const char *name;
        std::optional<QString> handle;
        const char *initials;
        std::optional<QString> bio;
    } cases[] = {
        {"velko, no profile", ProfileCardKind::Velko, missing, true, "Velko", "@velkofxor", "V", std::nullopt},
        {"velko, nickname", ProfileCardKind::Velko, profile("gold bull trader"), false, "gold bull trader",
         "@gold bull trader", "GT", std::nullopt},
        {"velko, blank nickname", ProfileCardKind::Velko, profile("   "), true, "   ", "@   ", "U", std::nullopt},
        {"velko, empty nickname and bio", ProfileCardKind::Velko, profile(QString(), QString()), true, "Velko",
         "@velkofxor", "V", std::nullopt},
        {"brastow, no profile", ProfileCardKind::Brastow, missing, false, "Brastow", std::nullopt, "B", std::nullopt},
        {"brastow, Polish bio in Polish", ProfileCardKind::Brastow, profile("BrastowFX", "Złoto i cierpliwość."), true,
         "Brastow", "@BrastowFX", "B", "Złoto i cierpliwość."},
        {"brastow, Polish bio in English", ProfileCardKind::Brastow, profile(QString(), "Złoto i cierpliwość."), false,
         "Brastow", std::nullopt, "B",
         "My passion is proclaiming good, I am not afraid to tell the truth, because I know that lies destroy "
         "themselves - Brastow"},
        {"brastow, empty bio in English", ProfileCardKind::Brastow, profile(QString(), QString()), false, "Brastow",
         std::nullopt, "B", std::nullopt},
        {"generic", ProfileCardKind::Generic, profile("OrvantaBot"), true, "Orvanta AI", "@OrvantaBot", "OA",
         std::nullopt},
    };
    for (const auto &c : cases) {
        const ProfileCardContent shown = profileCardContent(c.kind, c.profile, c.polish, QStringLiteral("Orvanta AI"));
        EXPECT_EQ(shown.name, QString::fromUtf8(c.name)) << c.label;
        EXPECT_EQ(shown.handle, c.handle) << c.label;
        EXPECT_EQ(shown.initials, QString::fromUtf8(c.initials)) << c.label;
        EXPECT_EQ(shown.bio, c.bio) << c.label;
        EXPECT_TRUE(shown.instruments.isEmpty() && shown.sessions.isEmpty() && !shown.strategy) << c.label;
    }
}

TEST(TraderHubRules, ChipsAreLabelledInTheInHouseHubsAndStoredInTheGenericOne) {
    const UserProfile p = profile("VelkoFXOR", std::nullopt, {"Indeksy", "Forex", "Opcje"},
                                  {"Londyn", "Nowy Jork", "Sydney"}, "Price Action + Opcje/Futures");
    const ProfileCardContent english = profileCardContent(ProfileCardKind::Velko, p, false);
    EXPECT_EQ(english.instruments, (QStringList{"Indices", "Forex", "Opcje"}));
    EXPECT_EQ(english.sessions, (QStringList{"London", "New York", "Sydney"}));
    EXPECT_EQ(english.strategy, QStringLiteral("Price Action + Options/Futures"));
    const ProfileCardContent polish = profileCardContent(ProfileCardKind::Brastow, p, true);
    EXPECT_EQ(polish.instruments, (QStringList{"Indeksy", "Forex", "Opcje"}));
    EXPECT_EQ(polish.sessions, (QStringList{"Londyn", "Nowy Jork", "Sydney"}));
    const ProfileCardContent generic = profileCardContent(ProfileCardKind::Generic, p, false, "Brastow");
    EXPECT_EQ(generic.instruments, p.instruments);
    EXPECT_EQ(generic.sessions, p.sessions);
    EXPECT_EQ(generic.strategy, QStringLiteral("Price Action + Opcje/Futures"));
}

TEST(TraderHubRules, PicturesComeFromTheAssetsOnlyUnderAssetsAndNeverLeaveTheFolder) {
    QTemporaryDir folder;
    AppPaths::setAssetsFolder(folder.path());
    const QString root = QDir::cleanPath(folder.path());
    const struct {
        const char *address;
        PictureKind kind;
        QString file;
    } cases[] = {
        {"assets/images/instrukcja1.png", PictureKind::Asset, root + "/images/instrukcja1.png"},
        {"assets/../../etc/passwd", PictureKind::Asset, QString()},
        {"https://example.com/chart.png", PictureKind::Network, QString()},
        {"images/instrukcja1.png", PictureKind::Network, QString()},
        {"/assets/images/instrukcja1.png", PictureKind::Network, QString()},
        {"", PictureKind::Network, QString()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(pictureKind(c.address), c.kind) << c.address;
        EXPECT_EQ(assetFile(c.address), c.file) << c.address;
    }
    AppPaths::setAssetsFolder(QString());
}

TEST(TraderHubRules, TheHowToIsCutAtItsPictureReferences) {
    const QList<HowToBlock> blocks = splitHowTo(
        QStringLiteral("## Jak rozgrywam?\n\nTekst.\n\n![Instrukcja 1](assets/images/instrukcja1.png)\n\n"
                       "![web](https://example.com/a.png \"tytuł\")\n### Dalej\n![](assets/images/instrukcja2.png)"));
    QStringList seen;
    for (const HowToBlock &b : blocks)
        seen << (b.isPicture ? QString("picture " + b.text) : QString("text " + b.text.trimmed()));
    EXPECT_EQ(seen, (QStringList{"text ## Jak rozgrywam?\n\nTekst.", "picture assets/images/instrukcja1.png",
                                 "picture https://example.com/a.png", "text ### Dalej",
                                 "picture assets/images/instrukcja2.png"}));
}
