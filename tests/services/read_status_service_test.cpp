#include "services/read_status_service.h"

#include "core/preferences.h"

#include "test_support.h"

#include <gtest/gtest.h>

using testing_support::pump;
using testing_support::runTask;

namespace {

class ReadStatusTest : public ::testing::Test {
protected:
    void SetUp() override { service().resetForTesting(); }
    ReadStatusService &service() { return ReadStatusService::instance(); }
    std::optional<QStringList> stored() { return Preferences::instance().getStringList(ReadStatusService::storageKey); }

    testing_support::TemporaryPreferences temp;
};

} // namespace

TEST_F(ReadStatusTest, InitLoadsStoredIdsAndEmitsThem) {
    Preferences::instance().setStringList(ReadStatusService::storageKey, {"n1", "n2"});
    QList<QStringList> seen;
    auto sub = service().stream().listen([&](const QStringList &ids) { seen << ids; });
    runTask(service().init());
    pump();
    EXPECT_TRUE(service().isRead("n1"));
    EXPECT_FALSE(service().isRead("n3"));
    EXPECT_EQ(seen, (QList<QStringList>{{"n1", "n2"}}));
}

TEST_F(ReadStatusTest, MarkReadWritesAndEmitsOnlyForANewId) {
    runTask(service().init());
    QList<QStringList> seen;
    auto sub = service().stream().listen([&](const QStringList &ids) { seen << ids; });
    service().markRead("a");
    service().markRead("b");
    Preferences::instance().remove(ReadStatusService::storageKey);
    service().markRead("a"); // already read: no write, no emission
    pump();
    EXPECT_FALSE(stored().has_value());
    EXPECT_EQ(seen, (QList<QStringList>{{"a"}, {"a", "b"}}));
}

TEST_F(ReadStatusTest, ToggleTwiceEndsUnreadWithTwoWritesAndTwoEmissions) {
    runTask(service().init());
    int emissions = 0;
    auto sub = service().stream().listen([&](const QStringList &) { ++emissions; });
    service().toggle("x");
    EXPECT_EQ(stored(), QStringList{"x"});
    service().toggle("x");
    EXPECT_EQ(stored(), QStringList{});
    pump();
    EXPECT_EQ(emissions, 2);
    EXPECT_FALSE(service().isRead("x"));
}

TEST_F(ReadStatusTest, LateListenerSeesOnlyLaterChanges) {
    runTask(service().init());
    service().markRead("early");
    pump();
    QList<QStringList> seen;
    auto sub = service().stream().listen([&](const QStringList &ids) { seen << ids; });
    pump();
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_TRUE(service().isRead("early"));
    service().markRead("later");
    pump();
    EXPECT_EQ(seen, (QList<QStringList>{{"early", "later"}}));
}

TEST_F(ReadStatusTest, ChangesBeforeInitAreAppliedOnTopOfTheStoredSet) {
    Preferences::instance().setStringList(ReadStatusService::storageKey, {"stored", "flip"});
    service().markRead("early");
    service().toggle("flip");
    EXPECT_EQ(stored(), (QStringList{"stored", "flip"})) << "nothing is written before init";
    runTask(service().init());
    EXPECT_EQ(stored(), (QStringList{"stored", "early"}));
    EXPECT_FALSE(service().isRead("flip"));
}
