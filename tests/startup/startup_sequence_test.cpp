// The two start-up phases over fake services: the order of the steps, their bounds, and what a
// step that hangs or fails does to the rest.
#include "startup/startup_sequence.h"

#include "test_support.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QTimer>

#include <gtest/gtest.h>

using testing_support::LogCapture;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// Slow outlasts every short bound below; Instant ends without giving the event loop a turn, as
// the real file and database reads do.
enum class Outcome { Ok, Fail, Hang, Slow, Instant };

// Records when each step starts; a step succeeds, fails with "<name> failed" or never ends.
class FakeServices final : public StartupServices {
public:
    QHash<QString, Outcome> outcomes;
    QStringList started;
    bool ready = true;
    bool authDone = false;
    bool providerSession = true;
    bool clientSession = true;
    bool expired = false;

    QCoro::Task<> showSplash() override { return step("splash"); }
    QCoro::Task<> loadEnvironment() override { return step("env"); }
    QCoro::Task<> loadDateSymbols() override { return step("dates"); }
    QCoro::Task<> loadTimeZones() override { return step("zones"); }
    QCoro::Task<> connectClient() override { return step("client"); }
    QCoro::Task<> initializeAuth() override { return step("auth"); }
    QCoro::Task<> initializeLocale() override { return step("locale"); }
    void launchUi() override { started.append("ui"); }

    bool clientReady() const override { return ready; }
    bool authInitialized() const override { return authDone; }
    QCoro::Task<> restoreSession() override { return step("restore"); }
    QCoro::Task<> performCacheMaintenance() override { return step("cache"); }
    QCoro::Task<> initializeInactivity() override { return step("inactivity"); }
    bool providerHasSession() const override { return providerSession; }
    bool clientHasSession() const override { return clientSession; }
    QCoro::Task<bool> inactiveTooLong() override {
        co_await step("expiry");
        co_return expired;
    }
    QCoro::Task<> signOut() override { return step("signOut"); }
    QCoro::Task<> markActive() override { return step("markActive"); }
    QCoro::Task<> initializeReadStatus() override { return step("readStatus"); }
    QCoro::Task<> initializeDesktopNotifications() override { return step("desktopNotif"); }

private:
    QCoro::Task<> step(QString name) {
        started.append(name);
        switch (outcomes.value(name, Outcome::Ok)) {
        case Outcome::Ok:
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            co_return;
        case Outcome::Fail:
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            throw std::runtime_error(QString(name + " failed").toStdString());
        case Outcome::Hang:
            co_await QCoro::sleepFor(std::chrono::hours(1));
            co_return;
        case Outcome::Slow:
            co_await QCoro::sleepFor(std::chrono::milliseconds(400));
            co_return;
        case Outcome::Instant:
            co_return;
        }
    }
};

// Short bounds, so that a hanging step costs the test little; the sequence is the same.
startup::Bounds shortBounds() {
    startup::Bounds b;
    b.splash = 50;
    b.environment = 100;
    b.dateSymbols = 50;
    b.timeZones = 50;
    b.client = 100;
    b.auth = 50;
    b.locale = 30;
    b.clientRetry = 100;
    b.authRetry = 60;
    b.restore = 200;
    b.inactivity = 100;
    b.expiryCheck = 60;
    b.readStatus = 60;
    return b;
}

} // namespace

TEST(StartupSequence, TheBoundsAreTheOnesStartUpPromises) {
    const startup::Bounds b;
    EXPECT_EQ(std::vector<int>({b.environment, b.dateSymbols, b.timeZones, b.client, b.auth, b.locale}),
              std::vector<int>({1000, 500, 500, 1000, 500, 300}));
    EXPECT_EQ(std::vector<int>({b.clientRetry, b.authRetry, b.restore, b.inactivity, b.expiryCheck, b.readStatus}),
              std::vector<int>({5000, 3000, 10000, 5000, 3000, 3000}));
}

TEST(StartupSequence, TheFirstPhaseStartsThreeLoadsTogetherThenTheClientTheSessionTheLanguageAndTheUi) {
    auto services = std::make_shared<FakeServices>();
    LogCapture log;
    runTask(startup::runBeforeUi(services, shortBounds()));
    EXPECT_EQ(services->started, QStringList({"splash", "env", "dates", "zones", "client", "auth", "locale", "ui"}));
    EXPECT_TRUE(log.contains("✅ [main] Supabase ready"));
    EXPECT_FALSE(log.contains("Parallel init warning"));
}

