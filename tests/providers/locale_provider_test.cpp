#include "providers/locale_provider.h"

#include "core/preferences.h"
#include "l10n/s.h"
#include "services/push_token_service.h"

#include "test_support.h"

#include <QTemporaryFile>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

using testing_support::LogCapture;
using testing_support::runTask;

namespace {

class LocaleProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        provider.addListener([this] { ++notifications; });
    }

    Preferences &prefs() { return Preferences::instance(); }
    std::optional<QString> stored() { return prefs().getString(LocaleProvider::storageKey); }

    // Whether a screen of the app, given the system locale, shows Polish texts.
    bool runsInPolish(const QLocale &system) {
        QWidget root;
        root.setLocale(LocaleProvider::resolveLocale(provider.locale(), system));
        return S::of(&root).isPolish();
    }

    // Points the store at a folder that cannot hold it, so every read and write fails.
    void breakTheStore() {
        ASSERT_TRUE(blocker.open());
        Preferences::useDirectory(blocker.fileName() + QStringLiteral("/prefs"));
        ASSERT_FALSE(prefs().isOpen());
    }

    testing_support::TemporaryPreferences temp;
    QTemporaryFile blocker;
    LocaleProvider provider;
    int notifications = 0;
};

} // namespace

TEST(LocaleResolution, ChoiceFirstThenThePolishSystemElseEnglish) {
    const struct {
        const char *name;
        std::optional<QLocale> chosen;
        std::optional<QLocale> system;
        QLocale::Language expected;
    } cases[] = {
        {"no choice, Polish system", std::nullopt, QLocale("pl_PL"), QLocale::Polish},
        {"no choice, German system", std::nullopt, QLocale("de_DE"), QLocale::English},
        {"no choice, British system", std::nullopt, QLocale("en_GB"), QLocale::English},
        {"no choice, no system locale", std::nullopt, std::nullopt, QLocale::English},
        {"saved Polish, German system", QLocale("pl"), QLocale("de_DE"), QLocale::Polish},
        {"saved English, Polish system", QLocale("en"), QLocale("pl_PL"), QLocale::English},
    };
    for (const auto &c : cases) {
        const QLocale resolved = LocaleProvider::resolveLocale(c.chosen, c.system);
        EXPECT_EQ(resolved.language(), c.expected) << c.name;
        EXPECT_TRUE(S::isSupported(resolved)) << c.name;
    }
}

TEST_F(LocaleProviderTest, SavedEnglishOnAPolishSystemRunsInEnglish) {
    prefs().setString(LocaleProvider::storageKey, QStringLiteral("en"));
    LogCapture log;
    runTask(provider.init());
    EXPECT_FALSE(runsInPolish(QLocale("pl_PL")));
    EXPECT_EQ(provider.displayLanguage(), "English");
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("[LocaleProvider] ✅ Loaded locale: en")));
}

TEST_F(LocaleProviderTest, WithoutASavedChoiceTheSystemLanguageIsFollowed) {
    LogCapture log;
    runTask(provider.init());
    EXPECT_FALSE(provider.languageCode().has_value());
    EXPECT_EQ(provider.displayLanguage(), "System");
    EXPECT_TRUE(runsInPolish(QLocale("pl_PL")));
    EXPECT_FALSE(runsInPolish(QLocale("de_DE")));
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(log.lines(),
              (QStringList{"[LocaleProvider] 🚀 init() called", "[LocaleProvider] 📖 Saved locale from prefs: null",
                           "[LocaleProvider] ℹ️ No saved locale, using system"}));
}

TEST_F(LocaleProviderTest, DisplayLanguageNamesTheSavedChoice) {
    const struct {
        const char *saved;
        const char *shown;
    } cases[] = {{"pl", "Polski"}, {"en", "English"}, {"de", "DE"}};
    for (const auto &c : cases) {
        prefs().setString(LocaleProvider::storageKey, QString::fromUtf8(c.saved));
        LocaleProvider fresh;
        runTask(fresh.init());
        EXPECT_EQ(fresh.displayLanguage(), QString::fromUtf8(c.shown)) << c.saved;
    }
}

