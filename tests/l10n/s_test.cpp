#include "l10n/s.h"

#include "test_support.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using Text = std::function<QString(const S &)>;

struct NamedText {
    const char *name;
    Text text;
};

const S &polish() {
    return lookupS(QLocale(QLocale::Polish));
}

const S &english() {
    return lookupS(QLocale(QLocale::English));
}

} // namespace

TEST(StringTables, AScreenGetsTheTableOfItsLocale) {
    const struct {
        const char *locale;
        bool polish;
    } cases[] = {{"pl_PL", true}, {"pl", true}, {"en_US", false}, {"en_GB", false}, {"de_DE", false}, {"C", false}};
    for (const auto &c : cases) {
        QWidget screen;
        screen.setLocale(QLocale(c.locale));
        EXPECT_EQ(S::of(&screen).isPolish(), c.polish) << c.locale;
    }
}

TEST(StringTables, WidgetsBelowTheRootFollowTheLocaleSetOnIt) {
    QWidget root;
    auto *screen = new QWidget(&root);
    auto *field = new QWidget(screen);
    root.setLocale(QLocale("pl_PL"));
    auto *pushedLater = new QWidget(screen);
    EXPECT_TRUE(S::of(field).isPolish());
    EXPECT_TRUE(S::of(pushedLater).isPolish());

    root.setLocale(QLocale("en_US"));
    EXPECT_FALSE(S::of(field).isPolish());
    EXPECT_EQ(&S::of(field), &S::of(&root)) << "one table per language";
}

TEST(StringTables, WithoutAWidgetTheDefaultLocaleDecides) {
    const QLocale previous;
    QLocale::setDefault(QLocale("pl_PL"));
    EXPECT_TRUE(S::of(nullptr).isPolish());
    QLocale::setDefault(QLocale("en_US"));
    EXPECT_FALSE(S::of(nullptr).isPolish());
    QLocale::setDefault(previous);
}

TEST(StringTables, ALanguageCodeChoosesTheTable) {
    EXPECT_TRUE(S::forLanguage(u"pl").isPolish());
    EXPECT_TRUE(S::forLanguage(u"PL").isPolish());
    EXPECT_FALSE(S::forLanguage(u"en").isPolish());
    EXPECT_FALSE(S::forLanguage(u"de").isPolish());
    EXPECT_FALSE(S::forLanguage(u"").isPolish());
}

TEST(StringTables, OnlyEnglishAndPolishAreSupported) {
    for (const char *name : {"pl", "pl_PL", "en", "en_US", "en_GB"}) {
        EXPECT_TRUE(S::isSupported(QLocale(name))) << name;
        EXPECT_EQ(lookupS(QLocale(name)).isPolish(), QLocale(name).language() == QLocale::Polish) << name;
    }
    for (const char *name : {"de", "fr_FR", "C"})
        EXPECT_FALSE(S::isSupported(QLocale(name))) << name;
}

TEST(StringTables, LookingUpAnUnsupportedLocaleFails) {
    try {
        lookupS(QLocale("de"));
        FAIL() << "German has no table";
    } catch (const std::invalid_argument &e) {
        EXPECT_NE(std::string(e.what()).find("unsupported locale"), std::string::npos) << e.what();
    }
}

TEST(StringTables, TranslatedTextsDifferBetweenTheTables) {
    const NamedText texts[] = {
        {"error",
         [](const S &s) {
             return s.error();
         }},
        {"logIn",
         [](const S &s) {
             return s.logIn();
         }},
        {"enterValidEmailAddress",
         [](const S &s) {
             return s.enterValidEmailAddress();
         }},
        {"newAppVersionIsAvailable",
         [](const S &s) {
             return s.newAppVersionIsAvailable(QStringLiteral("1.4.2"));
         }},
        {"checkingAccountStatus",
         [](const S &s) {
             return s.checkingAccountStatus();
         }},
        {"signalsView",
         [](const S &s) {
             return s.signalsView();
         }},
        {"letsGo",
         [](const S &s) {
             return s.letsGo();
         }},
        {"equalToForecast",
         [](const S &s) {
             return s.equalToForecast();
         }},
        {"totalUsers",
         [](const S &s) {
             return s.totalUsers(42);
         }},
        {"userTitleNovice",
         [](const S &s) {
             return s.userTitleNovice();
         }},
    };
    for (const NamedText &t : texts) {
        const QString pl = t.text(polish());
        const QString en = t.text(english());
        EXPECT_FALSE(pl.isEmpty()) << t.name;
        EXPECT_FALSE(en.isEmpty()) << t.name;
        EXPECT_NE(pl, en) << t.name;
    }
}

TEST(StringTables, LanguageIndependentTextsReadTheSameInBoth) {
    const NamedText texts[] = {
        {"privacyPolicy",
         [](const S &s) {
             return s.privacyPolicy();
         }},
        {"termsOfUse",
         [](const S &s) {
             return s.termsOfUse();
         }},
        {"emailRequiredLabel",
         [](const S &s) {
             return s.emailRequiredLabel();
         }},
        {"dashboardView",
         [](const S &s) {
             return s.dashboardView();
         }},
        {"phaseSession",
         [](const S &s) {
             return s.phaseSession();
         }},
        {"legalWarningNoLiability",
         [](const S &s) {
             return s.legalWarningNoLiability();
         }},
    };
    for (const NamedText &t : texts) {
        EXPECT_FALSE(t.text(polish()).isEmpty()) << t.name;
        EXPECT_EQ(t.text(polish()), t.text(english())) << t.name;
    }
}

TEST(StringTables, TextsWithValuesPlaceThemAsTheScreensShowThem) {
    const struct {
        const char *name;
        Text text;
        const char *pl;
        const char *en;
    } cases[] = {
        {"viewAllEvents", [](const S &s) { return s.viewAllEvents(8); }, "Zobacz wszystkie (8)", "View all 8 events"},
        {"entryCount one", [](const S &s) { return s.entryCount(1); }, "1 wpis", "1 entry"},
        {"entryCount many", [](const S &s) { return s.entryCount(3); }, "3 wpisy", "3 entries"},
        {"levelBadge", [](const S &s) { return s.levelBadge(0); }, "Poz. 0", "Lvl 0"},
        {"verificationCodeSentTo",
         [](const S &s) { return s.verificationCodeSentTo(QStringLiteral("ala@example.com")); },
         "Wysłaliśmy kod weryfikacyjny na adres:\nala@example.com", "We sent a verification code to:\nala@example.com"},
        {"passwordChangeError", [](const S &s) { return s.passwordChangeError(QStringLiteral("Not logged in.")); },
         "Błąd zmiany hasła: Not logged in.", "Password change error: Not logged in."},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.text(polish()), QString::fromUtf8(c.pl)) << c.name;
        EXPECT_EQ(c.text(english()), QString::fromUtf8(c.en)) << c.name;
    }
}