TEST(StartupSequence, TheSplashComesFirstAndTheLoopGetsATurnBeforeEachLaterStep) {
    auto services = std::make_shared<FakeServices>();
    for (const char *name : {"splash", "env", "dates", "zones", "client", "auth", "locale"})
        services->outcomes.insert(name, Outcome::Instant);
    // Each turn of the loop that comes between the steps leaves a mark.
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        if (services->started.isEmpty() || services->started.last() != "turn")
            services->started.append("turn");
    });
    turns.start();
    runTask(startup::runBeforeUi(services, shortBounds()));
    turns.stop();
    // The three loads may share a turn; every other step has one of its own.
    const QStringList seen = services->started;
    EXPECT_EQ(seen.first(), "splash");
    const auto turnBetween = [&](const QString &before, const QString &after) {
        const qsizetype from = seen.indexOf(before), to = seen.indexOf(after);
        return from >= 0 && to > from && seen.mid(from, to - from).contains("turn");
    };
    EXPECT_TRUE(turnBetween("splash", "env")) << seen.join(' ').toStdString();
    EXPECT_TRUE(turnBetween("zones", "client")) << seen.join(' ').toStdString();
    EXPECT_TRUE(turnBetween("client", "auth")) << seen.join(' ').toStdString();
    EXPECT_TRUE(turnBetween("auth", "locale")) << seen.join(' ').toStdString();
    EXPECT_TRUE(turnBetween("locale", "ui")) << seen.join(' ').toStdString();
}

TEST(StartupSequence, ASplashThatIsNeverDrawnHoldsStartUpOnlyByItsBound) {
    auto services = std::make_shared<FakeServices>();
    services->outcomes.insert("splash", Outcome::Hang);
    runTask(startup::runBeforeUi(services, shortBounds()));
    EXPECT_EQ(services->started, QStringList({"splash", "env", "dates", "zones", "client", "auth", "locale", "ui"}));
}

TEST(StartupSequence, HangingStepsOfTheFirstPhaseDelayTheUiOnlyByTheirBounds) {
    auto services = std::make_shared<FakeServices>();
    for (const char *name : {"env", "dates", "zones", "client", "auth", "locale"})
        services->outcomes.insert(name, Outcome::Hang);
    LogCapture log;
    QElapsedTimer clock;
    clock.start();
    runTask(startup::runBeforeUi(services, shortBounds()));
    EXPECT_TRUE(services->started.contains("ui"));
    // The three loads wait side by side (100), then client, session and language one by one.
    EXPECT_GE(clock.elapsed(), 250); // 100 + 100 + 50 + 30, less a coarse timer's slack
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_FALSE(log.contains("Parallel init warning")) << "an expired load is silent";
    EXPECT_TRUE(log.contains("⚠️ [main] Supabase init: "));
}

TEST(StartupSequence, FailingStepsOfTheFirstPhaseAreLoggedAndTheUiStillStarts) {
    auto services = std::make_shared<FakeServices>();
    for (const char *name : {"dates", "client", "auth", "locale"})
        services->outcomes.insert(name, Outcome::Fail);
    LogCapture log;
    runTask(startup::runBeforeUi(services, shortBounds()));
    EXPECT_EQ(services->started, QStringList({"splash", "env", "dates", "zones", "client", "auth", "locale", "ui"}));
    EXPECT_TRUE(log.contains("⚠️ [main] Parallel init warning (non-blocking): dates failed"));
    EXPECT_TRUE(log.contains("⚠️ [main] Supabase init: client failed"));
}

TEST(StartupSequence, TheSecondPhaseRunsItsStepsInOrder) {
    auto services = std::make_shared<FakeServices>();
    services->ready = false;
    LogCapture log;
    runTask(startup::runAfterFirstFrame(services, shortBounds()));
    EXPECT_TRUE(waitUntil([&] { return services->started.contains("cache"); }, 1000));
    QStringList steps = services->started;
    steps.removeAll("cache");
    EXPECT_EQ(steps, QStringList({"client", "auth", "restore", "inactivity", "expiry", "markActive", "readStatus",
                                  "desktopNotif"}));
    EXPECT_GT(services->started.indexOf("cache"), services->started.indexOf("restore"));
    EXPECT_TRUE(log.contains("✅ [OrvantaApp] All services initialized after UI"));
}

