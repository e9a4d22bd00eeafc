#pragma once

// The market screens' tests over a scripted back end on 127.0.0.1: the process-wide client on one
// fake server for the suite, and a root like the application's (the account provider over a
// navigator whose profile gate is a label, with a page underneath the screen under test).

#include "fake_http_server.h"

#include "providers/auth_provider.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"

#include "test_support.h"

#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace market_testing {

class ScriptedScreens : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new testing_support::FakeHttpServer;
        supabase::ClientOptions options;
        options.persistSession = false;
        testing_support::runTask(supabase::SupabaseClient::initialize(server->url().toString(QUrl::StripTrailingSlash),
                                                                      QStringLiteral("anon-key-for-tests"), options));
    }
    static void TearDownTestSuite() {
        supabase::SupabaseClient::dispose();
        delete server;
    }

    // A shown root of that size, in Polish.
    void openRoot(QSize size) {
        root = std::make_unique<QWidget>();
        root->resize(size);
        auto *scope = new ProviderScope(root.get());
        scope->provideValue<AuthProvider>(&auth);
        auto *layout = new QVBoxLayout(root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(root.get());
        layout->addWidget(navigator);
        navigator->addRoute("/profile-gate", [](const QVariant &) {
            auto *gate = new QLabel("gate");
            gate->setObjectName("profile_gate");
            return gate;
        });
        navigator->push(new QLabel("underneath"), "/home");
        speak("pl");
        root->show();
        testing_support::pump(10);
    }
    void closeRoot() {
        root.reset();
        testing_support::pump(10);
    }

    void speak(const char *language) { root->setLocale(QLocale(QString::fromLatin1(language))); }

    static inline testing_support::FakeHttpServer *server = nullptr;
    testing_support::TemporaryPreferences prefs;
    AuthProvider auth;
    std::unique_ptr<QWidget> root;
    Navigator *navigator = nullptr;
};

} // namespace market_testing
