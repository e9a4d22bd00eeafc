#include "core/preferences.h"
#include "providers/timezone_provider.h"
#include "screens/timezone_settings_screen.h"
#include "services/timezone_service.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "widgets/premium_screen_header.h"

#include "test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

using testing_support::runTask;
using testing_support::waitUntil;

namespace {

class TimezoneScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        TimezoneService::resetForTesting();
        runTask(TimezoneService::initialize());
        root.resize(700, 800);
        auto *scope = new ProviderScope(&root);
        scope->provide<TimezoneProvider>([] { return std::make_unique<TimezoneProvider>(); });
        nav = new Navigator(&root);
        nav->resize(700, 800);
        nav->addRoute("/", [](const QVariant &) { return new QLabel("settings"); });
        nav->pushNamed("/");
    }
    TimezoneSettingsScreen *open(const char *language) {
        root.setLocale(QLocale(language));
        auto *screen = new TimezoneSettingsScreen;
        nav->push(screen, "/timezone");
        root.show();
        EXPECT_TRUE(waitUntil([&] { return !screen->isLoading() && !screen->shownZoneNames().isEmpty(); }));
        return screen;
    }

    testing_support::TemporaryPreferences prefs;
    QWidget root;
    Navigator *nav = nullptr;
};

} // namespace

TEST_F(TimezoneScreenTest, SearchMatchesNamesInAnyCaseAndPolishDisplayTexts) {
    TimezoneSettingsScreen *screen = open("pl");
    screen->searchField()->setText("WAR");
    EXPECT_TRUE(screen->shownZoneNames().contains("Europe/Warsaw"));
    screen->searchField()->setText("warsz");
    EXPECT_TRUE(screen->shownZoneNames().contains("Europe/Warsaw")) << "by its Polish display text";
    screen->searchField()->setText("no such zone anywhere");
    EXPECT_TRUE(screen->shownZoneNames().isEmpty());
    EXPECT_EQ(screen->visibleRowCount(), 1) << "only the device option stays";
    screen->searchField()->clear();
    EXPECT_GT(screen->shownZoneNames().size(), 17);
}

// The screen is built before it joins the Polish app; its title must follow the language too.
TEST_F(TimezoneScreenTest, TheTitleSpeaksTheAppsLanguage) {
    TimezoneSettingsScreen *screen = open("pl");
    auto *header = screen->findChild<PremiumScreenHeader *>();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->title(), "Strefa czasowa");
    testing_support::saveScreenshot(&root, "timezone_settings_pl");
    root.setLocale(QLocale("en"));
    EXPECT_EQ(header->title(), "Timezone");
}

TEST_F(TimezoneScreenTest, ChoosingAZoneSavesConfirmsAndCloses) {
    TimezoneSettingsScreen *screen = open("en");
    testing_support::saveScreenshot(&root, "timezone_settings_en");
    runTask(screen->selectTimezone(QString("Asia/Tokyo")));
    EXPECT_EQ(Preferences::instance().getString(TimezoneService::preferenceKey), QString("Asia/Tokyo"));
    ASSERT_NE(SnackBar::current(&root), nullptr);
    EXPECT_TRUE(SnackBar::current(&root)->text().startsWith("Timezone changed to: "));
    EXPECT_EQ(nav->depth(), 1);
}

TEST_F(TimezoneScreenTest, DeviceOptionRemovesTheChoiceEvenWhenNoneWasMade) {
    TimezoneSettingsScreen *screen = open("en");
    runTask(screen->selectTimezone(std::nullopt));
    EXPECT_FALSE(Preferences::instance().contains(TimezoneService::preferenceKey));
    ASSERT_NE(SnackBar::current(&root), nullptr);
    EXPECT_EQ(SnackBar::current(&root)->text(), "Using device default time zone");
    EXPECT_EQ(nav->depth(), 1);
}
