#pragma once

// A window with a navigator for the chat room page's tests against the local back end, and the
// app's own client signed in as a fresh member.

#include "chat_live.h"

#include "core/detached.h"
#include "features/social/blocked_users_provider.h"
#include "screens/placeholder_screen.h"
#include "supabase/file_session_storage.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"

#include <QVBoxLayout>
#include <QWidget>

namespace chat_testing {

inline QCoro::Task<> pushPage(Navigator *navigator, QWidget *page) {
    co_await navigator->push(page);
}

class ChatPageWindow : public ChatLive {
protected:
    void SetUp() override {
        ChatLive::SetUp();
        if (IsSkipped())
            return;
        window.resize(520, 760);
        window.setLocale(QLocale(QLocale::English));
        scope = new ProviderScope(&window);
        scope->provideValue<BlockedUsersProvider>(&blocked);
        navigator = new Navigator(&window);
        navigator->addRoute("/profile-gate",
                            [](const QVariant &) { return new PlaceholderScreen("ProfileGateScreen"); });
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(navigator);
        runDetached(pushPage(navigator, new QWidget));
        window.show();
        testing_support::pump(20);
    }
    void TearDown() override {
        window.hide();
        delete navigator;
        navigator = nullptr;
        testing_support::pump(20);
        supabase::SupabaseClient::dispose();
        ChatLive::TearDown();
    }

    // The app's own client signed in as a new member with a nickname.
    Member appMember(const QString &prefix) {
        supabase::ClientOptions options;
        options.sessionStorage = std::make_shared<supabase::FileSessionStorage>(dir.filePath("app-session.json"));
        testing_support::runTask(supabase::SupabaseClient::initialize(env.url, env.anonKey, options));
        const QString email = createUser();
        const auto response = testing_support::runTask(
            supabase::SupabaseClient::instance().auth().signInWithPassword(email, kPassword));
        Member m;
        m.id = response.user ? response.user->id : QString();
        m.email = email;
        m.nickname = unique(prefix);
        setProfile(m.id, {{"nickname", m.nickname}});
        return m;
    }

    QString snackText() {
        SnackBar *bar = SnackBar::current(navigator);
        return bar ? bar->text() : QString();
    }

    testing_support::TemporaryPreferences prefs;
    BlockedUsersProvider blocked;
    QWidget window;
    ProviderScope *scope = nullptr;
    Navigator *navigator = nullptr;
};

} // namespace chat_testing
