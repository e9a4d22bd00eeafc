#include "core/clock.h"
#include "core/preferences.h"
#include "providers/auth_provider.h"
#include "services/inactivity_service.h"

#include "test_support.h"

#include <QGuiApplication>
#include <QWidget>

#include <gtest/gtest.h>

using testing_support::LogCapture;
using testing_support::runTask;

namespace {
constexpr qint64 now = 1'750'000'000'000LL;
constexpr qint64 dayMs = 24LL * 3600 * 1000;

class InactivityTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::setForTesting([] { return now; }); }
    void TearDown() override { Clock::setForTesting(nullptr); }
    testing_support::TemporaryPreferences prefs;
    AuthProvider auth;
    InactivityService service;
};
} // namespace

TEST_F(InactivityTest, NothingHappensBeforeInit) {
    runTask(service.markActive());
    EXPECT_FALSE(Preferences::instance().contains(InactivityService::lastActiveKey));
    Preferences::instance().setInt(InactivityService::lastActiveKey, now - 90 * dayMs);
    EXPECT_FALSE(runTask(service.isExpired()));
}

TEST_F(InactivityTest, ExpiredOnlyWhenOlderThanThirtyDays) {
    runTask(service.init(&auth));
    const QList<std::pair<qint64, bool>> cases = {
        {now - 30 * dayMs, false}, {now - 30 * dayMs - 1, true}, {now - 29 * dayMs, false}, {now, false}};
    for (const auto &[last, expired] : cases) {
        Preferences::instance().setInt(InactivityService::lastActiveKey, last);
        EXPECT_EQ(runTask(service.isExpired()), expired) << (now - last);
    }
    Preferences::instance().remove(InactivityService::lastActiveKey);
    LogCapture log;
    EXPECT_FALSE(runTask(service.isExpired()));
    EXPECT_TRUE(log.contains("⚠️ [INACTIVITY] No last_active_at found, not expired"));
}

TEST_F(InactivityTest, MarkAndClearActivity) {
    runTask(service.init(&auth));
    LogCapture log;
    runTask(service.markActive());
    EXPECT_EQ(Preferences::instance().getInt(InactivityService::lastActiveKey), now);
    EXPECT_TRUE(log.contains("✅ [INACTIVITY] markActive saved: 2025-06-15T"));
    runTask(service.clearLastActive());
    EXPECT_FALSE(Preferences::instance().contains(InactivityService::lastActiveKey));
}

TEST_F(InactivityTest, ResumeWithoutABackEndGoesOnToTheThirtyDayRule) {
    runTask(service.init(&auth));
    Preferences::instance().setInt(InactivityService::lastActiveKey, now - 29 * dayMs);
    LogCapture log;
    runTask(service.handleAppResumed());
    EXPECT_TRUE(log.contains("⚠️ [INACTIVITY] Error checking Supabase session: "));
    EXPECT_TRUE(log.contains("✅ [INACTIVITY] User active (29 days since last activity, max: 30 days)"));
    EXPECT_EQ(Preferences::instance().getInt(InactivityService::lastActiveKey), now) << "a fresh activity time";
}

TEST_F(InactivityTest, SignOutStopsTheHeartbeat) {
    runTask(service.init(&auth));
    auth.setInactivityService(&service);
    service.startHeartbeatTimer();
    EXPECT_TRUE(service.isHeartbeatRunning());
    runTask(auth.signOut());
    EXPECT_FALSE(service.isHeartbeatRunning());
}

// A desktop never reports a suspended application: the application losing the focus, or its
// window being minimised, is the pause that records the activity.
TEST_F(InactivityTest, LosingTheFocusOrMinimisingTheWindowRecordsActivity) {
    runTask(service.init(&auth));
    LogCapture log;
    const auto pauses = [&] {
        int n = 0;
        for (const QString &line : log.lines())
            n += line.contains(QStringLiteral("App lifecycle state changed: paused")) ? 1 : 0;
        return n;
    };
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(pauses(), 1);
    EXPECT_EQ(Preferences::instance().getInt(InactivityService::lastActiveKey), now);
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);

    QWidget window;
    window.show();
    testing_support::pump(20);
    const int before = pauses();
    window.showMinimized();
    testing_support::pump(20);
    EXPECT_EQ(pauses(), before + 1) << "minimising pauses";
    // Losing the focus as well (as minimising does) is the same pause, not a second one.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(pauses(), before + 1);
}
