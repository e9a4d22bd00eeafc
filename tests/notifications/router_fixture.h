/*
 * Lets a test hand the router a notification payload and read back the resulting route stack as
 * text, without real waiting. `open()` moves the virtual clock, starts the handler detached, runs
 * the timeline until nothing waits and returns the stack. `startOpen()` stops after the start, for
 * tests that act while the router is still paused. The router, the navigator key and the URL
 * opener are shared by the whole process, so `SetUp` points them at this fixture and `TearDown`
 * releases them.
 */
#pragma once

// The router over a navigator of its own whose routes are markers: each records its name and
// arguments, so a test reads what the router opened as a list like {"/main 4", "/trader/velko"}.

#include "virtual_timeline.h"

#include "../chat/chat_env.h"

#include "core/detached.h"
#include "navigation/push_navigation.h"
#include "notifications/notification_router.h"
#include "providers/auth_provider.h"
#include "services/url_launcher.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"

#include "test_support.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace notifications_testing {

// The environment file with a back-end address, for the test's lifetime.
class BackendUrlEnv final {
public:
    explicit BackendUrlEnv(const QByteArray &url) : _env("SUPABASE_URL=" + url + "\nSUPABASE_ANON_KEY=anon-key-for-tests\n") {}

private:
    chat_testing::ChatListsEnv _env;
};

// The exact stored type picks the form: the int 4 gives "4", and a map with chatId "c1" and
// chatName "Ann" gives "c1|Ann".
inline QString argumentText(const QVariant &arguments) {
    switch (arguments.typeId()) {
    case QMetaType::Int:
        return QString::number(arguments.toInt());
    case QMetaType::QString:
        return arguments.toString();
    case QMetaType::QVariantMap: {
        const QVariantMap map = arguments.toMap();
        if (map.contains(QStringLiteral("chatId")))
            return map.value(QStringLiteral("chatId")).toString() + u'|' + map.value(QStringLiteral("chatName")).toString();
        // A missing token shows as "-" and a missing type as nothing, so a map holding only type
        // "x" gives "-|x".
        return map.value(QStringLiteral("token"), QStringLiteral("-")).toString() + u'|' +
               map.value(QStringLiteral("type")).toString();
    }
    // No arguments and unlisted types both give an empty text, so `stack()` shows them alike as
    // the bare route name.
    default:
        return {};
    }
}

class RouterFixture : public ::testing::Test {
protected:
    // `SetUp` registers exactly these names, so a route that a test expects to see opened must be
    // added here.
    static inline const QStringList routeNames = {
        "/start",      "/main",          "/login-gate",    "/reset-password", "/macroCalendar", "/newsroom",
        "/chat-room",  "/trader/velko",  "/trader/brastow", "/trader/ai",     "/trader-analysis-detail"};

    void SetUp() override {
        router().resetForTesting();
        root = std::make_unique<QWidget>();
        root->resize(900, 600);
        auto *scope = new ProviderScope(root.get());
        scope->provideValue<AuthProvider>(&auth);
        auto *layout = new QVBoxLayout(root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(root.get());
        layout->addWidget(navigator);
        for (const QString &name : routeNames)
            navigator->addRoute(name, [name](const QVariant &) {
                auto *page = new QWidget;
                page->setObjectName(name);
                return page;
            });
        // Each test begins on this page, so the lists from `stack()` normally start with "/start".
        navigator->pushNamed(QStringLiteral("/start"));
        root->show();
        PushNavigation::navigatorKey().attach(navigator);
        // `openerAnswer` is read at each call, so a test can change the reported result between
        // two opens.
        UrlLauncher::setOpenerForTesting([this](const QUrl &url) {
            opened.append(url);
            return openerAnswer;
        });
    }

    void TearDown() override {
        // The router, opener and key let go of the fixture before `root` is destroyed, because
        // `root` owns the navigator.
        router().resetForTesting();
        UrlLauncher::setOpenerForTesting({});
        PushNavigation::navigatorKey().attach(nullptr);
        root.reset();
        testing_support::pump();
    }

    static NotificationRouter &router() { return NotificationRouter::instance(); }

    void signIn() {
        supabase::Session session;
        session.accessToken = QStringLiteral("access");
        session.refreshToken = QStringLiteral("refresh");
        session.user.id = QStringLiteral("user-1");
        auth.setSessionForTesting(session);
    }
    void signOut() { auth.setSessionForTesting(std::nullopt); }

    // Starts the handling of a payload (past the debounce of the one before) and runs the timeline
    // until nothing waits.
    QStringList open(const QVariantMap &data) {
        startOpen(data);
        timeline.runUntilIdle();
        return stack();
    }
    void startOpen(const QVariantMap &data) {
        // Advancing also wakes pauses of an earlier payload that end within this span.
        timeline.advance(NotificationRouter::debounceMs);
        // Control comes back here once the handler first suspends, and the rest runs as the
        // timeline moves.
        runDetached(router().handleNotificationOpen({QStringLiteral("test"), data}));
    }
    QStringList openLink(const QString &link) { return open({{QStringLiteral("deep_link"), link}}); }

    // What the navigator shows, bottom first.
    QStringList stack() const {
        QStringList names;
        for (const RouteInfo &route : navigator->routes()) {
            const QString arguments = argumentText(route.arguments);
            names.append(arguments.isEmpty() ? route.name : route.name + u' ' + arguments);
        }
        return names;
    }
    void resetStack() {
        // Only the routes and recorded URLs start afresh; the session, the router's state and
        // `openerAnswer` stay as they were.
        navigator->pushNamedAndRemoveUntil(QStringLiteral("/start"), {});
        opened.clear();
    }

    // Declared first, so its clock and pause hooks are in place before the other members are built
    // and go away after them.
    VirtualTimeline timeline;
    AuthProvider auth;
    std::unique_ptr<QWidget> root;
    Navigator *navigator = nullptr;
    QList<QUrl> opened;
    bool openerAnswer = true;
};

} // namespace notifications_testing
