#include "startup/startup_sequence.h"

#include "core/detached.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/stream.h"
#include "core/with_timeout.h"

#include <QCoroTimer>
#include <QTimer>

#include <functional>

namespace startup {

namespace {

// Gives the event loop a turn (a frame of the splash, input) before the next step runs.
QCoro::Task<> yieldToLoop() {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

// A step of the parallel start: the expiry of its time-out is silent (the work goes on); its
// error is kept for the combined report. The step starts on a turn of the loop of its own.
QCoro::Task<> bounded(std::function<QCoro::Task<>()> start, int ms, std::shared_ptr<std::exception_ptr> firstError) {
    try {
        co_await yieldToLoop();
        co_await withTimeout(start(), ms);
    } catch (const TimeoutError &) {
    } catch (...) {
        if (!*firstError)
            *firstError = std::current_exception();
    }
}

// A step whose outcome nobody reports: bounded, every failure swallowed.
QCoro::Task<> quietly(QCoro::Task<> task, int ms) {
    try {
        co_await withTimeout(std::move(task), ms);
    } catch (...) {
    }
}

QCoro::Task<> retryClient(std::shared_ptr<StartupServices> services, Bounds bounds) {
    Log::print(QStringLiteral("🔄 [OrvantaApp] Supabase not initialized, will initialize now..."));
    Log::print(QStringLiteral("🔄 [OrvantaApp] Initializing Supabase (retry after UI)..."));
    bool retried = false;
    try {
        co_await withTimeout(services->connectClient(), bounds.clientRetry);
        Log::print(QStringLiteral("✅ [OrvantaApp] Supabase initialized after UI"));
        retried = true;
    } catch (const TimeoutError &) {
        Log::print(QStringLiteral("⚠️ [OrvantaApp] Supabase init timed out (non-blocking)"));
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [OrvantaApp] Supabase init error (non-blocking): ") + errorText(e));
    }
    if (!retried || services->authInitialized())
        co_return;
    Log::print(QStringLiteral("🔄 [OrvantaApp] Initializing AuthProvider after Supabase..."));
    try {
        co_await withTimeout(services->initializeAuth(), bounds.authRetry);
        Log::print(QStringLiteral("✅ [OrvantaApp] AuthProvider initialized after Supabase"));
    } catch (const TimeoutError &) {
        Log::print(QStringLiteral("⚠️ [OrvantaApp] AuthProvider init timed out (non-blocking)"));
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [OrvantaApp] AuthProvider init error (non-blocking): ") + errorText(e));
    }
}

// Detached: its slices interleave with the steps after it.
QCoro::Task<> maintainCache(std::shared_ptr<StartupServices> services) {
    try {
        co_await yieldToLoop();
        co_await services->performCacheMaintenance();
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [OrvantaApp] Cache maintenance error (non-blocking): ") + errorText(e));
    }
}

QCoro::Task<> checkInactivity(std::shared_ptr<StartupServices> services, Bounds bounds) {
    Log::print(QStringLiteral("🔄 [OrvantaApp] Initializing InactivityService..."));
    try {
        try {
            co_await withTimeout(services->initializeInactivity(), bounds.inactivity);
            Log::print(QStringLiteral("✅ [OrvantaApp] InactivityService initialized"));
        } catch (const TimeoutError &) {
            Log::print(QStringLiteral("⚠️ [OrvantaApp] InactivityService init timed out (non-blocking)"));
        }
        if (!services->providerHasSession())
            co_return;
        try {
            if (!services->clientHasSession()) {
                Log::print(QStringLiteral("⚠️ [OrvantaApp] No Supabase session found, signing out..."));
                co_await services->signOut();
                co_return;
            }
            bool expired = false;
            try {
                expired = co_await withTimeout(services->inactiveTooLong(), bounds.expiryCheck);
            } catch (const TimeoutError &) {
                expired = false;
            }
            if (expired) {
                Log::print(QStringLiteral("⚠️ [OrvantaApp] User inactive for 30+ days, signing out..."));
                co_await services->signOut();
            } else {
                co_await services->markActive();
            }
        } catch (const std::exception &e) {
            Log::print(QStringLiteral("⚠️ [OrvantaApp] Session expiry check error (non-blocking): ") +
                       errorText(e));
        }
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [OrvantaApp] InactivityService error (non-blocking): ") + errorText(e));
    }
}

} // namespace

QCoro::Task<> runBeforeUi(std::shared_ptr<StartupServices> services, Bounds bounds) {
    Log::print(QStringLiteral("🚀 [main] Starting Orvanta Platform..."));
    co_await quietly(services->showSplash(), bounds.splash);

    // Three initialisations side by side; all three are awaited.
    auto firstError = std::make_shared<std::exception_ptr>();
    auto env = bounded([services] { return services->loadEnvironment(); }, bounds.environment, firstError);
    auto dates = bounded([services] { return services->loadDateSymbols(); }, bounds.dateSymbols, firstError);
    auto zones = bounded([services] { return services->loadTimeZones(); }, bounds.timeZones, firstError);
    co_await env;
    co_await dates;
    co_await zones;
    if (*firstError)
        Log::print(QStringLiteral("⚠️ [main] Parallel init warning (non-blocking): ") +
                   streamErrorMessage(*firstError));

    try {
        co_await yieldToLoop();
        co_await withTimeout(services->connectClient(), bounds.client);
        Log::print(QStringLiteral("✅ [main] Supabase ready"));
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [main] Supabase init: ") + errorText(e));
    }
    co_await yieldToLoop();
    co_await quietly(services->initializeAuth(), bounds.auth);
    co_await yieldToLoop();
    co_await quietly(services->initializeLocale(), bounds.locale);
    co_await yieldToLoop();

    Log::print(QStringLiteral("🚀 [main] Launching UI..."));
    services->launchUi();
}

QCoro::Task<> runAfterFirstFrame(std::shared_ptr<StartupServices> services, Bounds bounds) {
    try {
        Log::print(QStringLiteral("🔄 [OrvantaApp] Initializing services after UI ready..."));

        // 1. Back-end client retry.
        if (services->clientReady())
            Log::print(QStringLiteral("✅ [OrvantaApp] Supabase already initialized"));
        else
            co_await retryClient(services, bounds);

        // 2. Session restore.
        Log::print(QStringLiteral("🔄 [OrvantaApp] Restoring existing session..."));
        try {
            co_await withTimeout(services->restoreSession(), bounds.restore);
            Log::print(QStringLiteral("✅ [OrvantaApp] Session restoration completed"));
        } catch (const TimeoutError &) {
            Log::print(QStringLiteral("⚠️ [OrvantaApp] Session restoration timed out (non-blocking)"));
        } catch (const std::exception &e) {
            Log::print(QStringLiteral("⚠️ [OrvantaApp] Session restoration error (non-blocking): ") + errorText(e));
        }

        // 3. Cache maintenance, detached.
        Log::print(QStringLiteral("🧹 [OrvantaApp] Checking cache maintenance..."));
        runDetached(maintainCache(services));

        // 4. Inactivity.
        co_await checkInactivity(services, bounds);

        // 5. Read status.
        Log::print(QStringLiteral("🔄 [OrvantaApp] Initializing ReadStatusService..."));
        try {
            co_await withTimeout(services->initializeReadStatus(), bounds.readStatus);
            Log::print(QStringLiteral("✅ [OrvantaApp] ReadStatusService initialized"));
        } catch (const TimeoutError &) {
            Log::print(QStringLiteral("⚠️ [OrvantaApp] ReadStatusService init timed out (non-blocking)"));
        } catch (const std::exception &e) {
            Log::print(QStringLiteral("⚠️ [OrvantaApp] ReadStatusService error (non-blocking): ") + errorText(e));
        }

        // 6. Desktop notifications, signed in or not: the feed stays open for the whole process.
        Log::print(QStringLiteral("🔄 [OrvantaApp] Initializing DesktopNotificationService..."));
        try {
            co_await services->initializeDesktopNotifications();
            Log::print(QStringLiteral("✅ [OrvantaApp] DesktopNotificationService initialized"));
        } catch (const std::exception &e) {
            Log::print(QStringLiteral("⚠️ [OrvantaApp] DesktopNotificationService error (non-blocking): ") +
                       errorText(e));
        }

        Log::print(QStringLiteral("✅ [OrvantaApp] All services initialized after UI"));
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [OrvantaApp] Error initializing services after UI: ") + errorText(e));
        Log::print(QStringLiteral("⚠️ [OrvantaApp] Stack: "));
    }
}

} // namespace startup