TEST(StartupSequence, TheSecondPhaseLogsAndSkipsWhatHangsOrFails) {
    auto services = std::make_shared<FakeServices>();
    services->ready = false;
    services->outcomes = {{"client", Outcome::Hang}, {"restore", Outcome::Fail},    {"inactivity", Outcome::Hang},
                          {"expiry", Outcome::Hang}, {"readStatus", Outcome::Fail}, {"cache", Outcome::Fail}};
    LogCapture log;
    runTask(startup::runAfterFirstFrame(services, shortBounds()));
    EXPECT_TRUE(log.contains("⚠️ [OrvantaApp] Supabase init timed out (non-blocking)"));
    EXPECT_FALSE(services->started.contains("auth")) << "no retry of the session provider without a client";
    EXPECT_TRUE(log.contains("⚠️ [OrvantaApp] Session restoration error (non-blocking): restore failed"));
    EXPECT_TRUE(log.contains("⚠️ [OrvantaApp] InactivityService init timed out (non-blocking)"));
    EXPECT_TRUE(services->started.contains("markActive")) << "an expiry check that hangs counts as not expired";
    EXPECT_TRUE(log.contains("⚠️ [OrvantaApp] ReadStatusService error (non-blocking): readStatus failed"));
    EXPECT_TRUE(log.contains("✅ [OrvantaApp] All services initialized after UI"));
    EXPECT_TRUE(waitUntil(
        [&] { return log.contains("⚠️ [OrvantaApp] Cache maintenance error (non-blocking): cache failed"); },
        1000));
}

TEST(StartupSequence, TheDesktopNotificationsAreAwaitedWithoutABoundAndTheirFailureIsLogged) {
    for (bool signedIn : {true, false}) {
        auto slow = std::make_shared<FakeServices>();
        slow->providerSession = signedIn;
        slow->outcomes = {{"desktopNotif", Outcome::Slow}};
        LogCapture log;
        runTask(startup::runAfterFirstFrame(slow, shortBounds()));
        EXPECT_TRUE(slow->started.contains("desktopNotif")) << signedIn;
        const QStringList lines = log.lines();
        const qsizetype done = lines.indexOf("✅ [OrvantaApp] DesktopNotificationService initialized");
        ASSERT_GE(done, 0) << "a step slower than every bound still completes";
        EXPECT_GT(lines.indexOf("✅ [OrvantaApp] All services initialized after UI"), done);
        EXPECT_GT(done, lines.indexOf("🔄 [OrvantaApp] Initializing DesktopNotificationService..."));
    }

    auto failing = std::make_shared<FakeServices>();
    failing->outcomes = {{"desktopNotif", Outcome::Fail}};
    LogCapture log;
    runTask(startup::runAfterFirstFrame(failing, shortBounds()));
    EXPECT_TRUE(
        log.contains("⚠️ [OrvantaApp] DesktopNotificationService error (non-blocking): desktopNotif failed"));
    EXPECT_TRUE(log.contains("✅ [OrvantaApp] All services initialized after UI"));
}

TEST(StartupSequence, TheSecondPhaseSignsOutASessionTheClientLostOrAnAccountIdleTooLong) {
    const struct {
        bool clientSession;
        bool expired;
        const char *expected;
    } cases[] = {{false, false, "signOut"}, {true, true, "signOut"}, {true, false, "markActive"}};
    for (const auto &c : cases) {
        auto services = std::make_shared<FakeServices>();
        services->clientSession = c.clientSession;
        services->expired = c.expired;
        runTask(startup::runAfterFirstFrame(services, shortBounds()));
        EXPECT_TRUE(services->started.contains(c.expected)) << c.clientSession << c.expired;
        EXPECT_FALSE(services->started.contains(std::string(c.expected) == "signOut" ? "markActive" : "signOut"));
    }
    auto anonymous = std::make_shared<FakeServices>();
    anonymous->providerSession = false;
    runTask(startup::runAfterFirstFrame(anonymous, shortBounds()));
    EXPECT_FALSE(anonymous->started.contains("expiry"));
    EXPECT_FALSE(anonymous->started.contains("markActive"));
}
