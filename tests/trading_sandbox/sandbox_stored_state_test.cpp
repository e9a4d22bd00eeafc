// The sandbox's stored state in the preferences store: what a save writes and removes, what a
// load restores, an unreadable entry that costs only itself, and a state that cannot be written.

#include "core/clock.h"
#include "core/preferences.h"
#include "models/trading_sandbox/sandbox_json.h"
#include "models/trading_sandbox/sandbox_stored_state.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <limits>

using namespace trading_sandbox;
using testing_support::LogCapture;
using testing_support::TemporaryPreferences;

namespace {

const IsoTimestamp kTime(QDate(2025, 3, 5), (9 * 3600 + 5 * 60) * 1000000LL, false);

HistoryItem trade(const QString &id, double profit) {
    return {id, "EURUSD", "BUY", 0.1, 1.085, 1.086, std::nullopt, std::nullopt, kTime, kTime, profit, std::nullopt};
}

SandboxState fullState() {
    SandboxState s;
    s.account = AccountInfo{10012.5, 10020, 7.5, 9900, 108.5, 9235.9, "USD", 10000};
    s.positions = {{"1741165500001", "EURUSD", "BUY", 0.1, 1.08512, 1.08, 1.09, kTime, 1.08512, 0},
                   {"1741165500002", "USDJPY", "SELL", 1, 150, std::nullopt, std::nullopt, kTime, 150, 0}};
    s.history = {trade("3", 12.5), trade("2", -2.5), trade("1", 0.25)};
    s.pendingOrders = {
        {"1741165500003", "XAUUSD", OrderType::buyLimit, 0.5, 2600, std::nullopt, 2700, kTime, std::nullopt}};
    return s;
}

void expectSameState(const SandboxState &a, const SandboxState &b) {
    EXPECT_EQ(a.account, b.account);
    EXPECT_EQ(a.positions, b.positions);
    EXPECT_EQ(a.history, b.history);
    EXPECT_EQ(a.pendingOrders, b.pendingOrders);
}

class SandboxStoredStateTest : public ::testing::Test {
protected:
    void TearDown() override { Clock::setForTesting(nullptr); }
    Preferences &prefs() { return Preferences::instance(); }
    TemporaryPreferences store;
};

} // namespace

TEST_F(SandboxStoredStateTest, ASavedStateLoadsBackInItsOrder) {
    ASSERT_TRUE(sandbox_store::save(fullState()));
    expectSameState(sandbox_store::load(), fullState());
    // Newest first, as the broker keeps it.
    EXPECT_TRUE(prefs().getString("sandbox_history")->startsWith(R"([{"id":"3",)"));
    EXPECT_FALSE(prefs().getString("sandbox_positions")->contains("currentPrice"));
}

TEST_F(SandboxStoredStateTest, EmptyListsRemoveTheirEntriesAndTheAccountStays) {
    ASSERT_TRUE(sandbox_store::save(fullState()));
    SandboxState closed = fullState();
    closed.positions.clear();
    closed.pendingOrders.clear();
    ASSERT_TRUE(sandbox_store::save(closed));
    EXPECT_FALSE(prefs().contains("sandbox_positions"));
    EXPECT_FALSE(prefs().contains("sandbox_pending_orders"));
    EXPECT_TRUE(prefs().contains("sandbox_history"));

    ASSERT_TRUE(sandbox_store::save(SandboxState{}));
    EXPECT_EQ(prefs().keysWithPrefix("sandbox_"), QStringList{"sandbox_account"});
    expectSameState(sandbox_store::load(), SandboxState{});
}

TEST_F(SandboxStoredStateTest, NothingStoredLoadsTheNewAccount) {
    expectSameState(sandbox_store::load(), SandboxState{});
}

TEST_F(SandboxStoredStateTest, AnUnreadableEntryIsKeptAsideAndTheOthersStillLoad) {
    const struct {
        const char *key;
        const char *raw;
    } cases[] = {
        {"sandbox_account", R"({"balance":"10000","equity":1,"floatingPL":0,"freeMargin":1})"},
        {"sandbox_positions", "not json"},
        {"sandbox_history", R"([{"symbol":"EURUSD"}])"},
        {"sandbox_pending_orders", R"([{"id":"1","symbol":"EURUSD","type":7,"volume":1,"orderPrice":1,)"
                                   R"("createdAt":"2025-03-05T09:05:00.000"}])"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(prefs().clear());
        ASSERT_TRUE(sandbox_store::save(fullState()));
        ASSERT_TRUE(prefs().setString(c.key, c.raw));
        LogCapture log;
        const SandboxState loaded = sandbox_store::load();

        SandboxState expected = fullState();
        const QString key = QLatin1String(c.key);
        if (key == "sandbox_account")
            expected.account = AccountInfo::initial();
        if (key == "sandbox_positions")
            expected.positions.clear();
        if (key == "sandbox_history")
            expected.history.clear();
        if (key == "sandbox_pending_orders")
            expected.pendingOrders.clear();
        expectSameState(loaded, expected);
        EXPECT_EQ(log.lines().size(), 1) << c.key;
        EXPECT_TRUE(log.lines().value(0).startsWith("⚠️ [SANDBOX] Error loading persisted state: ")) << c.key;
        EXPECT_EQ(prefs().getString(key + "_unreadable"), QString::fromUtf8(c.raw));

        // The next save writes over the entry; its old text is still there to recover.
        ASSERT_TRUE(sandbox_store::save(loaded));
        EXPECT_EQ(prefs().getString(key + "_unreadable"), QString::fromUtf8(c.raw));
    }
}

TEST_F(SandboxStoredStateTest, ExpiredPendingOrdersAreDroppedAtLoad) {
    SandboxState s = fullState();
    const qint64 now = sandbox_json::msSinceEpoch(kTime) + 60000;
    s.pendingOrders = {
        {"1", "EURUSD", OrderType::buyLimit, 1, 1.08, {}, {}, kTime, sandbox_json::localTime(now - 1)},
        {"2", "EURUSD", OrderType::sellStop, 1, 1.07, {}, {}, kTime, std::nullopt},
        {"3", "EURUSD", OrderType::buyStop, 1, 1.09, {}, {}, kTime, sandbox_json::localTime(now + 1000)},
    };
    ASSERT_TRUE(sandbox_store::save(s));
    Clock::setForTesting([now] { return now; });
    QStringList ids;
    for (const PendingOrder &o : sandbox_store::load().pendingOrders)
        ids.append(o.id);
    EXPECT_EQ(ids, QStringList({"2", "3"}));
}

TEST_F(SandboxStoredStateTest, AStateWithANumberThatIsNotFiniteIsNotWritten) {
    ASSERT_TRUE(sandbox_store::save(fullState()));
    const QStringList keys = prefs().keysWithPrefix("sandbox_");
    QStringList before;
    for (const QString &key : keys)
        before.append(*prefs().getString(key));

    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        SandboxState broken = fullState();
        broken.positions.clear(); // would remove an entry if anything were written
        broken.history[1].profitLoss = bad;
        LogCapture log;
        EXPECT_FALSE(sandbox_store::save(broken));
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines()[0].startsWith("⚠️ [SANDBOX] Error persisting state: "));

        QStringList after;
        for (const QString &key : keys)
            after.append(prefs().getString(key).value_or(QString()));
        EXPECT_EQ(after, before);
    }
}
