#pragma once

// A window whose navigator shows a new dashboard over the scripted back end, and ways to read
// what its panels show.

#include "dashboard_scripted_backend.h"

#include "desktop/workspace/desktop_workspace.h"
#include "features/masterclass/services/masterclass_progress_service.h"
#include "providers/auth_provider.h"
#include "services/timezone_service.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"

#include "core/clock.h"
#include "core/detached.h"
#include "test_support.h"

#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace dashboard_testing {

using testing_support::pump;
using testing_support::waitUntil;

class WorkspaceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Long enough for a loaded machine; a test of a read that never answers shortens it.
        DesktopWorkspace::readTimeoutMs = 3000;
        backend.serve();
    }
    void TearDown() override {
        root.reset();
        pump(20);
        MasterclassProgressService::cancelScheduledSyncs();
        supabase::SupabaseClient::dispose();
        Clock::setForTesting(nullptr);
        TimezoneService::resetForTesting();
        DesktopWorkspace::readTimeoutMs = 15000;
        DesktopWorkspace::refreshIntervalMs = 30000;
    }

    void signIn(std::optional<QString> memberId) {
        backend.signIn();
        auth.memberId = memberId;
    }

    // A window in `language` whose navigator shows a new workspace; waits for its load.
    DesktopWorkspace *open(const char *language = "en", bool waitForLoad = true) {
        root = std::make_unique<QWidget>();
        root->resize(1280, 820);
        root->setLocale(QLocale(QString::fromLatin1(language)));
        auto *scope = new ProviderScope(root.get());
        scope->provideValue<AuthProvider>(&auth);
        auto *layout = new QVBoxLayout(root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(root.get());
        layout->addWidget(navigator);
        workspace = new DesktopWorkspace([this](int view) { selected.append(view); });
        runDetached([](Navigator *n, QWidget *w) -> QCoro::Task<> {
            co_await n->push(w, "/main");
        }(navigator, workspace));
        root->show();
        if (waitForLoad) {
            EXPECT_TRUE(waitUntil([&] { return !workspace->state().loading; }, 5000));
            pump(30);
        }
        return workspace;
    }

    QWidget *panel(const QString &slotName) const { return workspace->findChild<QWidget *>(slotName); }
    QString labelText(const QString &name, QWidget *within = nullptr) const {
        auto *label = (within ? within : static_cast<QWidget *>(workspace))->findChild<QLabel *>(name);
        return label ? label->text() : QString();
    }
    QStringList labelTexts(const QString &name, QWidget *within = nullptr) const {
        QStringList texts;
        for (QLabel *label : (within ? within : static_cast<QWidget *>(workspace))->findChildren<QLabel *>(name))
            texts.append(label->text());
        return texts;
    }
    QStringList visibleTexts(QWidget *within) const {
        QStringList texts;
        for (QLabel *label : within->findChildren<QLabel *>())
            if (label->isVisibleTo(within))
                texts.append(label->text());
        return texts;
    }

    DashboardBackend backend;
    testing_support::TemporaryPreferences prefs;
    AuthProvider auth;
    std::unique_ptr<QWidget> root;
    Navigator *navigator = nullptr;
    DesktopWorkspace *workspace = nullptr;
    QList<int> selected;
};

} // namespace dashboard_testing
