#include "providers/timezone_provider.h"

#include "timezone_test_support.h"

#include <memory>

using namespace timezone_testing;
using testing_support::pump;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

using TimezoneProviderTest = TimezoneTest;

// What a listener sees at each notification: the service's zone and the stored preference.
struct Seen {
    std::optional<QString> selected;
    std::optional<QString> stored;
    bool operator==(const Seen &) const = default;
};

void PrintTo(const Seen &seen, std::ostream *os) {
    *os << '{' << seen.selected.value_or(QStringLiteral("(none)")).toStdString() << ", "
        << seen.stored.value_or(QStringLiteral("(none)")).toStdString() << '}';
}

void listen(TimezoneProvider &provider, QList<Seen> &seen) {
    provider.addListener([&seen] {
        seen.append(
            {TimezoneService::selectedTimezone(), Preferences::instance().getString(TimezoneService::preferenceKey)});
    });
}

} // namespace

TEST_F(TimezoneProviderTest, NotifiesOnceTheSavedZoneIsRead) {
    Preferences::instance().setString(TimezoneService::preferenceKey, QStringLiteral("Asia/Colombo"));
    initialize();
    Preferences::instance().setString(TimezoneService::preferenceKey, QStringLiteral("Asia/Dubai"));
    TimezoneProvider provider;
    QList<Seen> seen;
    listen(provider, seen); // attached right after creation, as the root does
    ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty(); }));
    pump(20);
    EXPECT_EQ(seen, (QList<Seen>{{QStringLiteral("Asia/Dubai"), QStringLiteral("Asia/Dubai")}}));
}

TEST_F(TimezoneProviderTest, NotifiesAfterEachChangeIsSaved) {
    TimezoneProvider provider;
    QList<Seen> seen;
    listen(provider, seen);
    ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty(); }));

    runTask(provider.setTimezone(QStringLiteral("America/Chicago")));
    runTask(provider.setTimezone(std::nullopt));
    runTask(provider.setTimezone(std::nullopt));
    EXPECT_EQ(seen, (QList<Seen>{{std::nullopt, std::nullopt},
                                 {QStringLiteral("America/Chicago"), QStringLiteral("America/Chicago")},
                                 {std::nullopt, std::nullopt},
                                 {std::nullopt, std::nullopt}}));
    EXPECT_TRUE(TimezoneService::isInitialized()) << "the first choice loads the database";
}

TEST_F(TimezoneProviderTest, ProviderGoneBeforeItsLoadEndsIsHarmless) {
    int notified = 0;
    {
        auto provider = std::make_unique<TimezoneProvider>();
        provider->addListener([&] { ++notified; });
    }
    pump(50);
    EXPECT_EQ(notified, 0);
}