TEST_F(LocaleProviderTest, FirstChoiceOfPolishOnAPolishSystemStoresAndNotifies) {
    runTask(provider.init());
    ASSERT_TRUE(runsInPolish(QLocale("pl_PL")));
    notifications = 0;
    LogCapture log;

    runTask(provider.setLocale(QLocale("pl_PL")));

    EXPECT_EQ(stored(), "pl");
    EXPECT_EQ(notifications, 1) << "notifies although the visible language stays Polish";
    EXPECT_TRUE(runsInPolish(QLocale("pl_PL")));
    EXPECT_EQ(
        log.lines(),
        (QStringList{"[LocaleProvider] 🌍 setLocale called with: pl", "[LocaleProvider] 🌍 Current locale: null",
                     "[LocaleProvider] ✅ Locale saved to prefs: pl", "[LocaleProvider] 🔄 Calling notifyListeners...",
                     "[LocaleProvider] ✅ notifyListeners called"}));
}

TEST_F(LocaleProviderTest, ChoosingTheSameLanguageAgainNeitherStoresNorNotifies) {
    runTask(provider.setLocale(QLocale("pl")));
    prefs().remove(LocaleProvider::storageKey);
    notifications = 0;
    LogCapture log;

    runTask(provider.setLocale(QLocale("pl_PL")));

    EXPECT_FALSE(stored().has_value());
    EXPECT_EQ(notifications, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("[LocaleProvider] ⚠️ Same locale, skipping")));
}

TEST_F(LocaleProviderTest, WithoutPushRegistrationAChoiceIsStillStoredAndNotified) {
    ASSERT_FALSE(PushTokenService::instance().isInitialized());
    LogCapture log;

    runTask(provider.setLocale(QLocale("en_GB")));

    EXPECT_EQ(stored(), "en");
    EXPECT_EQ(notifications, 1);
    EXPECT_FALSE(log.contains(QStringLiteral("[PUSH]")));
    EXPECT_FALSE(log.contains(QStringLiteral("Push token language")));
}

TEST_F(LocaleProviderTest, ResetToSystemForgetsTheChoice) {
    runTask(provider.setLocale(QLocale("en")));
    notifications = 0;

    runTask(provider.resetToSystem());

    EXPECT_FALSE(prefs().contains(LocaleProvider::storageKey));
    EXPECT_FALSE(provider.locale().has_value());
    EXPECT_EQ(provider.displayLanguage(), "System");
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(runsInPolish(QLocale("pl_PL")));
}

TEST_F(LocaleProviderTest, AFailedWriteKeepsTheChoiceForThisRun) {
    breakTheStore();
    LogCapture log;

    runTask(provider.setLocale(QLocale("pl")));

    EXPECT_TRUE(log.contains(QStringLiteral("[LocaleProvider] ❌ Error saving locale: ")));
    EXPECT_EQ(provider.languageCode(), "pl");
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(runsInPolish(QLocale("de_DE")));
}

TEST_F(LocaleProviderTest, AFailedLoadKeepsTheChoiceAsItWas) {
    runTask(provider.setLocale(QLocale("en")));
    notifications = 0;
    breakTheStore();
    LogCapture log;

    runTask(provider.init());

    EXPECT_TRUE(log.contains(QStringLiteral("[LocaleProvider] ❌ Error loading locale: ")));
    EXPECT_EQ(provider.languageCode(), "en");
    EXPECT_EQ(notifications, 0);
}

TEST(LocaleProviderLanguage, EffectiveCodeIsPolishOnlyForAPolishLocale) {
    const struct {
        const char *locale;
        const char *code;
    } cases[] = {{"pl_PL", "pl"}, {"pl", "pl"}, {"en_US", "en"}, {"de_DE", "en"}};
    for (const auto &c : cases) {
        QWidget screen;
        screen.setLocale(QLocale(c.locale));
        EXPECT_EQ(LocaleProvider::effectiveLanguageCode(&screen), QString::fromUtf8(c.code)) << c.locale;
    }
}
