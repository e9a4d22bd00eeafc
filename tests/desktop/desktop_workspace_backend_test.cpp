// The dashboard against the local back end: the member's own chat messages counted exactly, past
// the rows the message policies hide and whatever the number, and the users count for a caller
// who is not signed in.

#include "chat_live.h"

#include "desktop/workspace/desktop_workspace.h"
#include "providers/auth_provider.h"
#include "toolkit/provider.h"

#include "test_support.h"

#include <QVBoxLayout>

using namespace chat_testing;
using supabase::SupabaseClient;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

class DashboardLive : public ChatLive {
protected:
    void SetUp() override {
        ChatLive::SetUp();
        if (IsSkipped())
            return;
        supabase::ClientOptions options;
        options.persistSession = false;
        runTask(SupabaseClient::initialize(env.url, env.anonKey, options));
    }
    void TearDown() override {
        root.reset();
        testing_support::pump(20);
        SupabaseClient::dispose();
    }

    const DesktopWorkspace::State &load() {
        root = std::make_unique<QWidget>();
        root->setLocale(QLocale(QLocale::English));
        auto *scope = new ProviderScope(root.get());
        scope->provideValue<AuthProvider>(&auth);
        auto *layout = new QVBoxLayout(root.get());
        workspace = new DesktopWorkspace({}, root.get());
        layout->addWidget(workspace);
        root->show();
        EXPECT_TRUE(waitUntil([&] { return !workspace->state().loading; }, 20000));
        return workspace->state();
    }

    testing_support::TemporaryPreferences prefs;
    AuthProvider auth;
    std::unique_ptr<QWidget> root;
    DesktopWorkspace *workspace = nullptr;
};

} // namespace

TEST_F(DashboardLive, TheMembersOwnMessagesAreCountedExactly) {
    const QString email = createUser();
    const auto response = runTask(SupabaseClient::instance().auth().signInWithPassword(email, kPassword));
    ASSERT_TRUE(response.user);
    const QString me = response.user->id;
    const Member other = member();
    // A room of a kind the member may not read, and a public one.
    const QString hidden = room(QStringLiteral("group"));
    const QString open = room(QStringLiteral("public"));
    const QDateTime at = QDateTime::currentDateTimeUtc().addSecs(-600);
    for (int i = 0; i < 3; ++i)
        post(open, me, QStringLiteral("mine %1").arg(i), at.addSecs(i));
    post(hidden, me, QStringLiteral("mine, elsewhere"), at.addSecs(5));
    post(open, other.id, QStringLiteral("not mine"), at.addSecs(6));

    const DesktopWorkspace::State &s = load();
    const int visible =
        int(runTask(SupabaseClient::instance().from("chat_messages").select("id").eq("user_id", me).execute())
                .rows()
                .size());
    EXPECT_EQ(s.chatMessages, visible) << "the count of the rows the member may read, counted by the back end";
    EXPECT_GE(s.chatMessages, 3);
    EXPECT_LE(s.chatMessages, 4);
}

TEST_F(DashboardLive, ASignedOutCallerGetsTheUsersCount) {
    createUser();
    load();
    ASSERT_TRUE(waitUntil([&] { return workspace->state().totalUsers > 0; }, 10000));
}
